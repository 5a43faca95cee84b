#include "stats/interval_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/program_exit.hpp"

namespace tapir::stats {
namespace {

IntervalStats FromTicks(const std::vector<std::int32_t>& ticks) {
  IntervalStats stats;
  StatsReset(stats);
  for (std::int32_t t : ticks) StatsAdd(KeyInterval(t), stats);
  return stats;
}

TEST(IntervalStatsTest, MeanAndDeviationOfTickIntervals) {
  struct Case {
    std::vector<std::int32_t> ticks;
    long double mean;       // seconds, to the digits given
    long double deviation;  // seconds, to the digits given
  };
  const Case kCases[] = {
      {{1, 3}, 0.10989011L, 0.05494505L},
      {{4, 5, 6}, 0.27472527L, 0.04486245L},
      {{0, 2}, 0.05494505L, 0.05494505L},
      {{91, -91}, 0.0L, 5.0L},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.ticks));
    const IntervalStats stats = FromTicks(c.ticks);
    EXPECT_EQ(stats.SampleCount, static_cast<std::int32_t>(c.ticks.size()));
    EXPECT_NEAR(static_cast<double>(StatsMean(stats).ToExtended()), static_cast<double>(c.mean),
                0.5e-8);
    EXPECT_NEAR(static_cast<double>(StatsDeviation(stats).ToExtended()),
                static_cast<double>(c.deviation), 0.5e-8);
  }
}

TEST(IntervalStatsTest, EqualSamplesHaveExactlyZeroDeviation) {
  // Three samples of 3 ticks leave the computed variance just below zero.
  const std::vector<std::vector<std::int32_t>> kLines = {{1}, {7}, {3, 3, 3}, {0}, {0, 0, 0}};
  for (const auto& ticks : kLines) {
    SCOPED_TRACE(::testing::PrintToString(ticks));
    const IntervalStats stats = FromTicks(ticks);
    EXPECT_EQ(StatsMean(stats), KeyInterval(ticks.front()));
    EXPECT_TRUE(StatsDeviation(stats).IsZero());
  }
}

TEST(IntervalStatsTest, ZeroSampleCountsButLeavesTheSums) {
  IntervalStats stats = FromTicks({2});
  const long double sum = stats.Sum;
  const long double squares = stats.SumOfSquares;
  StatsAdd(KeyInterval(0), stats);
  EXPECT_EQ(stats.SampleCount, 2);
  EXPECT_EQ(stats.Sum, sum);
  EXPECT_EQ(stats.SumOfSquares, squares);
}

TEST(IntervalStatsTest, ResetForgetsThePreviousLine) {
  IntervalStats stats = FromTicks({40, 1, 17});
  StatsReset(stats);
  EXPECT_EQ(stats.SampleCount, 0);
  StatsAdd(KeyInterval(4), stats);
  EXPECT_EQ(StatsMean(stats), KeyInterval(4));
  EXPECT_TRUE(StatsDeviation(stats).IsZero());
}

TEST(IntervalStatsTest, SampleCountOverflowEndsTheProgram) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  IntervalStats stats;
  stats.SampleCount = kMax - 1;
  StatsAdd(KeyInterval(1), stats);
  EXPECT_EQ(stats.SampleCount, kMax);
  try {
    StatsAdd(KeyInterval(1), stats);
    FAIL() << "no stop on overflow";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status(), 215);
    EXPECT_EQ(e.message(), "Tapir: arithmetic overflow (error 215)");
  }
}

TEST(KeyIntervalTest, TicksBecomeSeconds) {
  struct Case {
    std::int32_t ticks;
    long double seconds;
    double tolerance;  // 0: the quotient narrows to exactly this value
  };
  const Case kCases[] = {
      {0, 0.0L, 0},
      {91, 5.0L, 0},
      {-91, -5.0L, 0},
      {182, 10.0L, 0},
      {1, 0.05494505L, 0.5e-8},
      {3, 0.16483516L, 0.5e-8},
      {-1, -0.05494505L, 0.5e-8},
      {1573040, 86430.769230769L, 1e-7},  // a whole day of ticks
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ticks);
    const Real6 r = KeyInterval(c.ticks);
    if (c.tolerance == 0) {
      EXPECT_EQ(r.ToExtended(), c.seconds);
    } else {
      EXPECT_NEAR(static_cast<double>(r.ToExtended()), static_cast<double>(c.seconds), c.tolerance);
    }
  }
}

}  // namespace
}  // namespace tapir::stats
