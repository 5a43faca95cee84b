#include "platform/audio/precise_wait.hpp"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>

#include "platform/stop_request.hpp"

namespace tapir::platform {

namespace {

// Bounds of the stretch before a deadline that a wait spins instead of sleeping: about what the
// thread's sleeps have lately woken late by, some tens of microseconds with the timer slack at
// its least.
constexpr std::chrono::nanoseconds kLeastSpunTail{5'000};
constexpr std::chrono::nanoseconds kFirstSpunTail{60'000};
constexpr std::chrono::nanoseconds kMostSpunTail{300'000};
// How often a long stoppable wait looks for a requested stop.
constexpr std::chrono::milliseconds kStopCheckInterval{10};

// An absolute sleep on the monotonic clock, the steady clock's own; may end early on a signal.
void SleepTo(std::chrono::steady_clock::time_point until) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  const timespec due{static_cast<time_t>(ns / 1'000'000'000),
                     static_cast<long>(ns % 1'000'000'000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

}  // namespace

// Up half-way to a later wake-up (with a quarter more and 5 us to spare), down an eighth of the
// way to an earlier one, so that a wait ends on time and spins little more than the wake-up's
// own lateness. A wake-up later than the longest spin is the processor taken by others, which no
// spin makes up for: it is ignored.
std::chrono::nanoseconds NextSpunTail(std::chrono::nanoseconds tail,
                                      std::chrono::nanoseconds late) {
  if (late > kMostSpunTail) return tail;
  const std::chrono::nanoseconds wanted = late + late / 4 + kLeastSpunTail;
  const std::chrono::nanoseconds next =
      wanted > tail ? tail + (wanted - tail) / 2 : tail - (tail - wanted) / 8;
  return std::clamp(next, kLeastSpunTail, kMostSpunTail);
}

// The timer slack is set to its least once per thread, and the stretch to spin is learnt per
// thread. The spin never yields: on a busy machine a yield can hand the processor to another
// program for a whole time slice of several milliseconds.
void WaitUntil(std::chrono::steady_clock::time_point deadline, WaitEnd end, bool stoppable,
               Keyboard* keyboard) {
  thread_local const int slack_set = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  static_cast<void>(slack_set);
  thread_local std::chrono::nanoseconds spun_tail = kFirstSpunTail;
  const auto wake = end == WaitEnd::kOnTime ? deadline - spun_tail : deadline;
  for (auto now = std::chrono::steady_clock::now(); now < wake;
       now = std::chrono::steady_clock::now()) {
    if (stoppable) {
      if (StopRequested()) return;
      if (keyboard != nullptr) keyboard->TakeArrivedKeys();
      SleepTo(std::min(wake, now + kStopCheckInterval));
    } else {
      SleepTo(wake);
    }
  }
  if (end == WaitEnd::kOnWaking) return;
  auto now = std::chrono::steady_clock::now();
  if (now >= wake) spun_tail = NextSpunTail(spun_tail, now - wake);
  while (now < deadline) now = std::chrono::steady_clock::now();
}

}  // namespace tapir::platform
