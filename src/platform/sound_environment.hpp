#pragma once

#include <string>
#include <string_view>

namespace tapir::platform {

// What the environment asks of the sound, read once at start-up.
struct SoundEnvironment {
  bool off = false;    // TAPIR_NO_SOUND: no sound at all, the audio libraries never loaded
  std::string file{};  // TAPIR_SOUND_FILE: the WAV file to record the session to; empty for none
  std::string device{};  // TAPIR_SOUND_DEVICE: the ALSA PCM to play to; empty for "default"
};

// From the variables' values, empty where one is unset. TAPIR_NO_SOUND turns the sound off when
// it is set to anything but an empty text or "0".
SoundEnvironment SoundEnvironmentFrom(std::string_view no_sound, std::string sound_file,
                                      std::string sound_device = {});

}  // namespace tapir::platform
