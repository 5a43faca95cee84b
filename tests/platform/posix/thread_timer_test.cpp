#include "platform/posix/thread_timer.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/time_of_day.hpp"
#include "support/virtual_sleeper.hpp"

namespace tapir::platform {
namespace {

using Clock = ThreadTimer::Clock;
using fakes::VirtualSleeper;

// A generous bound on waiting for a few ticks; only a broken timer reaches it.
constexpr std::chrono::seconds kPatience{30};

// Counts its ticks after calling the routine it was chained onto; `during_tick` runs inside.
class CountingRoutine : public TimerRoutine {
 public:
  explicit CountingRoutine(TimerRoutine* previous = nullptr) : previous_(previous) {}

  void OnTick() override {
    if (previous_ != nullptr) previous_->OnTick();
    if (during_tick) during_tick();
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // True once at least n ticks have been counted.
  bool WaitForCount(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return count_ >= n; });
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

  std::function<void()> during_tick;

 private:
  TimerRoutine* previous_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(ThreadTimerTest, DeadlinesAreExactMultiplesOfOneEighteenPointTwoth) {
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  EXPECT_EQ(ThreadTimer::Deadline(0), nanoseconds(0));
  EXPECT_EQ(ThreadTimer::Deadline(1), nanoseconds(54'945'054));
  EXPECT_EQ(ThreadTimer::Deadline(91), nanoseconds(5'000'000'000));
  EXPECT_EQ(ThreadTimer::Deadline(182), seconds(10));
  EXPECT_EQ(ThreadTimer::Deadline(183), seconds(10) + nanoseconds(54'945'054));
  // Far beyond any run, the products still do not overflow.
  EXPECT_EQ(ThreadTimer::Deadline(9'100'000'001ULL),
            seconds(500'000'000) + nanoseconds(54'945'054));
}

TEST(ThreadTimerTest, RunsTheSystemRoutineWithEverySignalBlocked) {
  CountingRoutine system;
  std::atomic<bool> all_blocked{true};
  system.during_tick = [&] {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGALRM}) {
      if (sigismember(&mask, s) != 1) all_blocked = false;
    }
  };
  ThreadTimer timer(&system);
  EXPECT_EQ(timer.Routine(), &system);
  ASSERT_TRUE(system.WaitForCount(2));
  EXPECT_TRUE(all_blocked);
}

TEST(ThreadTimerTest, ChainedRoutineRunsUntilReplacedAndNeverAfter) {
  CountingRoutine system;
  ThreadTimer timer(&system);
  CountingRoutine chained(timer.Routine());
  timer.SetRoutine(&chained);
  EXPECT_EQ(timer.Routine(), &chained);
  ASSERT_TRUE(chained.WaitForCount(3));
  EXPECT_GE(system.Count(), chained.Count());  // the previous routine is still called

  timer.SetRoutine(&system);
  const int chained_after_removal = chained.Count();
  const int system_after_removal = system.Count();
  ASSERT_TRUE(system.WaitForCount(system_after_removal + 3));
  EXPECT_EQ(chained.Count(), chained_after_removal);
}

TEST(ThreadTimerTest, SetRoutineWaitsForTheTickInProgress) {
  CountingRoutine system;
  ThreadTimer timer(&system);
  CountingRoutine slow(&system);
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  std::atomic<bool> in_tick{false};
  slow.during_tick = [&] {
    in_tick = true;
    std::unique_lock lock(mutex);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    in_tick = false;
  };
  timer.SetRoutine(&slow);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return entered; }));
  }
  std::atomic<bool> calling{false};
  std::atomic<bool> in_tick_at_return{true};
  std::thread remover([&] {
    calling = true;
    timer.SetRoutine(&system);
    in_tick_at_return = in_tick.load();
  });
  while (!calling) std::this_thread::yield();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  remover.join();
  EXPECT_FALSE(in_tick_at_return);
  EXPECT_EQ(timer.Routine(), &system);
}

