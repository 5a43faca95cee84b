/*
 * Records waits and errors in a LineResult and checks each reading of it. The same ticks also go
 * through KeyInterval and StatsAdd into a separate IntervalStats, which the line's own intervals
 * must equal exactly, while the speed and unevenness are checked against figures worked out
 * beforehand.
 */
#include "stats/line_result.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tapir::stats {
namespace {

TEST(LineResultTest, WaitsInTicksAndSecondsAndTheFiguresOfThem) {
  struct Case {
    std::vector<std::int32_t> ticks;
    std::uint32_t errors;
    std::int64_t total_ticks;
    std::optional<std::int32_t> speed;
    std::optional<std::int32_t> unevenness;
    std::uint16_t shown_errors;
  };
  // For {1, 3} the mean is 2 ticks, so the speed is 60 x 18.2 / 2 = 546, and a deviation of 1 tick
  // is 50 percent of it.
  const Case kCases[] = {
      {{}, 0, 0, std::nullopt, std::nullopt, 0},  // no wait recorded yet
      {{1, 3}, 2, 4, 546, 50, 2},
      {{0, 0}, 1, 0, std::nullopt, std::nullopt, 1},  // a mean of 0
      {{2}, 65535, 2, 546, 0, 65535},
      // The shown count is 16 bits wide; the line keeps every error.
      {{2}, 65536, 2, 546, 0, 0},
      {{2}, 65536 + 7, 2, 546, 0, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.ticks) + " " + std::to_string(c.errors));
    LineResult line;
    IntervalStats expected;
    for (const std::int32_t t : c.ticks) {
      LineAddWait(line, t);
      StatsAdd(KeyInterval(t), expected);
    }
    line.Errors = c.errors;
    EXPECT_EQ(line.Ticks, c.total_ticks);
    EXPECT_EQ(line.Intervals.SampleCount, expected.SampleCount);
    EXPECT_EQ(line.Intervals.Sum, expected.Sum);
    EXPECT_EQ(line.Intervals.SumOfSquares, expected.SumOfSquares);
    EXPECT_EQ(LineSpeed(line), c.speed);
    EXPECT_EQ(LineUnevenness(line), c.unevenness);
    EXPECT_EQ(LineErrors(line), c.shown_errors);
    EXPECT_EQ(line.Errors, c.errors);
  }
}

}  // namespace
}  // namespace tapir::stats
