/*
 * Draws the panel for made-up lines and reads the characters and attributes back from video
 * memory. Show builds a LineResult from ticks and errors, ShowLine passes it to ShowPanel at a
 * fixed position, and ExpectPanel compares three whole rows, so stray output beside the panel is
 * noticed too. The cases cover the rounding of speed and rhythm, redrawing over an older panel,
 * the console state afterwards and other label texts.
 */
#include "stats/panel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/video_memory.hpp"
#include "support/screen_text.hpp"

namespace tapir::stats {
namespace {

constexpr int kColumn = 30;
constexpr int kRow = 4;
constexpr TextAttribute kBlankAttr = 7;

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : console_(video_) {
    colors_.PanelColor = 0x1E;
    console_.SetAttribute(10);
    console_.GotoXY(17, 2);
  }

  void Show(const std::vector<std::int32_t>& ticks, std::uint32_t errors) {
    LineResult line;
    for (std::int32_t t : ticks) LineAddWait(line, t);
    line.Errors = errors;
    ShowLine(line);
  }
  void ShowLine(const LineResult& line) {
    ShowPanel(kColumn, kRow, line, texts_, colors_, console_);
  }

  std::string RowText(int row) const { return support::RowText(video_, row); }

  // Row `row` must read `text` from the panel's column on, in PanelColor, blank elsewhere; on a
  // screen drawn before, blanks keep the attribute they were written in.
  void ExpectRow(int row, const std::string& text, bool first_draw = true) const {
    SCOPED_TRACE(row);
    // The whole row is built: 29 blanks up to the panel, the text, then blanks to column 80.
    std::string expected(kColumn - 1, ' ');
    expected += text;
    expected.resize(platform::VideoMemory::kColumns, ' ');
    EXPECT_EQ(RowText(row), expected);
    for (int col = 1; col <= platform::VideoMemory::kColumns; ++col) {
      const bool inside = col >= kColumn && col < kColumn + static_cast<int>(text.size());
      if (!inside && !first_draw) continue;
      EXPECT_EQ(video_.Attr(col, row), inside ? colors_.PanelColor : kBlankAttr)
          << "column " << col;
    }
  }

  void ExpectPanel(const std::string& speed, const std::string& rhythm, const std::string& errors,
                   bool first_draw = true) const {
    // The trailing blanks are part of the panel's output and wipe what a longer text left: going
    // from 65535 errors to 0 frees four cells, and five blanks cover them.
    ExpectRow(kRow, "speed    : " + speed + " sim/min      ", first_draw);
    ExpectRow(kRow + 1, "arrhytmic: " + rhythm + "%      ", first_draw);
    ExpectRow(kRow + 2, "errors   : " + errors + "     ", first_draw);
  }

  // Must stay declared before console_, which is constructed from it; members are built in order
  // of declaration.
  platform::VideoMemory video_;
  platform::Console console_;
  langdata::LanguageTexts texts_;
  langdata::ColorSettings colors_;
};

TEST_F(PanelTest, SpeedAndRhythmFromTickIntervals) {
  struct Case {
    std::vector<std::int32_t> ticks;
    std::string speed;
    std::string rhythm;
  };
  // A mean of 1 tick gives 60 x 18.2 = 1092, so {0, 2} shows 1092 and its deviation of 1 tick
  // shows 100 percent. {4, 5, 6} has a mean of 5, or 218.4, and a deviation of 0.816, or 16.3
  // percent.
  const Case kCases[] = {
      {{1, 3}, "546", "50"},      {{2}, "546", "0"},
      {{4, 5, 6}, "218", "16"},   {{0, 2}, "1092", "100"},
      {{3, 3, 3}, "364", "0"},    {{121}, "9", "0"},
      {{0}, "---", "---"},        {{0, 0, 0}, "---", "---"},
      {{91, -91}, "---", "---"},   // a mean of zero whatever the deviation
      {{-1}, "-1092", "0"},        // a wait across midnight
      {{1, 2, -3}, "---", "---"},  // rounding leaves a mean too close to zero for 32 bits
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.ticks));
    video_ = platform::VideoMemory();
    Show(c.ticks, 0);
    ExpectPanel(c.speed, c.rhythm, "0");
  }
}

