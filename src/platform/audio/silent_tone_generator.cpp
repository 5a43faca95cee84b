#include "platform/audio/silent_tone_generator.hpp"

#include <chrono>
#include <thread>

namespace tapir::platform {

void SilentToneGenerator::DelayMs(std::uint16_t ms) {
  // A sleep wakes a tenth of a millisecond late or so: the last stretch is spun out instead.
  constexpr auto kSpunTail = std::chrono::microseconds(300);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::this_thread::sleep_until(deadline - kSpunTail);
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

}  // namespace tapir::platform
