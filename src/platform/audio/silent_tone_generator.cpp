#include "platform/audio/silent_tone_generator.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/stop_request.hpp"

namespace tapir::platform {

void SilentToneGenerator::DelayMs(std::uint16_t ms) {
  // A sleep wakes a tenth of a millisecond late or so: the last stretch is spun out instead. The
  // sleep goes in slices, cut short by a requested stop, so that a signal ends a beep promptly;
  // in a wait of a slice or more the keyboard served takes the keys that arrived before each (a
  // click's wait holds nothing up).
  constexpr auto kSpunTail = std::chrono::microseconds(300);
  constexpr auto kStopCheckInterval = std::chrono::milliseconds(10);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  Keyboard* const keyboard = ms >= kStopCheckInterval.count() ? keyboard_ : nullptr;
  for (auto now = std::chrono::steady_clock::now(); now < deadline - kSpunTail;
       now = std::chrono::steady_clock::now()) {
    if (StopRequested()) return;
    if (keyboard != nullptr) keyboard->TakeArrivedKeys();
    std::this_thread::sleep_until(std::min(deadline - kSpunTail, now + kStopCheckInterval));
  }
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

}  // namespace tapir::platform
