// A year of heavy use in the practice history, and the report of it: makes a database of
// 300,000 lines of 80 keys (24 million keys) over 365 days, then runs `tapir --report` on it and
// prints the report's wall time and peak memory.
//
//   bench_history_year [DATABASE [TAPIR]]
//
// DATABASE (default history-year.sqlite3) is made when it does not exist yet; TAPIR defaults to
// the tapir beside this program.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/history.hpp"

namespace {

// Kept in int throughout: kLines * kKeysPerLine is 24,000,000, and the largest n * kDays below is
// about 109 million, so both still fit. Check both products before raising these counts.
constexpr int kLines = 300000;
constexpr int kKeysPerLine = 80;
constexpr int kDays = 365;
constexpr int kLinesPerSession = 100;
constexpr std::int64_t kFirstDayMs = 1766620800000;  // 2025-12-25 00:00 UTC

// The inserts in MakeDatabase name no columns, so the column order here has to match their value
// lists.
constexpr const char* kSchema = R"(
PRAGMA user_version = 1;
CREATE TABLE session (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL,
  started_offset INTEGER NOT NULL, ended_ms INTEGER, ended_offset INTEGER,
  language TEXT NOT NULL, alphabet_title TEXT NOT NULL, layout TEXT NOT NULL,
  version TEXT NOT NULL);
CREATE TABLE line (id INTEGER PRIMARY KEY, session_id INTEGER NOT NULL REFERENCES session(id),
  ended_ms INTEGER NOT NULL, ended_offset INTEGER NOT NULL, text TEXT NOT NULL,
  finished INTEGER NOT NULL, characters INTEGER NOT NULL, errors INTEGER NOT NULL,
  speed INTEGER, rhythm INTEGER, seconds REAL NOT NULL, ticks INTEGER NOT NULL,
  metronome INTEGER NOT NULL, tempo INTEGER NOT NULL, keys BLOB NOT NULL);
CREATE INDEX line_by_session ON line(session_id);
CREATE INDEX line_by_end ON line(ended_ms);
)";

