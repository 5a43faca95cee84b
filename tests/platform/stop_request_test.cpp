/*
 * Drives the stop request with a fake clock and a fake probe, to pin down when the probe is asked
 * and which exit status wins. The request and the probe outlast a single test, so the fixture sets
 * both up afresh before each one and clears them after it.
 */
#include "platform/stop_request.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include "platform/program_exit.hpp"

namespace tapir::platform {
namespace {

// The probe's world, on a clock of its own.
std::int64_t g_now_ns = 0;
int g_probes = 0;
bool g_hung_up = false;

std::int64_t FakeClock() noexcept { return g_now_ns; }
bool CountingProbe() noexcept {
  ++g_probes;
  return g_hung_up;
}

class StopProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearStopRequest();
    g_now_ns = 1'000'000'000;
    g_probes = 0;
    g_hung_up = false;
    SetStopProbe(CountingProbe, 129, FakeClock);
  }
  void TearDown() override {
    SetStopProbe(nullptr, 0);
    ClearStopRequest();
  }
};

TEST_F(StopProbeTest, ProbesAtOnceThenAtMostOncePerInterval) {
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(StopRequested());
  EXPECT_EQ(g_probes, 1);
  // The clock moves only by hand. One nanosecond short of the interval must not probe; the next
  // nanosecond completes it and must.
  g_now_ns += kStopProbeIntervalNs - 1;
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(g_probes, 1);
  g_now_ns += 1;
  EXPECT_FALSE(StopRequested());
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(g_probes, 2);
  // A long pause gives one probe, not one for each interval missed.
  g_now_ns += 50 * kStopProbeIntervalNs;
  EXPECT_FALSE(StopRequested());
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(g_probes, 3);
}

TEST_F(StopProbeTest, ProbeThatAnswersRequestsTheStopWithItsStatus) {
  EXPECT_FALSE(StopRequested());
  g_hung_up = true;
  EXPECT_FALSE(StopRequested());  // not asked again before its interval has passed
  g_now_ns += kStopProbeIntervalNs;
  EXPECT_TRUE(StopRequested());
  const int probes = g_probes;
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(g_probes, probes);  // a request made is not probed for again
  try {
    ThrowIfStopRequested();
    ADD_FAILURE() << "no stop thrown";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status(), 129);
    EXPECT_TRUE(exit.message().empty());
  }
}

TEST_F(StopProbeTest, SignalThatCameFirstKeepsItsStatus) {
  g_hung_up = true;
  // The first probe is due and would answer with 129, yet the request already made is enough, so
  // the probe isn't asked.
  RequestStop(StatusOfSignal(SIGTERM));
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(g_probes, 0);
  try {
    ThrowIfStopRequested();
    ADD_FAILURE() << "no stop thrown";
  } catch (const ProgramExit& exit) {
    // 143 is 128 plus SIGTERM's number, 15.
    EXPECT_EQ(exit.status(), 143);
  }
}

TEST_F(StopProbeTest, RemovedProbeIsNotAsked) {
  // SetUp installed the probe and nothing has asked it yet, so a count of 0 at the end shows that
  // the removal took effect, even with the interval long past.
  SetStopProbe(nullptr, 0);
  g_hung_up = true;
  g_now_ns += 10 * kStopProbeIntervalNs;
  EXPECT_FALSE(StopRequested());
  EXPECT_NO_THROW(ThrowIfStopRequested());
  EXPECT_EQ(g_probes, 0);
}

}  // namespace
}  // namespace tapir::platform
