/*
 * Writes the practice history as CSV, one row for each line typed or one for each key. The history
 * source drives it: WriteCsv hands a CsvWriter to Read, which calls back with sessions and lines,
 * and each row goes to the stream at once. A session must arrive before its lines, because its
 * language and layout are looked up when a line is written.
 */
#include <cstdio>
#include <map>

#include "platform/utf8.hpp"
#include "report/calendar.hpp"
#include "report/report.hpp"

namespace tapir::report {
namespace {

// A field quoted when it holds a comma, a quote or a line break, its quotes doubled.
std::string Field(std::string_view text) {
  // A text such as say "hi" comes out as "say ""hi""", and a plain one is returned unquoted.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

std::string Utf8(char32_t c) {
  std::string text;
  platform::AppendUtf8(text, c);
  return text;
}

// "YYYY-MM-DD HH:MM:SS" in the moment's own local time.
std::string LocalTime(platform::HistoryTime time) {
  // With the offset added, plain division by days and seconds gives local time; the offset is
  // widened to 64 bits before it is multiplied.
  const std::int64_t local = time.UnixMilliseconds + std::int64_t{time.OffsetMinutes} * 60000;
  const std::int64_t day = platform::LocalDay(time);
  const std::int64_t second = (local - day * 86400000) / 1000;
  char clock[16];
  // Second 5025 of the day prints as 01:23:45.
  std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  return DateText(day) + clock;
}

// A missing value becomes an empty field, which keeps it apart from 0.
std::string Optional(const std::optional<std::int32_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

// Visitor that turns the history into rows of the chosen table. The constructor writes the header,
// whose columns must stay in step with the fields that Line writes.
class CsvWriter final : public platform::HistoryVisitor {
 public:
  CsvWriter(ExportTable table, std::ostream& out) : table_(table), out_(out) {
    if (table_ == ExportTable::kLines) {
      out_ << "line,session,ended,utc_offset_minutes,language,layout,finished,characters,errors,"
              "speed,rhythm,seconds,ticks,metronome,tempo,text\n";
    } else {
      out_ << "line,key,expected,typed,timed,wait_ticks,wait_ms,beat_offset_ms\n";
    }
  }

  void Session(const platform::StoredSession& session) override {
    // Both fields are quoted here once and joined by their comma, so one lookup fills two columns
    // of a line's row.
    sessions_[session.Id] = Field(session.Language) + ',' + Field(session.Layout);
  }

  void Line(const platform::StoredLine& line, std::span<const platform::HistoryKey> keys) override {
    if (table_ == ExportTable::kLines) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.3f", line.Seconds);
      out_ << line.Id << ',' << line.SessionId << ',' << LocalTime(line.End) << ','
           << line.End.OffsetMinutes << ',' << sessions_[line.SessionId] << ','
           << (line.Finished ? 1 : 0) << ',' << line.Characters << ',' << line.Errors << ','
           << Optional(line.Speed) << ',' << Optional(line.Rhythm) << ',' << seconds << ','
           << line.Ticks << ',' << (line.MetronomeOn ? 1 : 0) << ',' << line.MetronomeTempo << ','
           << Field(line.Text) << '\n';
      return;
    }
    // Keys are numbered from 1 anew in each line.
    std::size_t index = 0;
    for (const platform::HistoryKey& key : keys) {
      char wait[32];
      std::snprintf(wait, sizeof wait, "%.3f", key.WaitMicroseconds / 1000.0);
      std::string beat;
      if (key.BeatOffsetMicroseconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", *key.BeatOffsetMicroseconds / 1000.0);
        beat = text;
      }
      // The typed column stays empty when Typed is unset; the report counts a key as wrong where
      // it is set.
      out_ << line.Id << ',' << ++index << ',' << Field(Utf8(key.Expected)) << ','
           << (key.Typed ? Field(Utf8(*key.Typed)) : std::string()) << ',' << (key.Timed ? 1 : 0)
           << ',' << key.WaitTicks << ',' << wait << ',' << beat << '\n';
    }
  }

 private:
  ExportTable table_;
  // Held by reference, so the stream must outlive the writer.
  std::ostream& out_;
  std::map<std::int64_t, std::string> sessions_;
};

}  // namespace

std::string WriteCsv(platform::HistorySource& source, const platform::HistoryQuery& query,
                     ExportTable table, std::ostream& out) {
  // The header goes out before the read starts, so it is in the stream even when Read returns an
  // error text.
  CsvWriter writer(table, out);
  return source.Read(query, writer);
}

}  // namespace tapir::report
