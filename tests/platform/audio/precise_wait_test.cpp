#include "platform/audio/precise_wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/stop_request.hpp"

namespace tapir::platform {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(PreciseWaitTest, SpunStretchFollowsTheWakeUpsLatenessWithinItsBounds) {
  struct Case {
    const char* name;
    microseconds tail;
    microseconds late;
    microseconds next;
  };
  const Case kCases[] = {
      // Up half-way to the lateness with a quarter more and 5 us to spare.
      {"a later wake-up", microseconds(60), microseconds(100), microseconds(95)},
      // Down an eighth of the way: one early wake-up is no trend.
      {"an earlier wake-up", microseconds(61), microseconds(0), microseconds(54)},
      {"never less than 5 us", microseconds(5), microseconds(0), microseconds(5)},
      {"never more than 300 us", microseconds(300), microseconds(290), microseconds(300)},
      // The processor taken by others, which no spin makes up for.
      {"a wake-up later than any spin", microseconds(60), microseconds(2000), microseconds(60)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextSpunTail(c.tail, c.late), c.next);
  }
}

TEST(PreciseWaitTest, NeverReturnsBeforeItsDeadline) {
  for (WaitEnd end : {WaitEnd::kOnTime, WaitEnd::kOnWaking}) {
    for (bool stoppable : {false, true}) {
      // 15 ms: past a stoppable wait's first slice.
      for (int us : {-1000, 0, 50, 1000, 5000, 15000}) {
        SCOPED_TRACE(testing::Message() << us << " us, stoppable " << stoppable << ", on "
                                        << (end == WaitEnd::kOnTime ? "time" : "waking"));
        const auto deadline = steady_clock::now() + microseconds(us);
        WaitUntil(deadline, end, stoppable);
        EXPECT_GE(steady_clock::now(), deadline);
      }
    }
  }
}

TEST(PreciseWaitTest, OnlyAStoppableWaitEndsOnARequestedStop) {
  for (WaitEnd end : {WaitEnd::kOnTime, WaitEnd::kOnWaking}) {
    SCOPED_TRACE(end == WaitEnd::kOnTime ? "on time" : "on waking");
    std::future<void> minute = std::async(std::launch::async, [end] {
      WaitUntil(steady_clock::now() + std::chrono::minutes(1), end, true);
    });
    RequestStop(143);
    // Within a slice of 10 ms; the bound only keeps a failure from waiting the minute.
    EXPECT_EQ(minute.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto deadline = steady_clock::now() + milliseconds(20);
    WaitUntil(deadline, end, false);
    EXPECT_GE(steady_clock::now(), deadline);
    ClearStopRequest();
  }
}

}  // namespace
}  // namespace tapir::platform
