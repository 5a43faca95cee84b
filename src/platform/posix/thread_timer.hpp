#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/ports.hpp"

namespace tapir::platform {

// Where the timer thread reads the time and waits for a deadline. Real: SteadySleeper; tests
// drive a virtual one.
class TimerSleeper {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~TimerSleeper() = default;
  virtual Clock::time_point Now() = 0;
  // Releases `lock` and waits until `due` or a Wake, then takes `lock` again. May return early.
  virtual void SleepUntil(std::unique_lock<std::mutex>& lock, Clock::time_point due) = 0;
  // Ends a sleep in progress. Called with the lock that the sleep released held.
  virtual void Wake() = 0;
};

// The steady clock and a condition variable.
class SteadySleeper final : public TimerSleeper {
 public:
  Clock::time_point Now() override { return Clock::now(); }
  void SleepUntil(std::unique_lock<std::mutex>& lock, Clock::time_point due) override {
    wake_.wait_until(lock, due);
  }
  void Wake() override { wake_.notify_all(); }

 private:
  std::condition_variable wake_;
};

// The periodic timer on a thread of its own: the current routine runs 18.2 times a second, tick n
// falling due at Start() + Deadline(n). Deadlines are absolute, so no error accumulates; no tick
// is lost, and they run in order.
//
// The thread wakes only for a tick that must run on time: it asks the routine how many of the
// coming ticks may wait (TicksThatMayWait), sleeps until the deadline of the one after them, and
// then runs every tick due, the waited ones first. Whoever reads what the ticks count calls
// CatchUp first, which runs the waited ticks already due in the reader's thread; a tick that
// must run on time is always the timer thread's. A tick that comes late is run at once, and the
// ticks it held up follow. The thread runs with every signal blocked.
//
// A tick that must run on time and is found a second or more late (kStallTicks) is a stall: the
// process was stopped or held up as long. Stalls counts them, one for each spell however many
// ticks it held up.
class ThreadTimer : public PeriodicTimer {
 public:
  using Clock = TimerSleeper::Clock;

  // Starts ticking with `system_routine` as the routine; it must outlive the timer. The timer
  // waits with `sleeper`, which must outlive it too, or with the steady clock when none is given.
  explicit ThreadTimer(TimerRoutine* system_routine, TimerSleeper* sleeper = nullptr);
  // Stops the thread and waits for it; no tick runs once it returns.
  ~ThreadTimer() override;
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  // Never blocks: a routine may call it from inside its own tick.
  TimerRoutine* Routine() const override;
  // Runs the waited ticks already due with the routine replaced, then installs `routine`. Called
  // from another thread it waits until a tick in progress has ended, so once it returns the
  // routine replaced is not run again. Called from inside a tick it takes effect from the next
  // tick.
  void SetRoutine(TimerRoutine* routine) override;
  // Runs the ticks due that were let wait, in the calling thread, never the one that must run on
  // time. While the timer thread runs that one, returns at once: every tick before it has run,
  // and those after it wait for it, as they would with every tick on time. Inside a tick it
  // does nothing.
  void CatchUp() override;
  // Asks the routine again, and wakes the thread to sleep until the deadline it now gives.
  void Replan() override;
  std::uint32_t TicksOverdue() const override { return overdue_.load(std::memory_order_relaxed); }
  std::uint32_t Stalls() const override { return stalls_.load(std::memory_order_relaxed); }

  // How late a tick that had to run on time is found when the process was held up.
  static constexpr std::uint32_t kStallTicks = 18;

  Clock::time_point Start() const { return start_; }
  // Time from the start to tick n (n >= 1): n / 18.2 seconds, rounded down to a nanosecond.
  static Clock::duration Deadline(std::uint64_t n);

 private:
  void Run();
  // The ticks from next_ up to (not including) `end` whose deadlines have passed, under the
  // lock; stops early when a tick changed the routine. REQUIRES: mutex_ held, no tick running.
  void RunWaitedTicks(std::uint64_t end);
  // Sets on_time_ from the routine's answer. REQUIRES: mutex_ held, no tick running.
  void Plan();
  // The last tick whose deadline has passed at `now`, 0 for none.
  std::uint64_t LastDue(Clock::time_point now) const;
  // Counts a stall when the tick that must run on time is found kStallTicks late at `now`, once
  // for every spell. REQUIRES: mutex_ held
  void NoteStall(Clock::time_point now);

  SteadySleeper steady_;
  TimerSleeper& sleeper_;
  std::atomic<TimerRoutine*> routine_;
  // Held by whoever runs waited ticks (and while anyone looks at the bookkeeping below). The
  // tick that must run on time runs without it, with on_time_running_ set, so that a CatchUp
  // never waits for a beat; SetRoutine waits for tick_ended_ then.
  std::mutex mutex_;
  std::condition_variable tick_ended_;
  bool on_time_running_ = false;
  bool stopping_ = false;
  std::uint64_t next_ = 1;     // the next tick to run
  std::uint64_t on_time_ = 1;  // the first tick that must run on its deadline
  // Set when a tick changed the routine or asked for a new plan; written only by the thread
  // running ticks.
  bool plan_stale_ = false;
  // The running tick's answer to TicksOverdue, set by whoever runs it.
  std::atomic<std::uint32_t> overdue_{0};
  std::atomic<std::uint32_t> stalls_{0};
  std::uint64_t stalled_through_ = 0;  // the last tick due when the last stall was found
  const Clock::time_point start_;
  std::thread thread_;
};

}  // namespace tapir::platform
