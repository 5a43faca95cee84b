#pragma once

// The practice history's reading port in memory: sessions and lines as the test builds them,
// and lessons read back in order and narrowed as the query asks.

#include <utility>
#include <vector>

#include "platform/history_source.hpp"

namespace tapir::support {

struct MemoryLine {
  platform::StoredLine line;
  std::string text;
  std::vector<platform::HistoryKey> keys;
};

class MemoryHistory final : public platform::HistorySource {
 public:
  std::vector<platform::StoredSession> sessions;
  std::vector<platform::StoredLesson> lessons;
  std::vector<MemoryLine> lines;
  std::string failure;  // returned by Read, when set, after the records

  std::string Read(const platform::HistoryQuery& query, platform::HistoryVisitor& visitor) override {
    const auto wanted = [&](std::int64_t session_id) {
      for (const auto& s : sessions) {
        if (s.Id == session_id) return !query.Language || s.Language == *query.Language;
      }
      return false;
    };
    for (const auto& s : sessions) {
      if (!query.Language || s.Language == *query.Language) visitor.Session(s);
    }
    for (const auto& lesson : lessons) {
      if (!query.Language || lesson.Language == *query.Language) visitor.Lesson(lesson);
    }
    for (const MemoryLine& l : lines) {
      if (!wanted(l.line.SessionId)) continue;
      if (query.FirstLocalDay && platform::LocalDay(l.line.End) < *query.FirstLocalDay) continue;
      platform::StoredLine line = l.line;
      line.Text = l.text;
      visitor.Line(line, l.keys);
    }
    return failure;
  }
};

}  // namespace tapir::support
