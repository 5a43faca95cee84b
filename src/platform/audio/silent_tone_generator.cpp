#include "platform/audio/silent_tone_generator.hpp"

#include <chrono>

#include "platform/audio/precise_wait.hpp"

namespace tapir::platform {

void SilentToneGenerator::DelayMs(std::uint16_t ms) {
  WaitPreciselyUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), true);
}

}  // namespace tapir::platform
