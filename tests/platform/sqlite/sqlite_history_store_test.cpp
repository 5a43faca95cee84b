/*
 * Records sessions and lines through the store, then checks them in two ways: by reading the rows
 * back with plain SQL, and by asking which letters were missed most. LineOf builds each line from
 * its letters and the ones missed, so a test can state its key counts exactly. A store takes lines
 * only once a session has begun, so the lines that are to count come after BeginSession.
 */
#include "platform/sqlite/sqlite_history_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sqlite/history_schema.hpp"
#include "support/temp_dir.hpp"

namespace tapir::platform {
namespace {

// A line whose keys await each letter of `text` once, those in `missed` after one wrong key.
HistoryLine LineOf(std::u32string_view text, std::u32string_view missed) {
  // For U"añb" with U"ñ" missed this gives four keys: a, a wrong # for ñ, then ñ and b. A missed
  // letter thus counts twice as awaited and once as wrong.
  HistoryLine line;
  // Text doesn't follow `text`, so the letters found weak can only come from the keys.
  line.Text = "x";
  for (char32_t letter : text) {
    if (missed.find(letter) != std::u32string_view::npos) {
      line.Keys.push_back({.Expected = letter,
                           .Typed = U'#',
                           .Timed = true,
                           .WaitTicks = 3,
                           .WaitMicroseconds = 150000,
                           .BeatOffsetMicroseconds = std::nullopt});
    }
    line.Keys.push_back({.Expected = letter,
                         .Typed = std::nullopt,
                         .Timed = true,
                         .WaitTicks = 3,
                         .WaitMicroseconds = 150000,
                         .BeatOffsetMicroseconds = -2000});
  }
  return line;
}

TEST(SqliteHistoryStoreTest, WhatIsRecordedComesBackWholeAndEverySessionIsItsOwn) {
  support::TempDir dir;
  const std::string path = dir / "history.sqlite3";
  for (const char* language : {"eng", "deu"}) {
    // Each pass has a store of its own on the same path, gone before the next one opens; the
    // second must add its session beside the first.
    SqliteHistoryStore store(path);
    ASSERT_EQ(store.Failure(), "");
    EXPECT_FALSE(store.RecordLine(LineOf(U"a", U"")));  // no session yet
    ASSERT_TRUE(store.BeginSession({.Start = {1000, -300},
                                    .Language = language,
                                    .AlphabetTitle = "Ünïcode",
                                    .Layout = "dvorak",
                                    .ProgramVersion = "2.91"}));
    HistoryLine line = LineOf(U"añb", U"ñ");
    line.End = {2000, -300};
    line.Speed = 321;
    ASSERT_TRUE(store.RecordLine(line));
    ASSERT_TRUE(store.EndSession({3000, -240}));
    EXPECT_EQ(store.LinesRecorded(), 1u);
    EXPECT_EQ(HistoryFailureLine(store), "");
  }
  SqliteDatabase db(path, SQLITE_OPEN_READONLY);
  SqliteStatement row = db.Prepare(
      "SELECT session.language, alphabet_title, layout, started_offset, session.ended_ms,"
      " session.ended_offset, line.ended_ms, speed, rhythm, keys FROM line JOIN session ON "
      "session.id = session_id"
      " ORDER BY line.id");
  for (const char* language : {"eng", "deu"}) {
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.Text(0), language);
    EXPECT_EQ(row.Text(1), "Ünïcode");
    EXPECT_EQ(row.Text(2), "dvorak");
    EXPECT_EQ(row.Integer(3), -300);
    EXPECT_EQ(row.Integer(4), 3000);
    EXPECT_EQ(row.Integer(5), -240);
    EXPECT_EQ(row.Integer(6), 2000);
    EXPECT_EQ(row.Integer(7), 321);
    // LineOf leaves the rhythm unset, and it must come back as NULL, not as 0.
    EXPECT_TRUE(row.IsNull(8));
    EXPECT_EQ(DecodeHistoryKeys(row.Blob(9)), LineOf(U"añb", U"ñ").Keys);
  }
  EXPECT_FALSE(row.Step());
}

TEST(SqliteHistoryStoreTest, TheWeakestLettersAreThoseMostOftenMissedLately) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::u32string, std::u32string>> lines;  // oldest first
    std::u32string weakest;
  };
  const std::u32string every = U"abcdefgh";
  // z is wrong in half of its keys, as much as the tied letters, yet its two keys are too few to
  // rank it, while the 20 of each tied letter are enough. In the last case all eight letters tie
  // at 10 of 20, so the code point order picks a to e.
  const Case kCases[] = {
      {"none missed", {{every, U""}}, U""},
      // Equal shares: by the code point.
      {"tied", std::vector<std::pair<std::u32string, std::u32string>>(10, {every, U"gdb"}), U"bdg"},
      // g: 10 wrong of 30 keys; d: 5 of 25; b: 1 of 21.
      {"by the share of wrong keys", {}, U"gdb"},
      {"awaited too seldom to tell", {{U"aaaaaaaaaa", U""}, {U"z", U"z"}}, U""},
      {"at most five", std::vector<std::pair<std::u32string, std::u32string>>(10, {every, every}),
       U"abcde"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    SqliteHistoryStore store(dir / "history.sqlite3");
    ASSERT_TRUE(store.BeginSession(
        {.Start = {}, .Language = "eng", .AlphabetTitle = "", .Layout = "", .ProgramVersion = ""}));
    auto lines = c.lines;
    if (lines.empty()) {
      for (int i = 0; i < 20; ++i) {
        lines.push_back({every, std::u32string(i < 10 ? U"g" : U"") + (i % 4 == 0 ? U"d" : U"") +
                                    (i == 7 ? U"b" : U"")});
      }
    }
    for (const auto& [text, missed] : lines) ASSERT_TRUE(store.RecordLine(LineOf(text, missed)));
    const std::vector<char32_t> weakest = store.WeakestLettersOf("eng");
    EXPECT_EQ(std::u32string(weakest.begin(), weakest.end()), c.weakest);
    EXPECT_TRUE(store.WeakestLettersOf("deu").empty());
  }
}

TEST(SqliteHistoryStoreTest, OnlyTheLastHundredLinesCount) {
  support::TempDir dir;
  SqliteHistoryStore store(dir / "history.sqlite3");
  ASSERT_TRUE(store.BeginSession(
      {.Start = {}, .Language = "eng", .AlphabetTitle = "", .Layout = "", .ProgramVersion = ""}));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store.RecordLine(LineOf(U"ab", U"a")));
  // These lines push the 50 that missed a out of the window of kWeakestOverLines. Were those still
  // counted, a could join the answer with its 50 wrong keys.
  for (int i = 0; i < kWeakestOverLines; ++i) ASSERT_TRUE(store.RecordLine(LineOf(U"ab", U"b")));
  EXPECT_EQ(store.WeakestLettersOf("eng"), std::vector<char32_t>{U'b'});
}

}  // namespace
}  // namespace tapir::platform
