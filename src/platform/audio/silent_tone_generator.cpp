#include "platform/audio/silent_tone_generator.hpp"

#include <chrono>

#include "platform/audio/precise_wait.hpp"

namespace tapir::platform {

void SilentToneGenerator::DelayMs(std::uint16_t ms) {
  // A wait of a stop check's interval or more holds the program up: it takes the arrived keys.
  WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), ForegroundWaitEnd(ms),
            true, ms >= kKeyServingWaitMs ? keyboard_ : nullptr);
}

}  // namespace tapir::platform
