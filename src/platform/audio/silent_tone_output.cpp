#include "platform/audio/silent_tone_generator.hpp"
#include "platform/audio/tone_output.hpp"

namespace tapir::platform {

std::unique_ptr<ToneGenerator> OpenToneOutput() { return std::make_unique<SilentToneGenerator>(); }

}  // namespace tapir::platform
