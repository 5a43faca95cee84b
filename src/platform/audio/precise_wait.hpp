#pragma once

#include <chrono>
#include <cstdint>

#include "platform/ports.hpp"

namespace tapir::platform {

// How a tone's wait ends; either way it never returns before its deadline.
enum class WaitEnd : std::uint8_t {
  // At the deadline itself: a sleep, then the last stretch spun out, since a sleep wakes late (by
  // the thread's timer slack and the wake-up itself).
  kOnTime,
  // As soon as the thread is woken after the deadline: asleep to the end, with the least timer
  // slack, so some tens of microseconds late, for half the CPU of a spun end or less. For a wait
  // on whose exact end nothing is timed.
  kOnWaking,
};

// Waits until `deadline` on the steady clock. A stoppable wait sleeps in slices and returns early
// once a stop is requested (stop_request.hpp), so that a signal during a beep ends the program
// promptly; before each slice the keyboard given, if any, takes the keys that arrived. The one
// wait of every tone's length, with sound and without.
void WaitUntil(std::chrono::steady_clock::time_point deadline, WaitEnd end, bool stoppable,
               Keyboard* keyboard = nullptr);

// The shortest foreground wait that takes the arrived keys as it goes: a beep or a warning holds
// the program up, the 1 ms click does not.
inline constexpr int kKeyServingWaitMs = 10;

// How a foreground wait of `ms` ends. The click's ends on waking: its tone's length is fixed by
// its stamps whatever the wake-up, and it comes with every key, so its CPU counts. A beep or a
// warning, which a beat may hold up, ends on time.
constexpr WaitEnd ForegroundWaitEnd(int ms) {
  return ms >= kKeyServingWaitMs ? WaitEnd::kOnTime : WaitEnd::kOnWaking;
}

// The stretch to spin before the next deadline, from the one spun last time and how late the
// sleep before it woke.
std::chrono::nanoseconds NextSpunTail(std::chrono::nanoseconds tail, std::chrono::nanoseconds late);

}  // namespace tapir::platform