TEST(ThreadTimerTest, RoutineMayReadAndReplaceTheRoutineFromInsideItsTick) {
  CountingRoutine system;
  ThreadTimer timer(&system);
  CountingRoutine self_removing(&system);
  std::atomic<TimerRoutine*> seen{nullptr};
  self_removing.during_tick = [&] {
    seen = timer.Routine();
    timer.SetRoutine(&system);
  };
  timer.SetRoutine(&self_removing);
  ASSERT_TRUE(self_removing.WaitForCount(1));
  const int system_then = system.Count();
  ASSERT_TRUE(system.WaitForCount(system_then + 2));
  EXPECT_EQ(self_removing.Count(), 1);
  EXPECT_EQ(seen.load(), &self_removing);
  EXPECT_EQ(timer.Routine(), &system);
}

// Chained onto the time-of-day counter: every `period`-th tick must run on time, the others may
// wait (period 0: any tick may). Records when and on which thread each tick ran; the test reads
// the record only while the timer thread sleeps.
class EveryNthOnTime : public TimerRoutine {
 public:
  struct Run {
    Clock::time_point at;
    std::thread::id thread;
  };

  EveryNthOnTime(TimerRoutine* previous, std::uint32_t period, TimerSleeper& sleeper)
      : previous_(previous), period_(period), sleeper_(sleeper) {}

  void OnTick() override {
    previous_->OnTick();
    runs.push_back({sleeper_.Now(), std::this_thread::get_id()});
    if (during_tick) during_tick();
  }
  std::uint32_t TicksThatMayWait() const override {
    const std::uint32_t period = period_.load();
    const std::uint32_t own =
        period == 0 ? kAnyNumberOfTicks
                    : period - 1 - static_cast<std::uint32_t>(runs.size()) % period;
    return std::min(previous_->TicksThatMayWait(), own);
  }
  void SetPeriod(std::uint32_t period) { period_.store(period); }

  std::vector<Run> runs;
  std::function<void()> during_tick;

 private:
  TimerRoutine* previous_;
  std::atomic<std::uint32_t> period_;
  TimerSleeper& sleeper_;
};

// Ticks whose deadlines have passed at `since` after the start.
std::uint32_t DeadlinesPassed(Clock::duration since) {
  std::uint32_t n = 0;
  while (ThreadTimer::Deadline(n + 1) <= since) ++n;
  return n;
}

// The lazy timer on a virtual clock: the time-of-day counter with a chained routine.
class LazyTimerTest : public ::testing::Test {
 protected:
  void Install(EveryNthOnTime& routine) {
    timer.SetRoutine(&routine);
    sleeper.Settle();
  }
  void AdvanceTo(Clock::duration since) { sleeper.AdvanceTo(timer.Start() + since); }

  VirtualSleeper sleeper;
  TimeOfDayCounter counter{0};
  ThreadTimer timer{&counter, &sleeper};
  const std::thread::id test_thread = std::this_thread::get_id();
};

// With every n-th tick to run on time (n the parameter).
class LazyTimerBatchTest : public LazyTimerTest, public ::testing::WithParamInterface<int> {};

TEST_P(LazyTimerBatchTest, WaitingTicksRunInOneBatchOnTheDeadlineOfTheNextThatMustRunOnTime) {
  const auto period = static_cast<std::uint32_t>(GetParam());
  constexpr std::uint32_t kTicks = 90;
  EveryNthOnTime routine(&counter, period, sleeper);
  Install(routine);
  const int wake_ups = sleeper.WakeUps();
  for (std::uint32_t n = 1; n <= kTicks; ++n) AdvanceTo(ThreadTimer::Deadline(n));
  ASSERT_EQ(routine.runs.size(), kTicks);
  for (std::uint32_t n = 1; n <= kTicks; ++n) {
    const std::uint32_t on_time = (n + period - 1) / period * period;
    EXPECT_EQ(routine.runs[n - 1].at, timer.Start() + ThreadTimer::Deadline(on_time)) << n;
    EXPECT_NE(routine.runs[n - 1].thread, test_thread) << n;
  }
  EXPECT_EQ(counter.Ticks(), kTicks);
  EXPECT_EQ(sleeper.WakeUps() - wake_ups, static_cast<int>(kTicks / period));
}

