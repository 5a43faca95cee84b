#include "stats/interval_stats.hpp"

#include <limits>

#include "platform/program_exit.hpp"

// Every operation on Extended rounds its result to the 64-bit extended significand on its own,
// before it takes part in the next step.

namespace tapir::stats {

namespace {

// The extended value nearest to 18.2 ticks a second: 91/5, rounded once.
Extended TicksPerSecond() { return Extended(91) / Extended(5); }

}  // namespace

void StatsReset(IntervalStats& stats) {
  stats.SampleCount = 0;
  stats.Sum = Extended();
  stats.SumOfSquares = Extended();
}

void StatsAdd(Real6 sample, IntervalStats& stats) {
  if (stats.SampleCount == std::numeric_limits<std::int32_t>::max()) {
    throw ProgramExit(kArithmeticOverflowStatus, "Tapir: arithmetic overflow (error 215)");
  }
  ++stats.SampleCount;
  const Extended x = sample.ToExtended();
  stats.Sum = stats.Sum + x;
  stats.SumOfSquares = stats.SumOfSquares + x * x;
}

Real6 StatsMean(const IntervalStats& stats) {
  return Real6::FromExtended(stats.Sum / Extended(stats.SampleCount));
}

Real6 StatsDeviation(const IntervalStats& stats) {
  const Extended mean_of_squares = stats.SumOfSquares / Extended(stats.SampleCount);
  const Extended mean = StatsMean(stats).ToExtended();
  const Extended difference = mean_of_squares - mean * mean;
  // Equal samples can leave the difference one unit below zero, a rounding artefact of a
  // variance that is exactly 0: that deviation is 0, never the root of a negative number.
  if (difference < Extended()) return Real6();
  return Real6::FromExtended(Sqrt(difference));
}

Real6 KeyInterval(std::int32_t tick_difference) {
  return Real6::FromExtended(Extended(tick_difference) / TicksPerSecond());
}

}  // namespace tapir::stats
