#include "platform/posix/thread_timer.hpp"

#include <pthread.h>
#include <signal.h>

namespace tapir::platform {

namespace {

// Blocks every signal in the calling thread for its lifetime, then puts the old mask back: a
// thread started meanwhile inherits the full mask, so no signal ever reaches it.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// The timer whose thread this is, if any.
thread_local const ThreadTimer* this_threads_timer = nullptr;

}  // namespace

ThreadTimer::ThreadTimer(TimerRoutine* system_routine)
    : routine_(system_routine), start_(Clock::now()) {
  AllSignalsBlocked blocked;
  thread_ = std::thread([this] { Run(); });
}

ThreadTimer::~ThreadTimer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

TimerRoutine* ThreadTimer::Routine() const { return routine_.load(); }

void ThreadTimer::SetRoutine(TimerRoutine* routine) {
  if (this_threads_timer == this) {
    // Inside a tick: the thread already holds the lock.
    routine_.store(routine);
    return;
  }
  std::lock_guard lock(mutex_);
  routine_.store(routine);
}

ThreadTimer::Clock::duration ThreadTimer::Deadline(std::uint64_t n) {
  // 1 / 18.2 s = 10^10 / 182 ns. Whole periods of 182 ticks are exactly 10^10 ns; splitting
  // them off keeps the product far from overflow.
  constexpr std::uint64_t kTicksPerTenSeconds = 182;
  constexpr std::uint64_t kTenSecondsNs = 10'000'000'000ULL;
  const std::uint64_t ns = n / kTicksPerTenSeconds * kTenSecondsNs +
                           n % kTicksPerTenSeconds * kTenSecondsNs / kTicksPerTenSeconds;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

void ThreadTimer::Run() {
  this_threads_timer = this;
  std::unique_lock lock(mutex_);
  for (std::uint64_t n = 1;; ++n) {
    const Clock::time_point due = start_ + Deadline(n);
    if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
    routine_.load()->OnTick();
  }
}

}  // namespace tapir::platform
