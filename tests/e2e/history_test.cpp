// The practice history as a user has it: the settings file and TAPIR_HISTORY that turn it on,
// the database it writes, and every way the writing can fail.

#include "platform/history.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"
#include "platform/sqlite/history_schema.hpp"
#include "platform/sqlite/sqlite_database.hpp"
#include "platform/sqlite/sqlite_history_store.hpp"
#include "platform/utf8.hpp"

namespace tapir::e2e {
namespace {

namespace fs = std::filesystem;

// The environment of a run whose HOME is `home`, with its XDG folders left to their defaults.
Environment HomeEnvironment(const fs::path& home, Environment extra = {}) {
  // By the XDG convention an empty variable counts as unset, so the trainer falls back to .config
  // and .local/share under this HOME, which is where the tests write the settings and look for the
  // database.
  Environment env = {"HOME=" + home.string(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME="};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

void WriteSettings(const TempDir& home, std::string_view text) {
  // create_directories accepts folders that are already there, so a test may call this again to
  // change the settings between two runs, as the drill test does.
  fs::create_directories(home.path() / ".config/tapir");
  home.Write(".config/tapir/tapir.conf", text);
}

// Every path under the folder with its size, kind and modification time.
std::string FileTree(const fs::path& folder) {
  // A directory iterator gives its entries in no fixed order. The map sorts them by path, so two
  // trees of an unchanged folder compare equal as plain strings.
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // lstat describes a symbolic link itself and not its target, so replacing a file by a link to
    // an equal one would show as well.
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    std::ostringstream line;
    // The time goes down to nanoseconds, so a file rewritten with the same bytes still differs. A
    // folder's own time changes when an entry is made or removed in it, which betrays a temporary
    // file even after it is gone.
    line << status.st_mode << ' ' << status.st_size << ' ' << status.st_mtim.tv_sec << '.'
         << status.st_mtim.tv_nsec;
    entries[entry.path().string()] = line.str();
  }
  std::string tree;
  for (const auto& [path, line] : entries) tree += path + " " + line + "\n";
  return tree;
}

// The panel's figures as the screen shows them: speed, rhythm, errors ("-" for none).
struct PanelFigures {
  // Kept as text, so that a figure the panel shows as dashes can be compared with a NULL from the
  // database, which Figure() turns into the same "-".
  std::string speed, rhythm, errors;
};

// Skips the first 29 bytes of the row, then takes the first word that is a figure. A row too short
// for that yields no words and ends at "?".
std::string PanelFigure(const PtySession& s, int row) {
  const std::string text = s.RowText(row);
  std::istringstream words(text.size() > 29 ? text.substr(29) : std::string());
  for (std::string word; words >> word;) {
    if (word.starts_with("---")) return "-";
    // A figure is digits alone or digits with a percent sign: "47%" has its first other character
    // at 2, the rest is "%", and "47" is returned. A word that starts with anything but a digit
    // gives 0 here and is passed over, as is one like "4x".
    const std::size_t digits = word.find_first_not_of("0123456789");
    if (digits != 0 && (digits == std::string::npos || word.substr(digits) == "%")) {
      return word.substr(0, digits);
    }
  }
  // No value from Figure() or from a count can equal this, so a panel that could not be read fails
  // the comparison instead of passing as "no figure yet".
  return "?";
}

PanelFigures Panel(const PtySession& s) {
  return {PanelFigure(s, 4), PanelFigure(s, 5), PanelFigure(s, 6)};
}

std::string Figure(const platform::SqliteStatement& row, int column) {
  return row.IsNull(column) ? "-" : std::to_string(row.Integer(column));
}

int Mode(const fs::path& path) {
  struct stat status {};
  // If stat fails, the failure is recorded and the zeroed structure makes the function return 0,
  // which matches neither mode the tests expect.
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  // The mask drops the file type and keeps the permissions together with the set-id and sticky
  // bits, so a stray special bit would fail the test too.
  return static_cast<int>(status.st_mode & 07777);
}

// A line as the test typed it, and what the panel showed at its end.
struct TypedLine {
  // Filled in by TypeSession(), since the trainer composes the line. A test sets `wrong` and
  // `typed` beforehand and reads `text` and `panel` afterwards.
  std::string text;
  std::vector<char> wrong;  // the wrong keys, typed while the fourth character is awaited
  int typed = kLineLength;  // characters typed; fewer: left by Esc
  PanelFigures panel;
};

// Types the lines, the last one left by Esc, and leaves through the farewell screen.
void TypeSession(PtySession& s, std::vector<TypedLine>& lines) {
  // Handed to WaitForLine() so that the line just finished, which may still be on the screen, is
  // not taken for the next one. It is empty for the first line.
  std::string previous;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TypedLine& line = lines[i];
    line.text = WaitForLine(s, "asd", previous);
    ASSERT_FALSE(line.text.empty());
    // Positions count from 1 and include both ends. After characters 1 to 3 the trainer awaits the
    // fourth, the place where the wrong keys are recorded. These three are typed for every line,
    // so `typed` must not be less than 3.
    ASSERT_TRUE(TypeLine(s, line.text, 1, 3));
    for (std::size_t w = 0; w < line.wrong.size(); ++w) {
      s.Send(std::string(1, line.wrong[w]));
      // Waiting for the count to reach 1, then 2 and so on makes sure that one wrong key has been
      // handled before the next is sent.
      const std::string errors = std::to_string(w + 1);
      ASSERT_TRUE(s.WaitFor("the error count", [&] { return Panel(s).errors == errors; }));
    }
    ASSERT_TRUE(TypeLine(s, line.text, 4, line.typed));
    // Read before Enter brings the next line, so that the figures belong to this one and can be
    // compared with its row in the database.
    line.panel = Panel(s);
    previous = line.text;
    // The last line gets no Enter. It is ended by Esc whether it was typed to its end or not.
    if (i + 1 < lines.size()) s.Send("\r");
  }
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitFor("the farewell screen", [&] { return s.RowText(1) == kTitle; }));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(HistorySettingsEndToEnd, AFaultyFileOrVariableStopsTheRunBeforeTheTerminalAsAUsageError) {
  struct Case {
    const char* settings;  // nullptr: no file
    const char* variable;
    std::string error;  // behind "Tapir: "
  };
  // The path is relative to the home folder, whose name is not known until the loop makes it. The
  // line number and the message are appended to the colon.
  const std::string file = ".config/tapir/tapir.conf:";
  const Case kCases[] = {
      {"# mine\nhistory = on\nhistroy = off\n", "", file + "3: unknown setting 'histroy'"},
      {"history = maybe\n", "", file + "1: history: 'maybe' is neither on nor off"},
      {"history\n", "on", file + "1: expected 'key = value'"},
      {nullptr, "history.db",
       "TAPIR_HISTORY: 'history.db' is neither on, off nor a path from / or ~/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    // One folder serves as home and as working directory. The language files are in place, so a
    // missing alphabet cannot be what stops the run.
    TempDir home;
    WriteLanguage(home);
    if (c.settings != nullptr) WriteSettings(home, c.settings);
    const PipedResult r = RunPiped(TrainerBinary(), {}, home.path(),
                                   BaseEnvironment(HomeEnvironment(
                                       home.path(), {std::string("TAPIR_HISTORY=") + c.variable})));
    EXPECT_EQ(r.status, 2);
    // Nothing may reach standard output, not even a sequence that prepares the terminal.
    EXPECT_EQ(r.out, "");
    // The path operator merely puts a slash between the folder and the text, so the file's full
    // path and the message behind it come out as one string. The error of the variable names no
    // file and is taken as it is.
    const std::string error =
        c.settings != nullptr ? "Tapir: " + (home.path() / c.error).string() : "Tapir: " + c.error;
    EXPECT_EQ(r.err, error + "\n");
    // Answers that need no settings still come.
    EXPECT_EQ(RunPiped(TrainerBinary(), {"--version"}, home.path(),
                       BaseEnvironment(HomeEnvironment(home.path())))
                  .status,
              0);
  }
}

TEST(HistoryEndToEnd, WithTheHistoryOnEveryLineIsRecordedWithItsKeysAndThePanelsFigures) {
  // Settings and database live in `home`, the language files in `dir`, so nothing found in one can
  // come from the other.
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  WriteSettings(home, "# keep my progress\nhistory = on\n");
  // Two hours east of UTC, so that the offset is seen.
  auto s = StartTrainer(dir, {}, HomeEnvironment(home.path(), {"TZ=UTC-2"}));
  // Three kinds of line: the first whole with two wrong keys, the second whole and faultless, the
  // third left by Esc after 10 characters.
  std::vector<TypedLine> lines(3);
  lines[0].wrong = {'x', 'q'};
  lines[2].typed = 10;
  TypeSession(*s, lines);
  // A failed ASSERT inside TypeSession() returns from that function alone. Without this check the
  // test would go on to compare rows with lines that have no text or panel figures.
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(s->Transcript().find("practice history"), std::string::npos) << s->Transcript();

  const fs::path folder = home.path() / ".local/share/tapir";
  // The folder and the file must be closed to everyone but their owner, whatever the umask of the
  // account that runs the test.
  EXPECT_EQ(Mode(home.path() / ".local/share/tapir"), 0700);
  EXPECT_EQ(Mode(folder / "history.sqlite3"), 0600);
  platform::SqliteDatabase db((folder / "history.sqlite3").string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.QueryInteger("SELECT count(*) FROM session"), 1);
  // The difference is taken in SQL, where it is NULL for a session whose end was not recorded.
  // Such a session must not pass the check for a positive length below.
  platform::SqliteStatement session = db.Prepare(
      "SELECT language, alphabet_title, layout, version, started_offset, ended_offset,"
      " ended_ms - started_ms FROM session");
  ASSERT_TRUE(session.Step());
  EXPECT_EQ(session.Text(0), "eng");
  EXPECT_EQ(session.Text(1), "Test letters");
  EXPECT_EQ(session.Text(2), "language");
  EXPECT_EQ(session.Text(3), "2.91");
  // The offset is in minutes. In a POSIX TZ value the sign runs against the usual one: UTC-2 is
  // two hours ahead of UTC, so 120.
  EXPECT_EQ(session.Integer(4), 120);
  EXPECT_EQ(session.Integer(5), 120);
  EXPECT_GT(session.Integer(6), 0);

  platform::SqliteStatement line = db.Prepare(
      "SELECT text, finished, characters, errors, speed, rhythm, seconds, ticks, metronome,"
      " tempo, keys, ended_offset FROM line ORDER BY id");
  // The rows come in the order of their ids and are matched one by one with the lines in the order
  // they were typed.
  for (const TypedLine& typed : lines) {
    SCOPED_TRACE(typed.text);
    ASSERT_TRUE(line.Step());
    EXPECT_EQ(line.Text(0), typed.text);
    // A line left by Esc is recorded too, but as unfinished: the third line has finished 0 and 10
    // characters.
    EXPECT_EQ(line.Integer(1), typed.typed == kLineLength ? 1 : 0);
    EXPECT_EQ(line.Integer(2), typed.typed);
    EXPECT_EQ(line.Integer(3), static_cast<std::int64_t>(typed.wrong.size()));
    EXPECT_EQ(Figure(line, 4), typed.panel.speed);
    EXPECT_EQ(Figure(line, 5), typed.panel.rhythm);
    EXPECT_EQ(std::to_string(line.Integer(3)), typed.panel.errors);
    // The timer ticks 18.2 times a second, so 91 ticks are 5 seconds. The seconds are derived from
    // the ticks and not measured apart, hence the tiny tolerance.
    EXPECT_NEAR(line.Real(6), static_cast<double>(line.Integer(7)) / 18.2, 1e-9);
    EXPECT_EQ(line.Integer(8), 0);
    // The tempo is recorded even though the metronome is off.
    EXPECT_EQ(line.Integer(9), 18);
    EXPECT_EQ(line.Integer(11), 120);
    const auto keys = platform::DecodeHistoryKeys(line.Blob(10));
    ASSERT_TRUE(keys.has_value());
    // Three characters, the wrong keys while the fourth is awaited, then the rest.
    struct Key {
      char32_t expected;
      // Empty when the right key was pressed; otherwise the wrong key that came instead of the
      // expected one.
      std::optional<char32_t> typed;
      bool timed;
    };
    std::vector<Key> expected;
    const auto letter = [&](int i) { return static_cast<char32_t>(typed.text[i]); };
    // For the first line this builds 82 entries: three right keys, x and q both recorded against
    // the fourth letter, then the fourth letter itself and the other 76. The third line, without
    // wrong keys, has 10.
    for (int i = 0; i < typed.typed; ++i) {
      if (i == 3) {
        for (char wrong : typed.wrong) expected.push_back({letter(3), wrong, true});
      }
      // The first key of a line starts the clock and has no wait before it, so it is not timed.
      expected.push_back({letter(i), std::nullopt, i != 0});
    }
    // An assertion and not an expectation, because the loop below indexes `expected` by the
    // positions in `keys`.
    ASSERT_EQ(keys->size(), expected.size());
    std::int64_t ticks = 0;
    std::int64_t microseconds = 0;
    for (std::size_t i = 0; i < keys->size(); ++i) {
      const platform::HistoryKey& key = (*keys)[i];
      EXPECT_EQ(key.Expected, expected[i].expected) << i;
      EXPECT_EQ(key.Typed, expected[i].typed) << i;
      EXPECT_EQ(key.Timed, expected[i].timed) << i;
      // With the metronome off there is no beat to measure the key against.
      EXPECT_EQ(key.BeatOffsetMicroseconds, std::nullopt) << i;
      if (key.Timed) {
        ticks += key.WaitTicks;
        microseconds += key.WaitMicroseconds;
      }
    }
    // The waits of the keys, wrong ones included, add up exactly to the ticks stored for the line.
    EXPECT_EQ(ticks, line.Integer(7));
    // The monotonic waits agree with the ticks to within a tick a key.
    EXPECT_NEAR(static_cast<double>(microseconds) / 1e6, line.Real(6),
                static_cast<double>(keys->size()) / 18.2);
  }
  EXPECT_FALSE(line.Step());
  EXPECT_EQ(
      db.QueryInteger("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
      1);
}

TEST(HistoryEndToEnd, WithTheHistoryOffNothingIsWrittenAndSqliteIsNotLoaded) {
  struct Case {
    const char* settings;  // nullptr: no file
    const char* variable;
  };
  // No file at all, the history turned off in the file, and a variable that overrules a file that
  // turns it on.
  const Case kCases[] = {
      {nullptr, ""},
      {"history = off\n", ""},
      {"history = on\n", "off"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.settings != nullptr ? c.settings : "no settings");
    TempDir home;
    TempDir dir;
    WriteLanguage(dir);
    if (c.settings != nullptr) WriteSettings(home, c.settings);
    // Taken after the settings are written and before the trainer starts, so any difference at the
    // end is the trainer's doing.
    const std::string before = FileTree(home.path());
    auto s = StartTrainer(
        dir, {}, HomeEnvironment(home.path(), {std::string("TAPIR_HISTORY=") + c.variable}));
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(TypeLine(*s, line, 1, 20));
    // Asked while the program still runs, and after 20 characters, so that a library loaded late,
    // at the first key, would be seen too.
    EXPECT_FALSE(HasLibrary(s->ProgramPid(), "libsqlite3"));
    s->Send("\x1b");
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(FileTree(home.path()), before);
  }
  // With it on, SQLite is there.
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  // The counterpart of the check above: if HasLibrary() did not recognise the library under this
  // name, the cases with the history off would pass without proving anything.
  auto s = StartTrainer(dir, {}, HomeEnvironment(home.path(), {"TAPIR_HISTORY=on"}));
  ASSERT_FALSE(WaitForLine(*s).empty());
  EXPECT_TRUE(HasLibrary(s->ProgramPid(), "libsqlite3"));
}

// The launcher that takes from root the power to write what its modes forbid, so that a
// read-only file or folder is one for the trainer too; none for another user.
std::vector<std::string> WithoutRootsOverride() {
  if (::geteuid() != 0) return {};
  // A program started by root regains the capabilities found in the inheritable or the bounding
  // set, so both must lose them. Root then falls under the owner's bits of its files like any
  // other user.
  return {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
          "--bounding-set=-dac_override,-dac_read_search"};
}

// A history database of this program's schema holding one session of `lines` lines, left in
// rollback mode with no WAL file beside it.
void WriteHistory(const std::string& path, int lines) {
  platform::OpenedHistory opened = platform::OpenHistoryForWriting(path, 1000);
  ASSERT_EQ(opened.Error, "");
  platform::SqliteDatabase& db = *opened.Database;
  // All rows go in with one transaction, which spares a commit for each of the 300 lines.
  db.Execute("BEGIN IMMEDIATE");
  db.Execute(
      "INSERT INTO session VALUES (1, 0, 0, 1, 0, 'eng', 'Test letters', 'language', '2.91')");
  platform::SqliteStatement insert = db.Prepare(
      "INSERT INTO line (session_id, ended_ms, ended_offset, text, finished, characters, errors,"
      " speed, rhythm, seconds, ticks, metronome, tempo, keys)"
      " VALUES (1, ?, 0, ?, 1, 80, 0, 100, 50, 48.0, 874, 0, 18, ?)");
  // These bytes give the file its bulk: 300 lines of 80 + 400 bytes are more than 140 KB, enough
  // pages for a cut or an overwrite in the middle to hit the table's own data.
  const std::vector<std::uint8_t> keys(400, 7);
  for (int i = 0; i < lines; ++i) {
    insert.Bind(1, std::int64_t{i}).Bind(2, std::string(80, 'a')).Bind(3, keys).Run();
  }
  db.Execute("COMMIT");
  // The journal mode cannot be changed inside a transaction, so this follows the COMMIT. Leaving
  // write-ahead mode moves everything into the one file, whose bytes the caller then reads and
  // copies as the complete database.
  db.Execute("PRAGMA journal_mode = DELETE");
}

// Each way a history cannot be kept, the locked one (which waits out the busy timeout) alone or
// all the others.
void ExpectEachFailureToldAndTheFileLeftAlone(bool locked) {
  TempDir fixtures;
  WriteHistory(fixtures / "whole.sqlite3", 300);
  const std::string whole = fixtures.Read("whole.sqlite3");
  {
    // The block closes the database before its file is read as bytes.
    platform::SqliteDatabase db(fixtures / "newer.sqlite3",
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The version is one above the highest this program knows, computed from the constant so that
    // the case stays valid when the schema moves on.
    const std::string newer_version =
        "CREATE TABLE session (id); PRAGMA user_version = " +
        std::to_string(platform::kHistorySchemaVersion + 1);
    db.Execute(newer_version.c_str());
  }
  const std::string newer = fixtures.Read("newer.sqlite3");
  // A page in the middle overwritten: the file opens, its b-trees do not hold together.
  std::string scribbled = whole;
  // The file's header at the start is left as it was, so the damage does not show until the pages
  // are checked.
  for (std::size_t i = whole.size() / 2; i < whole.size() / 2 + 4096; ++i) scribbled[i] = '\x5a';

  enum class Place { kFile, kFolder, kFifo, kReadOnlyFile, kReadOnlyFolder, kLocked };
  struct Case {
    const char* name;
    Place place;
    std::string bytes;                         // the file's, for kFile, kReadOnlyFile and kLocked
    std::string what;                          // the reason told
    const char* database = "history.sqlite3";  // under the folder "data"
  };
  // "{data}" stands for the case's own folder, whose name is not known yet; it is filled in after
  // the session. Two cases name a database in a deeper folder: one that would have to be made, and
  // one whose folder is in fact a file.
  const Case kCases[] = {
      {"garbage", Place::kFile, std::string(3000, '#'), "file is not a database"},
      {"truncated", Place::kFile, whole.substr(0, whole.size() / 3),
       "database disk image is malformed"},
      {"scribbled", Place::kFile, scribbled, "fails the integrity check"},
      {"newer", Place::kFile, newer,
       "made by a newer version of Tapir (schema " +
           std::to_string(platform::kHistorySchemaVersion + 1) + "; this one knows " +
           std::to_string(platform::kHistorySchemaVersion) + "), left untouched"},
      {"directory", Place::kFolder, "", "not a regular file"},
      {"fifo", Place::kFifo, "", "not a regular file"},
      {"read-only file", Place::kReadOnlyFile, whole, "cannot be written: Permission denied"},
      {"read-only folder", Place::kReadOnlyFolder, "", "cannot be made: Permission denied"},
      {"missing folder in a read-only one", Place::kReadOnlyFolder, "",
       "cannot make {data}/new: Permission denied", "new/history.sqlite3"},
      {"file for a folder", Place::kFile, "x", "Not a directory",
       "history.sqlite3/history.sqlite3"},
      {"locked", Place::kLocked, whole, "database is locked"},
  };
  for (const Case& c : kCases) {
    // Passes over the locked case in a run without `locked`, and every other case in a run with
    // it.
    if ((c.place == Place::kLocked) != locked) continue;
    SCOPED_TRACE(c.name);
    TempDir home;
    TempDir dir;
    WriteLanguage(dir);
    const fs::path data = home.path() / "data";
    fs::create_directory(data);
    const fs::path file = data / "history.sqlite3";
    // Declared outside the switch so that the lock lasts through the whole session of the trainer.
    std::unique_ptr<platform::SqliteDatabase> holder;
    switch (c.place) {
      case Place::kFile:
      case Place::kReadOnlyFile:
        home.Write("data/history.sqlite3", c.bytes);
        if (c.place == Place::kReadOnlyFile) fs::permissions(file, fs::perms::owner_read);
        break;
      case Place::kFolder:
        fs::create_directory(file);
        break;
      case Place::kFifo:
        // Opening a FIFO for reading can block until a writer comes, so a program that did not
        // look at the kind of file first could hang here.
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
      case Place::kReadOnlyFolder:
        // The folder can still be listed and entered, but no file or folder can be made in it.
        fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
        break;
      case Place::kLocked:
        home.Write("data/history.sqlite3", c.bytes);
        holder = std::make_unique<platform::SqliteDatabase>(file.string(), SQLITE_OPEN_READWRITE);
        // The copy is in rollback mode, where an exclusive transaction shuts out readers as well
        // as writers. In write-ahead mode readers would still get through. Nothing is written, so
        // the bytes stay the same.
        holder->Execute("BEGIN EXCLUSIVE");
        break;
    }
    const fs::path database = data / c.database;
    auto s =
        StartTrainer(dir, {}, HomeEnvironment(home.path(), {"TAPIR_HISTORY=" + database.string()}),
                     80, 25, WithoutRootsOverride());
    std::vector<TypedLine> lines(2);
    lines[1].typed = 5;
    // TypeSession() also expects exit status 0 and panel updates as usual: a history that cannot
    // be kept must not disturb the practice.
    TypeSession(*s, lines);
    std::string what = c.what;
    if (const std::size_t at = what.find("{data}"); at != std::string::npos) {
      what.replace(at, 6, data.string());
    }
    const std::string told = "Tapir: practice history " + database.string() + ": " + what;
    const std::string& transcript = s->Transcript();
    const std::size_t at = transcript.find(told);
    ASSERT_NE(at, std::string::npos) << told << "\n" << transcript.substr(transcript.size() / 2);
    // Searched from the reason onwards, so the two must stand in this order in the message.
    EXPECT_NE(transcript.find("; this session was not kept.", at), std::string::npos);
    // After the session's own closing line.
    EXPECT_LT(transcript.find("Tapir: 1 line,"), at);
    holder.reset();
    // Without write permission on the folder nothing in it could be deleted afterwards.
    fs::permissions(data, fs::perms::owner_all);
    // Cases without bytes have no file to compare. Comparing inside EXPECT_TRUE keeps a failure
    // from printing two binary files.
    if (!c.bytes.empty()) {
      EXPECT_TRUE(home.Read("data/history.sqlite3") == c.bytes) << "the file was changed";
    }
    if (c.place == Place::kFolder) {
      EXPECT_TRUE(fs::is_empty(file));
    }
  }
}

TEST(HistoryEndToEnd, AHistoryThatCannotBeKeptIsToldAfterTheFarewellAndTheFileIsLeftAlone) {
  ExpectEachFailureToldAndTheFileLeftAlone(false);
}

TEST(HistoryEndToEnd, AHistoryLockedPastTheTimeoutIsToldAndLeftAlone) {
  ExpectEachFailureToldAndTheFileLeftAlone(true);
}

TEST(HistoryEndToEnd, AFullDiskKeepsTheLinesWrittenBeforeItAndTellsSo) {
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  const fs::path database = home.path() / "history.sqlite3";
  SessionOptions options;
  options.dir = dir.path();
  options.env = HomeEnvironment(home.path(), {"TAPIR_HISTORY=" + database.string()});
  // Room for the schema and a line or two in the write-ahead log, not for five.
  options.file_size_limit = 64 * 1024;
  PtySession s(TrainerBinary(), std::move(options));
  std::vector<TypedLine> lines(5);
  TypeSession(s, lines);
  // The practice itself must have gone through all five lines and the farewell, although the
  // history stopped on the way.
  ASSERT_FALSE(HasFatalFailure());
  const std::string& transcript = s.Transcript();
  const std::string told =
      "Tapir: practice history " + database.string() + ": a line could not be written: ";
  const std::size_t at = transcript.find(told);
  ASSERT_NE(at, std::string::npos) << transcript.substr(transcript.size() / 2);
  const std::size_t part = transcript.find("; this session was kept only in part (", at);
  ASSERT_NE(part, std::string::npos) << transcript.substr(at);
  // 38 is the length of the phrase searched for above, so this starts right behind its
  // parenthesis; stoi stops at the first character that is not a digit.
  const int kept = std::stoi(transcript.substr(part + 38));
  EXPECT_GE(kept, 1);
  EXPECT_LT(kept, 5);
  // Opened for writing because the trainer may have left a write-ahead log that SQLite has to work
  // into the database first.
  platform::SqliteDatabase db(database.string(), SQLITE_OPEN_READWRITE);
  EXPECT_EQ(
      db.QueryInteger("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
      1);
  // The rows must be exactly the first `kept` lines in their order: none missing in between, none
  // beyond the number told to the user.
  platform::SqliteStatement texts = db.Prepare("SELECT text FROM line ORDER BY id");
  for (int i = 0; i < kept; ++i) {
    ASSERT_TRUE(texts.Step());
    EXPECT_EQ(texts.Text(0), lines[static_cast<std::size_t>(i)].text);
  }
  EXPECT_FALSE(texts.Step());
}

// Types the rest of the line from `from`, waiting for its echo, then Enter and the next line.
std::string FinishLine(PtySession& s, const std::string& line, int from) {
  // An empty string tells the caller of a failure. Otherwise the result is the next line, whose
  // appearance shows that the trainer has taken the Enter and gone on.
  if (!TypeLine(s, line, from, kLineLength)) return {};
  s.Send("\r");
  return WaitForLine(s, "asd", line);
}

TEST(HistoryEndToEnd, KilledAtRandomMomentsTheDatabaseStaysWholeAndKeepsEveryFinishedLine) {
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  const fs::path database = home.path() / "history.sqlite3";
  std::mt19937 random(std::random_device{}());
  std::vector<std::string> finished;  // lines whose end the screen showed
  int sessions = 0;
  // All rounds use the same database, so each later start must also cope with what the kill before
  // it left behind.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    auto s =
        StartTrainer(dir, {}, HomeEnvironment(home.path(), {"TAPIR_HISTORY=" + database.string()}));
    std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    ++sessions;
    for (int whole = std::uniform_int_distribution<int>(0, 1)(random); whole > 0; --whole) {
      const std::string next = FinishLine(*s, line, 1);
      ASSERT_FALSE(next.empty());
      // Counted after the next line has appeared, since from then on the trainer has promised that
      // this one is stored.
      finished.push_back(line);
      line = next;
    }
    // The rest of a line sent at once, and the kill at some moment around its end, when its
    // transaction may be under way.
    const int from = std::uniform_int_distribution<int>(60, kLineLength)(random);
    // The echo is awaited up to the character before `from`; what follows goes out in one piece,
    // 21 characters for 60 and a single one for 80. No Enter is sent.
    ASSERT_TRUE(TypeLine(*s, line, 1, from - 1));
    s->Send(line.substr(static_cast<std::size_t>(from - 1)));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    s->Signal(SIGKILL);
    // A program ended by a signal is reported as the negative signal number.
    EXPECT_EQ(s->WaitExit(), -SIGKILL);
  }
  platform::SqliteDatabase db(database.string(), SQLITE_OPEN_READWRITE);
  EXPECT_EQ(
      db.QueryInteger("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
      1);
  // A killed session has no chance to record its end, but its row must be there from the start:
  // with 8 rounds that makes 8 rows without an end.
  EXPECT_EQ(db.QueryInteger("SELECT count(*) FROM session WHERE ended_ms IS NULL"), sessions);
  for (const std::string& line : finished) {
    platform::SqliteStatement find =
        db.Prepare("SELECT count(*) FROM line WHERE text = ? AND finished = 1");
    // The text identifies the line, as two random lines of 80 letters practically never coincide.
    // The count of 1 rules out both a lost line and one stored twice.
    find.Bind(1, line);
    ASSERT_TRUE(find.Step());
    EXPECT_EQ(find.Integer(0), 1) << line;
  }
  // Beyond those, at most the line each kill cut into.
  const std::int64_t lines = db.QueryInteger("SELECT count(*) FROM line");
  EXPECT_GE(lines, static_cast<std::int64_t>(finished.size()));
  // The line under way at a kill may have reached its end and been stored or not, so the total may
  // exceed the finished lines by one a session.
  EXPECT_LE(lines, static_cast<std::int64_t>(finished.size()) + sessions);
  EXPECT_EQ(
      db.QueryInteger("SELECT count(*) FROM line WHERE session_id NOT IN (SELECT id FROM session)"),
      0);
}

TEST(HistoryEndToEnd, TwoSessionsAtOnceBothRecordEverything) {
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  const fs::path database = home.path() / "history.sqlite3";
  const Environment env = HomeEnvironment(home.path(), {"TAPIR_HISTORY=" + database.string()});
  auto first = StartTrainer(dir, {}, env);
  auto second = StartTrainer(dir, {}, env);
  std::string lines[2] = {WaitForLine(*first), WaitForLine(*second)};
  ASSERT_FALSE(lines[0].empty());
  ASSERT_FALSE(lines[1].empty());
  std::vector<std::string> typed[2];
  PtySession* sessions[2] = {first.get(), second.get()};
  for (int round = 0; round < 4; ++round) {
    // Both lines end together, so that their transactions meet.
    for (int i = 0; i < 2; ++i) sessions[i]->Send(lines[i] + "\r");
    // Waiting starts after both have been sent. Waiting for the first session before sending to
    // the second would keep their writes apart.
    for (int i = 0; i < 2; ++i) {
      typed[i].push_back(lines[i]);
      lines[i] = WaitForLine(*sessions[i], "asd", lines[i]);
      ASSERT_FALSE(lines[i].empty());
    }
  }
  for (PtySession* s : sessions) {
    s->Send("\x1b");
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0);
    // Neither session may have given up on a database the other had locked.
    EXPECT_EQ(s->Transcript().find("practice history"), std::string::npos)
        << s->Transcript().substr(s->Transcript().rfind("Tapir:"));
  }
  platform::SqliteDatabase db(database.string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.QueryInteger("SELECT count(*) FROM session WHERE ended_ms IS NOT NULL"), 2);
  for (const auto& session_lines : typed) {
    for (const std::string& line : session_lines) {
      platform::SqliteStatement find =
          db.Prepare("SELECT count(DISTINCT session_id) FROM line WHERE text = ? AND finished = 1");
      find.Bind(1, line);
      ASSERT_TRUE(find.Step());
      EXPECT_EQ(find.Integer(0), 1) << line;
    }
  }
  EXPECT_EQ(db.QueryInteger("SELECT count(*) FROM line"), 8);
  EXPECT_EQ(db.QueryInteger("SELECT count(DISTINCT session_id) FROM line"), 2);
}

TEST(HistoryEndToEnd, DrillWeakestComposesTheFirstLineFromTheHistorysWeakestLetter) {
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  const fs::path database = home.path() / "history.sqlite3";
  {
    // Twenty lines in which every d was missed once, nothing else.
    platform::SqliteHistoryStore store(database.string());
    ASSERT_TRUE(store.BeginSession(
        {.Start = {}, .Language = "eng", .AlphabetTitle = "", .Layout = "", .ProgramVersion = ""}));
    platform::HistoryLine line;
    for (char32_t letter : std::u32string(U"asdasdasd")) {
      platform::HistoryKey key;
      key.Expected = letter;
      // A missed d takes two entries, the wrong f and then the d itself, so a line has 12 entries
      // for its 9 letters. Over the 20 lines d is awaited 120 times and missed 60 times, while a
      // and s are never missed.
      if (letter == U'd') {
        key.Typed = U'f';
        line.Keys.push_back(key);
        key.Typed.reset();
      }
      line.Keys.push_back(key);
    }
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(store.RecordLine(line));
  }
  // The share of d in the first line: about a third of a line from three letters drawn alike,
  // about eight tenths with d weighted as a letter just missed.
  for (const bool drill : {false, true}) {
    SCOPED_TRACE(drill ? "drill-weakest = on" : "drill-weakest = off");
    // The run with the drill off comes first and types no letter, so it adds no misses and the
    // second run draws on the same record of errors.
    WriteSettings(home, drill ? "history = on\ndrill-weakest = on\n" : "history = on\n");
    auto s =
        StartTrainer(dir, {}, HomeEnvironment(home.path(), {"TAPIR_HISTORY=" + database.string()}));
    const std::string line = WaitForLine(*s);
    ASSERT_FALSE(line.empty());
    const auto ds = std::count(line.begin(), line.end(), 'd');
    // 44 of 80 lies about midway between the two expectations, a third (27) and eight tenths (64),
    // so chance variation in one line hardly reaches it from either side.
    if (drill) {
      EXPECT_GT(ds, 44) << line;
    } else {
      EXPECT_LT(ds, 44) << line;
    }
    s->Send("\x1b");
    ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
    s->Send("x");
    EXPECT_EQ(s->WaitExit(), 0);
  }
}

TEST(HistoryEndToEnd, F4SwitchesTheKeyboardToAHeatMapOfTheErrorsAndBack) {
  TempDir home;
  TempDir dir;
  WriteLanguage(dir);
  const fs::path database = home.path() / "history.sqlite3";
  {
    // Of 30 keys awaiting a, 1 was wrong (3 %); s never (0 %); d one in two (50 %).
    platform::SqliteHistoryStore store(database.string());
    ASSERT_TRUE(store.BeginSession(
        {.Start = {}, .Language = "eng", .AlphabetTitle = "", .Layout = "", .ProgramVersion = ""}));
    platform::HistoryLine line;
    platform::HistoryKey key;
    // 29 right keys each for a and s; the wrong q below is the thirtieth for a, which gives 1 in
    // 30.
    for (int i = 0; i < 29; ++i) {
      key.Expected = U'a';
      line.Keys.push_back(key);
      key.Expected = U's';
      line.Keys.push_back(key);
    }
    key.Expected = U'a';
    key.Typed = U'q';
    line.Keys.push_back(key);
    // `Typed` still holds the q from the entry before, so this d is a wrong key too. The reset
    // below makes the second d a right one: one miss in two.
    key.Expected = U'd';
    line.Keys.push_back(key);
    key.Typed.reset();
    line.Keys.push_back(key);
    ASSERT_TRUE(store.RecordLine(line));
  }
  auto s =
      StartTrainer(dir, {}, HomeEnvironment(home.path(), {"TAPIR_HISTORY=" + database.string()}));
  ASSERT_FALSE(WaitForLine(*s).empty());
  // Rows 8 to 19: the keyboard picture and the row under it.
  const auto keyboard_rows = [&] {
    // The cells run row by row, 80 to a row. Row 8 begins at 7 * 80 and the range ends before 19 *
    // 80, the first cell of row 20, which makes 12 rows.
    const std::vector<Cell> cells = s->Snapshot();
    return std::vector<Cell>(cells.begin() + 7 * 80, cells.begin() + 19 * 80);
  };
  // Taken before the first F4, as the picture that must come back at the end.
  const std::vector<Cell> fingers = keyboard_rows();
  s->Send(kF4);
  ASSERT_TRUE(s->WaitFor("the legend",
                         [&] { return s->RowText(19).find("Wrong keys:") != std::string::npos; }));
  EXPECT_EQ(s->RowText(19), "          Wrong keys:   <2%   <5%   <10%   10%+   none   F4: fingers");
  // Home row (row 13): a at columns 18-20, s at 22-24, d at 26-28; q on row 11 at 17-19.
  ExpectColors(*s, 13, 18, 20, 15, 6);  // brown: under 5 %
  ExpectColors(*s, 13, 22, 24, 15, 2);  // green: under 2 %
  ExpectColors(*s, 13, 26, 28, 15, 4);  // red: 10 % and more
  // The misses are charged to the letter that was awaited, not to the key that was hit: q was
  // pressed wrongly twice and still has no share of its own.
  ExpectColors(*s, 11, 17, 19, 0, 7);   // no key yet
  // A wrong key in this session counts too: s, missed once in 59 keys, is under 2 % still; the
  // keyboard, shown, keeps the heat map.
  const std::string line = s->RowText(1);
  // Picks a letter that cannot be the awaited one: s when the line begins with a, otherwise a.
  s->Send(std::string(1, line[0] == 'a' ? 's' : 'a'));
  ASSERT_TRUE(s->WaitFor("the wrong key", [&] { return s->RowText(2).size() == 1; }));
  EXPECT_NE(s->RowText(19).find("Wrong keys:"), std::string::npos);
  // F2 hides picture and legend; F2 shows the heat map again; F4 brings back the fingers.
  s->Send(kF2);
  // Both rows are awaited, since the picture and the legend have to go together.
  ASSERT_TRUE(s->WaitFor("the keyboard hidden",
                         [&] { return s->RowText(13).empty() && s->RowText(19).empty(); }));
  s->Send(kF2);
  ASSERT_TRUE(s->WaitFor("the heat map", [&] { return !s->RowText(19).empty(); }));
  s->Send(kF4);
  ASSERT_TRUE(s->WaitFor("the fingers", [&] { return s->RowText(19).empty(); }));
  // The switch there and back, with a wrong key and a hidden keyboard in between, must leave no
  // trace in these rows.
  EXPECT_TRUE(keyboard_rows() == fingers) << s->Dump();
  s->Send("\x1b");
  ASSERT_TRUE(s->WaitFor("the farewell screen", [&] { return s->RowText(1) == kTitle; }));
  s->Send("x");
  EXPECT_EQ(s->WaitExit(), 0);
}

}  // namespace
}  // namespace tapir::e2e
