#pragma once

#include <cstdint>
#include <optional>

#include "stats/extended.hpp"
#include "stats/interval_stats.hpp"

namespace tapir::stats {

// What one practice line came to: filled key by key while it is typed, a value of its own once
// it is done. Everything the panel shows and the session's closing line adds up is here.
struct LineResult {
  std::uint32_t Characters = 0;  // correct keystrokes
  std::uint32_t Errors = 0;      // wrong keystrokes
  IntervalStats Intervals{};     // the recorded key waits, in seconds
  std::int64_t Ticks = 0;        // the same waits in timer ticks
  bool Finished = false;         // typed to its last character
};

// Records one key wait of `ticks` timer ticks: in Ticks, and as ticks / 18.2 seconds in the
// interval statistics (a count past 2147483647 ends the program, as StatsAdd does).
void LineAddWait(LineResult& line, std::int32_t ticks);

// The line's wrong keystrokes as the panel shows them and the next line's colour is chosen by: a
// 16-bit count, which starts again from 0 past 65535.
inline std::uint16_t LineErrors(const LineResult& line) {
  return static_cast<std::uint16_t>(line.Errors);
}

// Characters a minute at a mean key wait of `mean` seconds: 60 / mean, rounded to the nearest
// integer, an exact half to the even one. Nothing for a mean of 0 or a figure beyond 32 bits.
std::optional<std::int32_t> CharactersPerMinute(const Extended& mean);

// The line's speed: CharactersPerMinute of its mean wait (StatsMean, a Real6). Nothing before
// the first recorded wait.
std::optional<std::int32_t> LineSpeed(const LineResult& line);

// The unevenness of the line's rhythm in per cent: the deviation times 100 over the mean
// (StatsDeviation and StatsMean, each a Real6), rounded as the speed is. Nothing before the first
// recorded wait, for a mean of 0 or a figure beyond 32 bits.
std::optional<std::int32_t> LineUnevenness(const LineResult& line);

}  // namespace tapir::stats
