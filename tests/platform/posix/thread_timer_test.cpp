#include "platform/posix/thread_timer.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tapir::platform {
namespace {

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

}  // namespace
}  // namespace tapir::platform
