/*
 * Turns the variables' texts into settings: "" and "0" leave off false, while "1" or even "no"
 * sets it.
 */
#include "platform/sound_environment.hpp"

#include <utility>

namespace tapir::platform {

SoundEnvironment SoundEnvironmentFrom(std::string_view no_sound, std::string sound_file,
                                      std::string sound_device) {
  return {.off = !no_sound.empty() && no_sound != "0",
          .file = std::move(sound_file),
          .device = std::move(sound_device)};
}

}  // namespace tapir::platform
