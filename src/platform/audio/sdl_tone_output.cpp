#include "platform/audio/sdl_tone_generator.hpp"
#include "platform/audio/tone_output.hpp"

namespace tapir::platform {

std::unique_ptr<ToneGenerator> OpenToneOutput(std::string& recording_stop) {
  // SDL is loaded when the first tone is due, not at start-up.
  return std::make_unique<SdlToneGenerator>(
      SdlToneOptions{.open_on_first_tone = true, .recording_stop = &recording_stop});
}

}  // namespace tapir::platform
