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

constexpr std::uint64_t kTicksPerTenSeconds = 182;
constexpr std::uint64_t kTenSecondsNs = 10'000'000'000ULL;

// The timer whose ticks this thread runs: for ever on the timer's own thread, for the span of a
// catch-up on another.
thread_local const ThreadTimer* this_threads_timer = nullptr;

class RunningTicksOf {
 public:
  explicit RunningTicksOf(const ThreadTimer* timer) : saved_(this_threads_timer) {
    this_threads_timer = timer;
  }
  ~RunningTicksOf() { this_threads_timer = saved_; }
  RunningTicksOf(const RunningTicksOf&) = delete;
  RunningTicksOf& operator=(const RunningTicksOf&) = delete;

 private:
  const ThreadTimer* saved_;
};

}  // namespace

ThreadTimer::ThreadTimer(TimerRoutine* system_routine, TimerSleeper* sleeper)
    : sleeper_(sleeper != nullptr ? *sleeper : steady_),
      routine_(system_routine),
      start_(sleeper_.Now()) {
  Plan();
  AllSignalsBlocked blocked;
  thread_ = std::thread([this] { Run(); });
}

ThreadTimer::~ThreadTimer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    sleeper_.Wake();
  }
  thread_.join();
}

TimerRoutine* ThreadTimer::Routine() const { return routine_.load(); }

void ThreadTimer::SetRoutine(TimerRoutine* routine) {
  if (this_threads_timer == this) {
    // Inside a tick: no other tick can run meanwhile; whoever runs this one plans afterwards.
    routine_.store(routine);
    plan_stale_ = true;
    return;
  }
  std::unique_lock lock(mutex_);
  tick_ended_.wait(lock, [this] { return !on_time_running_; });
  // The ticks already due ran with the routine of their time.
  RunWaitedTicks(on_time_);
  routine_.store(routine);
  Plan();
  sleeper_.Wake();
}

void ThreadTimer::CatchUp() {
  if (this_threads_timer == this) return;
  std::lock_guard lock(mutex_);
  if (on_time_running_) return;
  // A reader may come before the thread, which is woken by the same return of the process.
  NoteStall(sleeper_.Now());
  const std::uint64_t planned = on_time_;
  const std::uint64_t before = next_;
  RunWaitedTicks(on_time_);
  if (next_ == before) return;
  Plan();
  if (on_time_ != planned) sleeper_.Wake();
}

void ThreadTimer::Replan() {
  if (this_threads_timer == this) {
    plan_stale_ = true;
    return;
  }
  std::lock_guard lock(mutex_);
  // The thread plans anyway when its tick ends.
  if (on_time_running_) return;
  Plan();
  sleeper_.Wake();
}

ThreadTimer::Clock::duration ThreadTimer::Deadline(std::uint64_t n) {
  // 1 / 18.2 s = 10^10 / 182 ns. Whole periods of 182 ticks are exactly 10^10 ns; splitting
  // them off keeps the product far from overflow.
  const std::uint64_t ns = n / kTicksPerTenSeconds * kTenSecondsNs +
                           n % kTicksPerTenSeconds * kTenSecondsNs / kTicksPerTenSeconds;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

std::uint64_t ThreadTimer::LastDue(Clock::time_point now) const {
  if (now < start_ + Deadline(1)) return 0;
  const auto ns = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count());
  std::uint64_t n = ns / kTenSecondsNs * kTicksPerTenSeconds +
                    ns % kTenSecondsNs * kTicksPerTenSeconds / kTenSecondsNs;
  // Deadlines are rounded down to a nanosecond: the estimate is off by one at most.
  while (start_ + Deadline(n + 1) <= now) ++n;
  while (n > 1 && start_ + Deadline(n) > now) --n;
  return n;
}

void ThreadTimer::NoteStall(Clock::time_point now) {
  if (on_time_ <= stalled_through_ || start_ + Deadline(on_time_) > now) return;
  const std::uint64_t last_due = LastDue(now);
  if (last_due - on_time_ < kStallTicks) return;
  stalls_.fetch_add(1, std::memory_order_relaxed);
  stalled_through_ = last_due;
}

void ThreadTimer::Plan() {
  on_time_ = next_ + routine_.load()->TicksThatMayWait();
  plan_stale_ = false;
}

void ThreadTimer::RunWaitedTicks(std::uint64_t end) {
  if (next_ >= end) return;
  const Clock::time_point now = sleeper_.Now();
  const std::uint64_t last_due = LastDue(now);
  RunningTicksOf running(this);
  while (next_ < end && !plan_stale_ && start_ + Deadline(next_) <= now) {
    overdue_.store(static_cast<std::uint32_t>(last_due - next_), std::memory_order_relaxed);
    routine_.load()->OnTick();
    ++next_;
  }
}

void ThreadTimer::Run() {
  this_threads_timer = this;
  pthread_setname_np(pthread_self(), "tapir-timer");  // as ps and top show it
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const Clock::time_point due = start_ + Deadline(on_time_);
    if (sleeper_.Now() < due) {
      sleeper_.SleepUntil(lock, due);
      continue;
    }
    // Every tick up to on_time_ is due: the waited ones, then the one that had to run on time,
    // without the lock, so that a reader's catch-up need not wait for it. A waited tick that
    // changed the routine has the new one asked first.
    RunWaitedTicks(on_time_);
    if (plan_stale_) {
      Plan();
      continue;
    }
    const Clock::time_point now = sleeper_.Now();
    NoteStall(now);
    const std::uint64_t last_due = LastDue(now);
    overdue_.store(static_cast<std::uint32_t>(last_due > next_ ? last_due - next_ : 0),
                   std::memory_order_relaxed);
    on_time_running_ = true;
    lock.unlock();
    routine_.load()->OnTick();
    lock.lock();
    on_time_running_ = false;
    ++next_;
    Plan();
    tick_ended_.notify_all();
  }
}

}  // namespace tapir::platform
