/*
 * Feeds tick counts through KeyInterval into an IntervalStats and reads back the mean and
 * deviation. Seconds turns the 40-bit results into doubles for comparison with decimal figures;
 * where a result must be exact, the Real6 or Extended values are compared directly. The remaining
 * cases cover a zero sample, a reset between lines, the stop when the sample count overflows, and
 * the conversion of ticks by itself.
 */
#include "stats/interval_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/program_exit.hpp"

namespace tapir::stats {
namespace {

// The exact value of a Real6 (40 bits fit in a double).
double Seconds(Real6 r) {
  // The leading bit of the 40-bit significand stands for 2^exponent, so its last bit stands for
  // 2^(exponent - 39): 5.0 is 0xA000000000 with exponent 2.
  const double magnitude = std::ldexp(static_cast<double>(r.Significand()), r.Exponent() - 39);
  return r.Negative() ? -magnitude : magnitude;
}

IntervalStats FromTicks(const std::vector<std::int32_t>& ticks) {
  IntervalStats stats;
  StatsReset(stats);
  for (std::int32_t t : ticks) StatsAdd(KeyInterval(t), stats);
  return stats;
}

TEST(IntervalStatsTest, MeanAndDeviationOfTickIntervals) {
  struct Case {
    std::vector<std::int32_t> ticks;
    double mean;       // seconds, to the digits given
    double deviation;  // seconds, to the digits given
  };
  // Worked through for {91, -91}: 5 s and -5 s give a mean of 0 and a mean square of 25, hence the
  // deviation of 5.
  const Case kCases[] = {
      {{1, 3}, 0.10989011, 0.05494505},
      {{4, 5, 6}, 0.27472527, 0.04486245},
      {{0, 2}, 0.05494505, 0.05494505},
      {{91, -91}, 0.0, 5.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.ticks));
    const IntervalStats stats = FromTicks(c.ticks);
    EXPECT_EQ(stats.SampleCount, static_cast<std::int32_t>(c.ticks.size()));
    EXPECT_NEAR(Seconds(StatsMean(stats)), c.mean, 0.5e-8);
    EXPECT_NEAR(Seconds(StatsDeviation(stats)), c.deviation, 0.5e-8);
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
  const Extended sum = stats.Sum;
  const Extended squares = stats.SumOfSquares;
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
  // Set directly, since counting up to the limit would take over two billion calls. One more
  // sample still fits; the next must throw.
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
    double seconds;
    double tolerance;  // 0: the quotient narrows to exactly this value
  };
  const Case kCases[] = {
      {0, 0.0, 0},
      {91, 5.0, 0},
      {-91, -5.0, 0},
      {182, 10.0, 0},
      {1, 0.05494505, 0.5e-8},
      {3, 0.16483516, 0.5e-8},
      {-1, -0.05494505, 0.5e-8},
      {1573040, 86430.769230769, 1e-7},  // a whole day of ticks
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ticks);
    const Real6 r = KeyInterval(c.ticks);
    // At a whole day of seconds the last of the 40 bits is worth 2^-23, about 1.2e-7, so rounding
    // alone can be off by 6e-8, and that case needs the wider 1e-7.
    if (c.tolerance == 0) {
      EXPECT_EQ(Seconds(r), c.seconds);
    } else {
      EXPECT_NEAR(Seconds(r), c.seconds, c.tolerance);
    }
  }
}

}  // namespace
}  // namespace tapir::stats
