#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/ports.hpp"

namespace tapir::platform {

// The periodic timer on a thread of its own: the current routine runs 18.2 times a second, tick n
// falling due at Start() + Deadline(n). Deadlines are absolute, so no error accumulates; a tick
// that comes late is run at once, and the ticks it held up follow, so none is lost. The thread
// runs with every signal blocked.
class ThreadTimer : public PeriodicTimer {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts ticking with `system_routine` as the routine; it must outlive the timer.
  explicit ThreadTimer(TimerRoutine* system_routine);
  // Stops the thread and waits for it; no tick runs once it returns.
  ~ThreadTimer() override;
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  // Never blocks: a routine may call it from inside its own tick.
  TimerRoutine* Routine() const override;
  // Installs `routine`. Called from another thread it waits until a tick in progress has ended,
  // so once it returns the routine replaced is not run again. Called from inside a tick it
  // takes effect from the next tick.
  void SetRoutine(TimerRoutine* routine) override;

  Clock::time_point Start() const { return start_; }
  // Time from the start to tick n (n >= 1): n / 18.2 seconds, rounded down to a nanosecond.
  static Clock::duration Deadline(std::uint64_t n);

 private:
  void Run();

  std::atomic<TimerRoutine*> routine_;
  // Held by the thread while a routine runs (and while it looks at stopping_); SetRoutine takes
  // it to wait for a tick in progress. The thread releases it while waiting for a deadline.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  const Clock::time_point start_;
  std::thread thread_;
};

}  // namespace tapir::platform
