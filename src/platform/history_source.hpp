#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/history.hpp"

namespace tapir::platform {

// A recorded session as the history hands it back.
struct StoredSession {
  std::int64_t Id = 0;
  HistoryTime Start{};
  std::string Language{};
  std::string AlphabetTitle{};
  std::string Layout{};
};

// A recorded line as the history hands it back; the text is valid during the call only.
struct StoredLine {
  std::int64_t Id = 0;
  std::int64_t SessionId = 0;
  HistoryTime End{};
  std::string_view Text{};
  bool Finished = false;
  std::uint32_t Characters = 0;
  std::uint32_t Errors = 0;
  std::optional<std::int32_t> Speed{};
  std::optional<std::int32_t> Rhythm{};
  double Seconds = 0;
  std::int64_t Ticks = 0;
  bool MetronomeOn = false;
  std::int32_t MetronomeTempo = 0;
};

// A language and layout's lessons as kept: how far they have come, and each count of letters
// unlocked with the moment it was reached (oldest first, those before a start over included).
struct StoredLessonUnlock {
  std::int64_t Unlocked = 0;
  std::int64_t ReachedMs = 0;  // UTC
};
struct StoredLesson {
  std::string Language{};
  std::string Layout{};
  std::int64_t Unlocked = 0;    // letters of the plan unlocked now
  std::int32_t BeatPeriod = 0;  // the ladder's tempo now, ticks a beat; 0 when never set
  std::int32_t GoodLines = 0;   // good lines in a row at that tempo
  std::int64_t StartedMs = 0;   // when the lessons last started over; 0 when they never did
  std::vector<StoredLessonUnlock> Unlocks{};
};

// Which records a reading takes: the sessions of one language only, and the lines that ended on
// or after a local day (days since 1970-01-01, counted in each line's own local time).
struct HistoryQuery {
  std::optional<std::string> Language;
  std::optional<std::int64_t> FirstLocalDay;
};

// Receives the records of a reading: every session (of the language asked for) first, then the
// lessons of that language (none in a history older than the lessons), then the lines in the
// order they were recorded, each with its keys.
class HistoryVisitor {
 public:
  virtual ~HistoryVisitor() = default;
  virtual void Session(const StoredSession& session) = 0;
  virtual void Lesson(const StoredLesson&) {}
  virtual void Line(const StoredLine& line, std::span<const HistoryKey> keys) = 0;
};

// Where the practice history is read from: the SQLite database (platform/sqlite/
// history_reader.hpp); the tests' fake is support/memory_history_source.hpp. Streams the records one at
// a time, so that no more than one line's keys are held. Returns the empty text, or what made
// the reading fail, one line.
class HistorySource {
 public:
  virtual ~HistorySource() = default;
  virtual std::string Read(const HistoryQuery& query, HistoryVisitor& visitor) = 0;
};

// The day number of a moment in its own local time (days since 1970-01-01, negative before).
constexpr std::int64_t LocalDay(HistoryTime time) {
  const std::int64_t local = time.UnixMilliseconds + std::int64_t{time.OffsetMinutes} * 60000;
  return local >= 0 ? local / 86400000 : -((-local + 86399999) / 86400000);
}

}  // namespace tapir::platform