TEST_F(PanelTest, ExactHalvesRoundToEven) {
  struct Case {
    std::int32_t sum;
    std::int32_t count;
    std::int32_t sum_of_squares;
    std::string speed;
    std::string rhythm;
  };
  const Case kCases[] = {
      {24, 1, 576, "2", "0"},     // 60/24 = 2.5
      {40, 1, 1600, "2", "0"},    // 60/40 = 1.5
      {120, 1, 14400, "0", "0"},  // 60/120 = 0.5
      {-24, 1, 576, "-2", "0"},   // -2.5
      {80, 2, 3202, "2", "2"},    // mean 40, deviation 1: rhythm 2.5
      {48, 2, 1170, "2", "12"},   // mean 24, deviation 3: rhythm 12.5
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.speed + " " + c.rhythm);
    video_ = platform::VideoMemory();
    LineResult line;
    // The fields are filled in directly, in seconds, because not every case can come from whole
    // ticks: 24 s would be 436.8 ticks.
    line.Intervals.SampleCount = c.count;
    line.Intervals.Sum = Extended(c.sum);
    line.Intervals.SumOfSquares = Extended(c.sum_of_squares);
    ShowLine(line);
    ExpectPanel(c.speed, c.rhythm, "0");
  }
}

TEST_F(PanelTest, ShorterTextsLeaveNoStaleCharacters) {
  struct Step {
    std::vector<std::int32_t> ticks;
    std::uint16_t errors;
    std::string speed;
    std::string rhythm;
    std::string error_text;
  };
  const Step kSteps[] = {
      {{0, 2}, 65535, "1092", "100", "65535"}, {{2}, 40000, "546", "0", "40000"},
      {{0, 2}, 12, "1092", "100", "12"},       {{121}, 0, "9", "0", "0"},
      {{0, 2}, 65535, "1092", "100", "65535"}, {{0}, 7, "---", "---", "7"},
  };
  // The screen is not cleared between steps, so each panel lies over the one before, and
  // ExpectPanel is told to skip the attributes outside the text.
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.speed + " " + s.error_text);
    Show(s.ticks, s.errors);
    ExpectPanel(s.speed, s.rhythm, s.error_text, false);
  }
}

TEST_F(PanelTest, CursorBackAndAttributeLeftAtPanelColor) {
  struct Case {
    int column;
    int row;
  };
  // (80, 25) is the last cell of the screen; the check of row 25 at the end shows that putting the
  // cursor back there writes nothing.
  const Case kCases[] = {{17, 2}, {1, 3}, {80, 25}, {1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    console_.SetAttribute(10);
    console_.GotoXY(c.column, c.row);
    Show({1, 3}, 3);
    EXPECT_EQ(console_.CursorColumn(), c.column);
    EXPECT_EQ(console_.CursorRow(), c.row);
    EXPECT_EQ(console_.Attribute(), colors_.PanelColor);
  }
  ExpectPanel("546", "50", "3");
  EXPECT_EQ(RowText(25), std::string(80, ' '));
}

TEST_F(PanelTest, UsesTheLanguageTexts) {
  // Each figure stands one blank after its label, not in a fixed column, so labels of other
  // lengths shift it.
  texts_.SpeedLabel = "Tempo:";
  texts_.SpeedUnit = "Z/min";
  texts_.RhythmLabel = "Rhythmus:";
  texts_.ErrorsLabel = "Fehler:";
  Show({4, 5, 6}, 2);
  ExpectRow(kRow, "Tempo: 218 Z/min      ");
  ExpectRow(kRow + 1, "Rhythmus: 16%      ");
  ExpectRow(kRow + 2, "Fehler: 2     ");
}

}  // namespace
}  // namespace tapir::stats
