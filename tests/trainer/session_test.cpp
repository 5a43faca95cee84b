/*
 * Checks how typed lines become the closing sentence of a session. Line builds a line's result
 * from its waits, Fold adds such lines to a session one after another through AddLine, and
 * SessionSummary puts the total into words. The first test skips the folding and gives
 * SessionSummary ready-made records; the last looks at the folded figures themselves.
 */
#include "trainer/session.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tapir::trainer {
namespace {

// Waits are timer ticks, and their number need not match the characters: a wrong key can have a
// wait but adds no character.
stats::LineResult Line(std::uint32_t characters, std::uint32_t errors, bool finished,
                       const std::vector<std::int32_t>& waits) {
  stats::LineResult line{.Characters = characters, .Errors = errors, .Finished = finished};
  // Goes through LineAddWait so that the line's count and sums of waits stay in step.
  for (const std::int32_t ticks : waits) stats::LineAddWait(line, ticks);
  return line;
}

SessionRecord Fold(const std::vector<stats::LineResult>& lines) {
  SessionRecord session;
  for (const stats::LineResult& line : lines) session = AddLine(session, line);
  return session;
}

TEST(SessionSummaryTest, FiguresWithTheirSingularsAndAnEmptySession) {
  struct Case {
    // Its values are, in order, lines, characters, errors, timed keys and seconds. The speed is 60
    // / (seconds / timed keys), so the characters do not enter into it: the last case shows 120
    // with none typed. 2147483648 is one more than a signed 32-bit count holds.
    SessionRecord session;
    const char* summary;
  };
  const Case kCases[] = {
      {{}, "Tapir: no lines typed."},
      {{12, 960, 14, 287, stats::Extended(60)},
       "Tapir: 12 lines, 960 characters at 287 characters a minute, 14 errors."},
      // 60 / (1.5 / 7) = 280.
      {{0, 7, 0, 7, stats::Extended(3) / stats::Extended(2)},
       "Tapir: 0 lines, 7 characters at 280 characters a minute, 0 errors."},
      // No wait recorded, only waits of 0, or more waits than a mean is taken over: no speed.
      {{1, 1, 1, 0, stats::Extended()}, "Tapir: 1 line, 1 character, 1 error."},
      {{0, 2, 0, 1, stats::Extended()}, "Tapir: 0 lines, 2 characters, 0 errors."},
      {{0, 3, 0, 2147483648u, stats::Extended(1)}, "Tapir: 0 lines, 3 characters, 0 errors."},
      {{0, 0, 2, 1, stats::Extended(1) / stats::Extended(2)},
       "Tapir: 0 lines, 0 characters at 120 characters a minute, 2 errors."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.summary);
    EXPECT_EQ(SessionSummary(c.session), c.summary);
  }
}

TEST(SessionFoldTest, TheClosingLineAddsUpTheLines) {
  // The first key of a line is not timed, so 80 characters have 79 waits. At 18.2 ticks a second,
  // 2 ticks a key give 60 * 18.2 / 2 = 546.
  const std::vector<std::int32_t> k79Waits(79, 2);  // 546 characters a minute
  struct Case {
    const char* name;
    std::vector<stats::LineResult> lines;
    const char* summary;
  };
  // A line left unfinished adds its characters, errors and waits but is not counted as a line: 80
  // + 80 + 5 characters make 165 over 2 lines.
  const Case kCases[] = {
      {"nothing typed", {}, "Tapir: no lines typed."},
      {"a line left before its first key", {Line(0, 0, false, {})}, "Tapir: no lines typed."},
      {"wrong keys only",
       {Line(0, 3, false, {2, 2})},
       "Tapir: 0 lines, 0 characters at 546 characters a minute, 3 errors."},
      {"finished lines and one left",
       {Line(80, 3, true, k79Waits), Line(80, 0, true, k79Waits), Line(5, 1, false, {2, 2, 2})},
       "Tapir: 2 lines, 165 characters at 546 characters a minute, 4 errors."},
      // 10 ticks over 4 waits: 436.8, where the lines' own speeds, 1092 and 364, average 728.
      {"the speed is of every wait, not of the lines' speeds",
       {Line(2, 0, true, {1}), Line(4, 0, true, {3, 3, 3})},
       "Tapir: 2 lines, 6 characters at 437 characters a minute, 0 errors."},
      {"waits of 0 only", {Line(3, 0, true, {0, 0})}, "Tapir: 1 line, 3 characters, 0 errors."},
      {"errors past the panel's 16 bits",
       {Line(1, 70000, false, {}), Line(0, 2, false, {})},
       "Tapir: 0 lines, 1 character, 70002 errors."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SessionSummary(Fold(c.lines)), c.summary);
  }
}

// The sums are compared for equality, with no tolerance, so a different rounding on the way would
// show.
TEST(SessionFoldTest, SecondsAreTheWaitsAddedOneByOne) {
  const std::vector<std::vector<std::int32_t>> kLines = {
      {1, 7, 13}, {1000, 3}, {}, {50000, 1, 1, 17}, {2}};
  stats::Extended one_by_one;
  std::vector<stats::LineResult> lines;
  for (const auto& waits : kLines) {
    lines.push_back(Line(0, 0, true, waits));
    for (const std::int32_t ticks : waits) {
      one_by_one = one_by_one + stats::KeyInterval(ticks).ToExtended();
    }
  }
  const SessionRecord session = Fold(lines);
  // The line without waits counts too, as it is finished; the waits are 3 + 2 + 0 + 4 + 1 = 10.
  EXPECT_EQ(session.Lines, 5u);
  EXPECT_EQ(session.TimedKeys, 10u);
  EXPECT_EQ(session.Seconds, one_by_one);
}

}  // namespace
}  // namespace tapir::trainer
