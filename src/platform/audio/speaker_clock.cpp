/*
 * Carries the speaker's nanosecond times to and from the steady clock's time points, so a deadline
 * computed from Now() can be waited for directly.
 */
#include "platform/audio/speaker_clock.hpp"

#include <chrono>

namespace tapir::platform {

namespace {

std::chrono::steady_clock::time_point TimePoint(std::int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

}  // namespace

std::int64_t SteadySpeakerClock::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadySpeakerClock::WaitUntil(std::int64_t deadline_ns, WaitEnd end, bool stoppable,
                                   Keyboard* keyboard) {
  // Qualified because the member of the same name hides the free function.
  platform::WaitUntil(TimePoint(deadline_ns), end, stoppable, keyboard);
}

void SteadySpeakerClock::Sleep(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                               std::int64_t due_ns) {
  // Neither wait has a predicate, so a spurious wakeup returns too and the caller must recheck its
  // condition.
  if (due_ns == kNever) {
    cv.wait(lock);
  } else {
    cv.wait_until(lock, TimePoint(due_ns));
  }
}

}  // namespace tapir::platform
