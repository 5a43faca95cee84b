#pragma once

// A virtual clock for ThreadTimer: time moves only when a test moves it, and every move waits
// until the timer thread has done what fell due and sleeps again. It counts the thread's
// wake-ups. Needs tapir_posix.

#include <condition_variable>
#include <mutex>

#include "platform/posix/thread_timer.hpp"

namespace tapir::fakes {

class VirtualSleeper : public platform::TimerSleeper {
 public:
  // Time starts at the clock's epoch.
  Clock::time_point Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void SleepUntil(std::unique_lock<std::mutex>& timer_lock, Clock::time_point due) override {
    std::unique_lock lock(mutex_);
    // The timer looked at everything under its lock just now: a wake before that is spent.
    woken_ = false;
    due_ = due;
    asleep_ = true;
    settled_.notify_all();
    timer_lock.unlock();
    wake_.wait(lock, [&] { return woken_ || (!held_ && now_ >= due_); });
    asleep_ = false;
    ++wake_ups_;
    lock.unlock();
    timer_lock.lock();
  }

  void Wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_all();
  }

  // Moves the time to t and waits until the timer thread sleeps again.
  void AdvanceTo(Clock::time_point t) {
    MoveTo(t);
    Settle();
  }
  // Moves the time to t without waiting for the timer thread.
  void MoveTo(Clock::time_point t) {
    std::lock_guard lock(mutex_);
    now_ = t;
    wake_.notify_all();
  }
  // While held, time passing does not wake the thread: it is late for its deadline.
  void Hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    wake_.notify_all();
    settled_.notify_all();
  }
  // Waits until the timer thread sleeps with nothing due.
  void Settle() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return asleep_ && !woken_ && (held_ || now_ < due_); });
  }
  // Times the timer thread came back from a sleep.
  int WakeUps() {
    std::lock_guard lock(mutex_);
    return wake_ups_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;     // the timer thread's
  std::condition_variable settled_;  // the test's
  Clock::time_point now_{};
  Clock::time_point due_{};
  bool asleep_ = false;
  bool woken_ = false;
  bool held_ = false;
  int wake_ups_ = 0;
};

}  // namespace tapir::fakes
