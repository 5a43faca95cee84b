#pragma once

#include <string>

namespace tapir::platform {

// What the environment asks of the sound, read once at start-up.
struct SoundEnvironment {
  bool off = false;    // TAPIR_NO_SOUND: no sound at all, the audio libraries never loaded
  std::string file{};  // TAPIR_SOUND_FILE: the WAV file to record the session to; empty for none
};

// From the two variables' values, null where one is unset. TAPIR_NO_SOUND turns the sound off
// when it is set to anything but an empty text or "0".
SoundEnvironment SoundEnvironmentFrom(const char* no_sound, const char* sound_file);

}  // namespace tapir::platform
