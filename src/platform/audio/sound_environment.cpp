/*
 * Turns two possibly null C strings into the sound settings.
 */
#include "platform/audio/sound_environment.hpp"

#include <string_view>

namespace tapir::platform {

SoundEnvironment SoundEnvironmentFrom(const char* no_sound, const char* sound_file) {
  // Null counts as empty, which leaves sound on; "00" turns it off.
  const std::string_view off = no_sound != nullptr ? no_sound : "";
  return {.off = !off.empty() && off != "0", .file = sound_file != nullptr ? sound_file : ""};
}

}  // namespace tapir::platform