// SQLITE_DONE and SQLITE_ROW count as success too, so one helper serves both sqlite3_exec and
// sqlite3_step. The message comes from the connection's latest error, so call this right after the
// call it checks.
bool Check(int status, sqlite3* db, const char* what) {
  if (status == SQLITE_OK || status == SQLITE_DONE || status == SQLITE_ROW) return true;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

// Fills a new database through two prepared inserts, inside one transaction. After the first
// failure ok stays false, which skips the remaining steps, the COMMIT included, but still reaches
// the finalizing and closing.
bool MakeDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  if (!Check(sqlite3_open(path.c_str(), &db), db, path.c_str())) return false;
  // Speed over durability: with no journal and no syncing, a crash midway can leave a damaged
  // file.
  sqlite3_exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  bool ok = Check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), db, "schema") &&
            Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* session = nullptr;
  sqlite3_stmt* line = nullptr;
  ok = ok && Check(sqlite3_prepare_v2(db, "INSERT INTO session VALUES (?, ?, 60, ?, 60, 'eng', "
                                          "'English', 'qwerty', '2.91')", -1, &session, nullptr),
                   db, "session");
  ok = ok && Check(sqlite3_prepare_v2(db, "INSERT INTO line VALUES (NULL, ?, ?, 60, ?, ?, ?, ?, ?, "
                                          "?, ?, ?, ?, ?, ?)", -1, &line, nullptr),
                   db, "line");
  // All ASCII, so each character becomes one byte of text below. The repeated spaces make a space
  // likelier than any one letter.
  const std::u32string letters = U"etaoinshrdlcumwfgypbvkjxqz      ";
  // A fixed seed, so that runs with the same standard library produce the same lines.
  std::mt19937 random(2026);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::normal_distribution<double> wait(230000, 60000);
  std::uniform_int_distribution<std::int32_t> beat(-150000, 150000);
  std::vector<tapir::platform::HistoryKey> keys;
  for (int n = 0; ok && n < kLines; ++n) {
    const int day = n * kDays / kLines;
    const int session_id = n / kLinesPerSession + 1;
    // Lines end 25 s apart from 18:00 UTC on their day. The day is widened first because 364 days
    // in milliseconds overflow an int.
    const std::int64_t ended = kFirstDayMs + std::int64_t{day} * 86400000 + 18 * 3600000 +
                               std::int64_t{n % kLinesPerSession} * 25000;
    // The session's row goes in before the lines that refer to it. It starts 25 s before its first
    // line ends.
    if (n % kLinesPerSession == 0) {
      sqlite3_bind_int(session, 1, session_id);
      sqlite3_bind_int64(session, 2, ended - 25000);
      sqlite3_bind_int64(session, 3, ended + kLinesPerSession * 25000);
      ok = Check(sqlite3_step(session), db, "session") && Check(sqlite3_reset(session), db, "reset");
    }
    const bool metronome = n % 10 == 0;
    keys.clear();
    std::string text;
    int errors = 0;
    double seconds = 0;
    std::int64_t ticks = 0;
    // Wrong keys count towards the 80, so a line with 3 errors has 77 characters of text.
    while (keys.size() < kKeysPerLine) {
      tapir::platform::HistoryKey key;
      key.Expected = letters[letter(random)];
      // A wrong key goes in ahead of the right one for the same character. The size test keeps
      // room for that right key: with 79 keys in, no wrong one is added, and the line ends at
      // exactly 80.
      if (percent(random) < 4 && keys.size() + 1 < kKeysPerLine) {
        tapir::platform::HistoryKey wrong = key;
        wrong.Typed = letters[letter(random)];
        wrong.Timed = true;
        wrong.WaitMicroseconds = 300000;
        wrong.WaitTicks = 5;
        keys.push_back(wrong);
        ++errors;
      }
      // The first key of a line has no key before it to be timed from.
      key.Timed = !keys.empty();
      // The normal distribution can give tiny or even negative waits; the floor of 40 ms also
      // keeps the cast to unsigned valid.
      key.WaitMicroseconds = static_cast<std::uint32_t>(std::max(40000.0, wait(random)));
      // Whole ticks, rounded down: 230,000 us gives 4.
      key.WaitTicks = key.WaitMicroseconds / 54925;
      if (metronome) key.BeatOffsetMicroseconds = beat(random);
      if (key.Timed) {
        seconds += key.WaitMicroseconds / 1e6;
        ticks += key.WaitTicks;
      }
      keys.push_back(key);
      text += static_cast<char>(key.Expected);
    }
    const std::vector<std::uint8_t> blob = tapir::platform::EncodeHistoryKeys(keys);
    const int characters = static_cast<int>(text.size());
    sqlite3_bind_int(line, 1, session_id);
    sqlite3_bind_int64(line, 2, ended);
    // SQLite takes its own copy, as the binding outlasts this iteration's text.
    sqlite3_bind_text(line, 3, text.c_str(), characters, SQLITE_TRANSIENT);
    sqlite3_bind_int(line, 4, 1);
    sqlite3_bind_int(line, 5, characters);
    sqlite3_bind_int(line, 6, errors);
    // Characters per minute, less the untimed first one: 80 characters with waits of 0.23 s give
    // 60 * 79 / 18.17, stored as 260.
    sqlite3_bind_int(line, 7, static_cast<int>(60 * (characters - 1) / seconds));
    sqlite3_bind_int(line, 8, 25);
    sqlite3_bind_double(line, 9, seconds);
    sqlite3_bind_int64(line, 10, ticks);
    sqlite3_bind_int(line, 11, metronome ? 1 : 0);
    sqlite3_bind_int(line, 12, metronome ? 9 : 18);
    sqlite3_bind_blob(line, 13, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    // A statement must be reset before it can be bound again for the next line.
    ok = Check(sqlite3_step(line), db, "line") && Check(sqlite3_reset(line), db, "reset");
  }
  // sqlite3_close refuses while statements remain; finalizing a null one does nothing.
  sqlite3_finalize(session);
  sqlite3_finalize(line);
  ok = ok && Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string database = argc > 1 ? argv[1] : "history-year.sqlite3";
  const std::string tapir =
      argc > 2 ? argv[2]
               : (std::filesystem::canonical("/proc/self/exe").parent_path() / "tapir").string();
  // An existing file is used as it is, so delete it after changing the constants or the schema.
  if (!std::filesystem::exists(database)) {
    std::printf("making %s: %d lines, %d keys ...\n", database.c_str(), kLines, kLines * kKeysPerLine);
    const auto start = std::chrono::steady_clock::now();
    if (!MakeDatabase(database)) return 1;
    std::printf("made in %.1f s, %.0f MB\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                static_cast<double>(std::filesystem::file_size(database)) / 1e6);
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  // The child discards the report's text, leaving only the figures on stdout. The environment
  // change stays in the child.
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    setenv("TAPIR_HISTORY", std::filesystem::absolute(database).c_str(), 1);
    execl(tapir.c_str(), tapir.c_str(), "--report", static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the child from flushing its copy of the parent's
    // stdio buffers.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child, so making the database does not count. Linux reports
  // ru_maxrss in kilobytes.
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("tapir --report: status %d, %.2f s wall, %.2f s user, %.1f MB peak memory\n",
              WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds,
              static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6,
              static_cast<double>(usage.ru_maxrss) / 1024);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
