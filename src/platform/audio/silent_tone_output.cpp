#include "platform/audio/silent_tone_generator.hpp"
#include "platform/audio/tone_output.hpp"

namespace tapir::platform {

// Nothing sounds and nothing is recorded, so nothing can stop short.
std::unique_ptr<ToneGenerator> OpenToneOutput(const SoundEnvironment& /*sound*/,
                                              std::string& /*recording_stop*/) {
  return std::make_unique<SilentToneGenerator>();
}

}  // namespace tapir::platform