INSTANTIATE_TEST_SUITE_P(EveryNth, LazyTimerBatchTest, ::testing::Values(1, 3, 5, 18));

TEST_F(LazyTimerTest, CatchUpBringsTheCountToTheDeadlinesPassedLeavingOnTimeTicksToTheThread) {
  EveryNthOnTime routine(&counter, 6, sleeper);
  Install(routine);
  const CurrentTicks current(timer, counter);
  using std::chrono::milliseconds;
  std::uint32_t caught_up = 0;
  for (const auto since : {milliseconds(10), milliseconds(54), milliseconds(55), milliseconds(329),
                           milliseconds(330), milliseconds(1000), milliseconds(2500),
                           milliseconds(10'000)}) {
    SCOPED_TRACE(since.count());
    AdvanceTo(since);
    const std::uint32_t passed = DeadlinesPassed(since);
    // Before the catch-up the thread has run only the ticks up to the last that had to run on
    // time.
    EXPECT_EQ(counter.Ticks(), std::max(passed / 6 * 6, caught_up));
    caught_up = current.Ticks();
    EXPECT_EQ(caught_up, passed);
  }
  for (std::size_t i = 0; i < routine.runs.size(); ++i) {
    if ((i + 1) % 6 == 0) {
      EXPECT_NE(routine.runs[i].thread, test_thread) << i + 1;
    }
  }
}

TEST_F(LazyTimerTest, CatchUpLeavesAnOverdueOnTimeTickToTheTimerThread) {
  EveryNthOnTime routine(&counter, 6, sleeper);
  Install(routine);
  sleeper.Hold(true);  // the thread misses tick 6's deadline
  AdvanceTo(ThreadTimer::Deadline(8));
  timer.CatchUp();
  EXPECT_EQ(counter.Ticks(), 5u);
  sleeper.Hold(false);
  sleeper.Settle();
  ASSERT_EQ(routine.runs.size(), 6u);
  EXPECT_NE(routine.runs[5].thread, test_thread);
  timer.CatchUp();
  EXPECT_EQ(counter.Ticks(), 8u);
  EXPECT_EQ(routine.runs[7].thread, test_thread);
}

TEST_F(LazyTimerTest, CatchUpDoesNotWaitForTheOnTimeTickInProgress) {
  EveryNthOnTime routine(&counter, 3, sleeper);
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  routine.during_tick = [&] {
    if (routine.runs.size() != 3) return;
    entered.set_value();
    released.wait();
  };
  Install(routine);
  sleeper.MoveTo(timer.Start() + ThreadTimer::Deadline(3));
  ASSERT_EQ(entered.get_future().wait_for(kPatience), std::future_status::ready);
  auto catch_up = std::async(std::launch::async, [&] { timer.CatchUp(); });
  const bool returned = catch_up.wait_for(kPatience) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(returned);
  sleeper.Settle();
  EXPECT_EQ(counter.Ticks(), 3u);
}

TEST_F(LazyTimerTest, SetRoutineFirstRunsTheDueTicksWithTheRoutineReplaced) {
  // The counter alone lets every tick wait: the thread sleeps on.
  const int wake_ups = sleeper.WakeUps();
  AdvanceTo(ThreadTimer::Deadline(7) + std::chrono::milliseconds(1));
  EXPECT_EQ(counter.Ticks(), 0u);
  EXPECT_EQ(sleeper.WakeUps(), wake_ups);

  EveryNthOnTime chained(&counter, 0, sleeper);
  Install(chained);
  EXPECT_EQ(counter.Ticks(), 7u);
  EXPECT_TRUE(chained.runs.empty());
  AdvanceTo(ThreadTimer::Deadline(25));
  timer.SetRoutine(&counter);
  EXPECT_EQ(chained.runs.size(), 18u);
  AdvanceTo(ThreadTimer::Deadline(30));
  timer.CatchUp();
  EXPECT_EQ(counter.Ticks(), 30u);
  EXPECT_EQ(chained.runs.size(), 18u);
}

TEST_F(LazyTimerTest, ReplanWakesTheThreadForTheTickTheRoutineNowNames) {
  EveryNthOnTime routine(&counter, 0, sleeper);
  Install(routine);
  AdvanceTo(ThreadTimer::Deadline(10));
  EXPECT_TRUE(routine.runs.empty());
  // Every 4th tick must now run on time: ticks 1 to 8 are overdue, 12 is not due yet.
  routine.SetPeriod(4);
  timer.Replan();
  sleeper.Settle();
  ASSERT_EQ(routine.runs.size(), 8u);
  for (const EveryNthOnTime::Run& run : routine.runs) EXPECT_NE(run.thread, test_thread);
  AdvanceTo(ThreadTimer::Deadline(12));
  EXPECT_EQ(routine.runs.size(), 12u);
}

// The process held up: the ticks of the spell are found due at once. Each tick is told how many
// after it are due as well, and a tick that had to run on time found a second late or more
// counts one stall for the spell, found by the thread or by a reader's catch-up, whichever
// comes first.
TEST(ThreadTimerStallTest, TicksAreToldHowFarBehindTheyRunAndEachLongHoldUpIsOneStall) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> held_until;  // ticks: the clock jumps from one to the next
    bool reader_first;                      // a catch-up before the thread runs
    std::uint32_t stalls;
  };
  const Case kCases[] = {
      {"on time", {}, false, 0},
      // On-time tick 18 found 15 ticks late, then 17: no stall.
      {"less than a second late", {33, 35}, false, 0},
      {"a second late", {36}, false, 1},
      {"a second late, found by a reader", {36}, true, 1},
      {"an hour late", {65'520}, false, 1},
      {"held up twice", {100, 300}, false, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VirtualSleeper sleeper;
    TimeOfDayCounter counter{0};
    ThreadTimer timer{&counter, &sleeper};
    EveryNthOnTime routine(&counter, 6, sleeper);
    std::vector<std::uint32_t> overdue;
    routine.during_tick = [&] { overdue.push_back(timer.TicksOverdue()); };
    timer.SetRoutine(&routine);
    sleeper.Settle();
    // Up to tick 12 on time, then each spell, then 60 ticks on time.
    std::uint32_t tick = 0;
    const auto to = [&](std::uint32_t n) { sleeper.AdvanceTo(timer.Start() + ThreadTimer::Deadline(n)); };
    for (; tick < 12; ++tick) to(tick + 1);
    std::vector<std::uint32_t> expected(12, 0);
    for (std::size_t i = 0; i < 12; ++i) expected[i] = 5 - i % 6;  // waited ticks run at the 6th
    for (const std::uint32_t until : c.held_until) {
      sleeper.Hold(true);
      sleeper.AdvanceTo(timer.Start() + ThreadTimer::Deadline(until));
      if (c.reader_first) timer.CatchUp();
      sleeper.Hold(false);
      sleeper.Settle();
      timer.CatchUp();
      for (std::uint32_t n = tick + 1; n <= until; ++n) expected.push_back(until - n);
      tick = until;
    }
    const std::uint32_t tick_after_spells = tick;
    const std::uint32_t end = (tick + 60) / 6 * 6;
    for (; tick < end; ++tick) to(tick + 1);
    timer.CatchUp();
    for (std::uint32_t n = tick_after_spells + 1; n <= end; ++n) expected.push_back(n % 6 == 0 ? 0 : 6 - n % 6);
    ASSERT_EQ(counter.Ticks(), end);
    EXPECT_EQ(timer.Stalls(), c.stalls);
    // Where each spell ended, the ticks due told how many came after them.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (overdue[i] != expected[i]) {
        ADD_FAILURE() << "tick " << i + 1 << " was told " << overdue[i] << ", not " << expected[i];
        break;
      }
    }
  }
}

}  // namespace
}  // namespace tapir::platform
