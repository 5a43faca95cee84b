#pragma once

#include <chrono>

#include "platform/ports.hpp"

namespace tapir::platform {

// Waits until `deadline` on the steady clock and never returns before it: a sleep, then the last
// stretch spun out, since a sleep wakes late (by the thread's timer slack and the wake-up
// itself), which a 1 ms click would show. A stoppable wait sleeps in slices and returns early
// once a stop is requested (stop_request.hpp), so that a signal during a beep ends the program
// promptly; before each slice the keyboard given, if any, takes the keys that arrived. The one
// wait of every tone's length, with sound and without.
void WaitPreciselyUntil(std::chrono::steady_clock::time_point deadline, bool stoppable,
                        Keyboard* keyboard = nullptr);

// The shortest foreground wait that takes the arrived keys as it goes: a beep or a warning holds
// the program up, the 1 ms click does not.
inline constexpr int kKeyServingWaitMs = 10;

// The stretch to spin before the next deadline, from the one spun last time and how late the
// sleep before it woke.
std::chrono::nanoseconds NextSpunTail(std::chrono::nanoseconds tail, std::chrono::nanoseconds late);

}  // namespace tapir::platform
