#pragma once

#include <chrono>

namespace tapir::platform {

// Waits until `deadline` on the steady clock and never returns before it: a sleep, then the last
// stretch spun out, since a sleep wakes late (by the thread's timer slack and the wake-up
// itself), which a 1 ms click would show. A stoppable wait sleeps in slices and returns early
// once a stop is requested (stop_request.hpp), so that a signal during a beep ends the program
// promptly. The one wait of every tone's length, with sound and without.
void WaitPreciselyUntil(std::chrono::steady_clock::time_point deadline, bool stoppable);

// The stretch to spin before the next deadline, from the one spun last time and how late the
// sleep before it woke.
std::chrono::nanoseconds NextSpunTail(std::chrono::nanoseconds tail, std::chrono::nanoseconds late);

}  // namespace tapir::platform
