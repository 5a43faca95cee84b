#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stats/extended.hpp"
#include "stats/line_result.hpp"

namespace tapir::trainer {

// What the whole session did: the fold of its lines' results, for the closing line.
struct SessionRecord {
  std::uint32_t Lines = 0;       // lines typed to their last character
  std::uint64_t Characters = 0;  // correct keystrokes
  std::uint64_t Errors = 0;      // wrong keystrokes
  std::uint64_t TimedKeys = 0;   // keystrokes whose wait was recorded (not those at position 1)
  stats::Extended Seconds;       // the sum of those waits
};

// The session with one more line, finished or not.
SessionRecord AddLine(SessionRecord session, const stats::LineResult& line);

// The session's speed, as the panel's is a line's: CharactersPerMinute of the mean recorded
// wait. Nothing when no wait was recorded, when all were 0, or when more than 2147483647 were.
std::optional<std::int32_t> SessionSpeed(const SessionRecord& session);

// The line left on the terminal after the farewell screen, e.g. "Tapir: 12 lines, 960 characters
// at 287 characters a minute, 14 errors."; the speed is left out when SessionSpeed has none.
std::string SessionSummary(const SessionRecord& session);

}  // namespace tapir::trainer
