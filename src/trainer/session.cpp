#include "trainer/session.hpp"

#include <limits>

namespace tapir::trainer {

SessionRecord AddLine(SessionRecord session, const stats::LineResult& line) {
  if (line.Finished) ++session.Lines;
  session.Characters += line.Characters;
  session.Errors += line.Errors;
  session.TimedKeys += static_cast<std::uint64_t>(line.Intervals.SampleCount);
  // The same as adding the line's waits one by one: each is a Real6 of at least one tick, a
  // multiple of 2^-44, so every sum below 2^20 seconds (twelve days of waiting) is exact.
  session.Seconds = session.Seconds + line.Intervals.Sum;
  return session;
}

std::optional<std::int32_t> SessionSpeed(const SessionRecord& session) {
  if (session.TimedKeys == 0 || session.TimedKeys > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return stats::CharactersPerMinute(session.Seconds /
                                    stats::Extended(static_cast<std::int32_t>(session.TimedKeys)));
}

std::string SessionSummary(const SessionRecord& session) {
  if (session.Characters == 0 && session.Errors == 0) return "Tapir: no lines typed.";
  const auto count = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = "Tapir: " + count(session.Lines, "line", "lines") + ", " +
                     count(session.Characters, "character", "characters");
  if (const std::optional<std::int32_t> per_minute = SessionSpeed(session)) {
    text += " at " + std::to_string(*per_minute) + " characters a minute";
  }
  return text + ", " + count(session.Errors, "error", "errors") + ".";
}

}  // namespace tapir::trainer
