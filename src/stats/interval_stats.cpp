#include "stats/interval_stats.hpp"

#include <cmath>
#include <limits>

#include "platform/program_exit.hpp"
#include "platform/time_of_day.hpp"

// Every product, quotient and square root below is stored in a named long double before it takes
// part in the next step, so each is rounded to the 64-bit extended significand on its own.

namespace tapir::stats {

void StatsReset(IntervalStats& stats) {
  stats.SampleCount = 0;
  stats.Sum = 0.0L;
  stats.SumOfSquares = 0.0L;
}

void StatsAdd(Real6 sample, IntervalStats& stats) {
  if (stats.SampleCount == std::numeric_limits<std::int32_t>::max()) {
    throw ProgramExit(kArithmeticOverflowStatus, "Tapir: arithmetic overflow (error 215)");
  }
  ++stats.SampleCount;
  const long double x = sample.ToExtended();
  stats.Sum = stats.Sum + x;
  const long double square = x * x;
  stats.SumOfSquares = stats.SumOfSquares + square;
}

Real6 StatsMean(const IntervalStats& stats) {
  const long double mean = stats.Sum / static_cast<long double>(stats.SampleCount);
  return Real6::FromExtended(mean);
}

Real6 StatsDeviation(const IntervalStats& stats) {
  const long double mean_of_squares =
      stats.SumOfSquares / static_cast<long double>(stats.SampleCount);
  const long double mean = StatsMean(stats).ToExtended();
  const long double square_of_mean = mean * mean;
  const long double difference = mean_of_squares - square_of_mean;
  // Equal samples can leave the difference one unit below zero, a rounding artefact of a
  // variance that is exactly 0: that deviation is 0, never the root of a negative number.
  if (difference < 0.0L) return Real6();
  const long double deviation = std::sqrt(difference);
  return Real6::FromExtended(deviation);
}

Real6 KeyInterval(std::int32_t tick_difference) {
  const long double ticks = tick_difference;
  const long double seconds = ticks / platform::kTicksPerSecond;
  return Real6::FromExtended(seconds);
}

}  // namespace tapir::stats
