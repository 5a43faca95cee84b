#pragma once

#include <cstdint>

#include "stats/extended.hpp"
#include "stats/real6.hpp"

namespace tapir::stats {

// The keystroke intervals of the current line, in seconds.
struct IntervalStats {
  std::int32_t SampleCount = 0;
  Extended Sum;
  Extended SumOfSquares;
};

void StatsReset(IntervalStats& stats);
// Adds one sample; a SampleCount past 2147483647 ends the program (arithmetic overflow).
void StatsAdd(Real6 sample, IntervalStats& stats);
// Requires at least one sample since StatsReset.
Real6 StatsMean(const IntervalStats& stats);
// Population standard deviation from the Real6 mean; a variance computed below zero gives 0.
Real6 StatsDeviation(const IntervalStats& stats);

// A key wait in seconds: the signed tick difference divided by 18.2 in extended precision.
Real6 KeyInterval(std::int32_t tick_difference);

}  // namespace tapir::stats
