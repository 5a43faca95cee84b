#include "platform/audio/silent_tone_generator.hpp"
#include "platform/audio/tone_output.hpp"

namespace tapir::platform {

// Nothing sounds and nothing is recorded, so nothing can stop short; a build without sound wants
// no device, so none is missed.
std::unique_ptr<ToneGenerator> OpenToneOutput(const SoundEnvironment& /*sound*/,
                                              ToneOutputNotes& /*notes*/) {
  return std::make_unique<SilentToneGenerator>();
}

}  // namespace tapir::platform
