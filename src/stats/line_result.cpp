/*
 * Feeds key waits into a line's statistics and turns them into rounded figures, speed and
 * unevenness, widening each Real6 mean or deviation back to Extended before the last division.
 */
#include "stats/line_result.hpp"

namespace tapir::stats {

void LineAddWait(LineResult& line, std::int32_t ticks) {
  StatsAdd(KeyInterval(ticks), line.Intervals);
  line.Ticks += ticks;
}

std::optional<std::int32_t> CharactersPerMinute(const Extended& mean) {
  if (mean.IsZero()) return std::nullopt;
  return (Extended(60) / mean).RoundToInt32();
}

std::optional<std::int32_t> LineSpeed(const LineResult& line) {
  // StatsMean needs at least one sample, so a line with no waits leaves here first.
  if (line.Intervals.SampleCount == 0) return std::nullopt;
  return CharactersPerMinute(StatsMean(line.Intervals).ToExtended());
}

std::optional<std::int32_t> LineUnevenness(const LineResult& line) {
  if (line.Intervals.SampleCount == 0) return std::nullopt;
  const Extended mean = StatsMean(line.Intervals).ToExtended();
  if (mean.IsZero()) return std::nullopt;
  const Extended deviation = StatsDeviation(line.Intervals).ToExtended();
  return (deviation * Extended(100) / mean).RoundToInt32();
}

}  // namespace tapir::stats
