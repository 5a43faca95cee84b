/*
 * Tests the on-screen keyboard picture and the colour scale for error rates. DrawKeyboard runs on
 * an in-memory screen both shown and hidden, with texts and colours supplied by the caller, and
 * the result is compared with a reference drawing or with the screen before the call. Distinct
 * attributes per finger let one test find the keys by colour and read their labels back. The heat
 * test feeds counts of awaited and wrong keys straight to HeatColor.
 */
#include "screen/keyboard_image.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "screen/screen_test_util.hpp"

namespace tapir::screen {
namespace {

using platform::Console;
using platform::VideoMemory;
using screen_test::FillPattern;

bool InPicture(int column, int row) {
  return column >= 10 && column <= 70 && row >= 8 && row <= 18;
}

// How the picture looks is the golden start screen's; these tests hold what it covers, where each
// finger's colour goes and where the screen texts' letters stand.
TEST(KeyboardImageTest, CoversColumns10To70OfRows8To18WholeAndPutsTheCursorBack) {
  VideoMemory video;
  FillPattern(video);
  const VideoMemory before = video;
  Console console(video);
  console.GotoXY(40, 12);
  const langdata::LanguageTexts texts;
  const langdata::ColorSettings colors;
  // The same picture drawn on an unpatterned screen serves as reference; a cell the drawing
  // skipped would differ from it, since the other screen starts with the pattern.
  VideoMemory on_blank;
  Console blank_console(on_blank);
  DrawKeyboard(blank_console, true, texts, colors);

  DrawKeyboard(console, true, texts, colors);

  // Inside the picture nothing of what was under it shows through; outside nothing changed.
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    for (int column = 1; column <= VideoMemory::kColumns; ++column) {
      const VideoMemory& expected = InPicture(column, row) ? on_blank : before;
      EXPECT_EQ(video.Char(column, row), expected.Char(column, row)) << column << "," << row;
      EXPECT_EQ(video.Attr(column, row), expected.Attr(column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(console.CursorColumn(), 40);
  EXPECT_EQ(console.CursorRow(), 12);
  // The cursor is put back but the attribute is not: the console is left in the picture's colour.
  EXPECT_EQ(console.Attribute(), colors.KeyboardColor);

  const VideoMemory first = video;
  DrawKeyboard(console, true, texts, colors);
  EXPECT_EQ(video.Bytes(), first.Bytes());
}

TEST(KeyboardImageTest, EachFingerColoursWholeKeysWithItsLabels) {
  langdata::ColorSettings colors;
  colors.KeyboardColor = 0x07;
  // Each finger gets two attributes of its own, all different from the keyboard colour, so a
  // colour tells both the finger and whether the key is a home key: index 3 paints f in 0x33 and
  // its other keys in 0x23.
  for (int i = 0; i < 8; ++i) {
    colors.FingerColor[i] = static_cast<TextAttribute>(0x20 + i);
    colors.HomeKeyColor[i] = static_cast<TextAttribute>(0x30 + i);
  }
  // Labels in reading order, row by row, for each finger from the left little finger.
  const std::map<TextAttribute, std::string> kExpected = {
      {0x20, "12qz"},    {0x21, "3wx"}, {0x22, "4ec"}, {0x23, "56rtgvb"},
      {0x24, "78yuhnm"}, {0x25, "9i,"}, {0x26, "0o."}, {0x27, "-=\\p[]'/"},
      {0x30, "a"},       {0x31, "s"},   {0x32, "d"},   {0x33, "f"},
      {0x34, "j"},       {0x35, "k"},   {0x36, "l"},   {0x37, ";"},
  };
  VideoMemory video;
  Console console(video);
  DrawKeyboard(console, true, langdata::LanguageTexts{}, colors);

  std::map<TextAttribute, std::string> labels;
  for (int row = 8; row <= 18; ++row) {
    // No increment here: the body steps over one uncoloured cell or jumps past a whole coloured
    // run.
    for (int column = 10; column <= 70;) {
      const TextAttribute a = video.Attr(column, row);
      if (a == colors.KeyboardColor) {
        ++column;
        continue;
      }
      int end = column;
      while (end <= 70 && video.Attr(end, row) == a) ++end;
      SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
      // A key is blank, label, blank. The walls between keys keep the keyboard colour, so
      // neighbouring keys of one finger count as separate runs.
      EXPECT_EQ(end - column, 3);
      EXPECT_EQ(video.Char(column - 1, row), 0xB3);  // the run fills one key between its walls
      EXPECT_EQ(video.Char(end, row), 0xB3);
      EXPECT_EQ(video.Char(column, row), ' ');
      EXPECT_EQ(video.Char(column + 2, row), ' ');
      labels[a].push_back(static_cast<char>(video.Char(column + 1, row)));
      column = end;
    }
  }
  EXPECT_EQ(labels, kExpected);
}

TEST(KeyboardImageTest, LetterKeysShowTheKeyRowsTexts) {
  struct Case {
    const char* name;
    const char* rows[4];   // the number row last; "" leaves the picture's own
    const char* shown[4];  // 12, 11, 10 and 14 keys
  };
  // An empty letter row blanks its keys, unlike an empty number row. Texts longer than their row
  // lose the tail: 14 characters for the 12-key row drop the last two.
  const Case kCases[] = {
      {"longer texts are cut",
       {"QWERTYUIOP{}|X", "ASDFGHJKL:\"~~", "ZXCVBNM<>?!!", ""},
       {"QWERTYUIOP{}", "ASDFGHJKL:\"", "ZXCVBNM<>?", ""}},
      {"shorter texts leave blank keys",
       {"qw", "", "zxcvbnm,./", ""},
       {"qw          ", "           ", "zxcvbnm,./", ""}},
      {"a number row",
       {"qwertzuiop\x81+", "asdfghjkl\x94\x84", "yxcvbnm,.-", "^1234567890\xE1`#!"},
       {"qwertzuiop\x81+", "asdfghjkl\x94\x84", "yxcvbnm,.-", "^1234567890\xE1`#"}},
      {"a short number row leaves blank keys",
       {"qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./", "12"},
       {"qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./", "12            "}},
  };
  struct KeyRow {
    int first_column, row;
  };
  // Screen cell of each row's first label, in the order of the texts above. Labels stand 4 columns
  // apart, so the twelfth of the first row is at 18 + 4 * 11 = 62.
  const KeyRow kKeyRows[4] = {{18, 11}, {19, 13}, {21, 15}, {12, 9}};

  VideoMemory reference;
  Console reference_console(reference);
  DrawKeyboard(reference_console, true, langdata::LanguageTexts{}, langdata::ColorSettings{});

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    langdata::LanguageTexts texts;
    // Starts from the default picture, so walls and colours must stay as they were; only label
    // cells are overwritten with the case's expected text.
    VideoMemory expected = reference;
    texts.NumberRow = c.rows[3];
    for (int r = 0; r < 4; ++r) {
      if (r < 3) texts.KeyRows[r] = c.rows[r];
      const std::string shown = c.shown[r];
      for (std::size_t k = 0; k < shown.size(); ++k) {
        expected.SetChar(kKeyRows[r].first_column + 4 * static_cast<int>(k), kKeyRows[r].row,
                         static_cast<std::uint8_t>(shown[k]));
      }
    }
    VideoMemory video;
    Console console(video);
    DrawKeyboard(console, true, texts, langdata::ColorSettings{});
    EXPECT_EQ(video.Bytes(), expected.Bytes());
  }
}

TEST(KeyboardImageTest, HiddenBlanksRows8To18InScreenColor) {
  VideoMemory video;
  FillPattern(video);
  Console console(video);
  DrawKeyboard(console, true, langdata::LanguageTexts{}, langdata::ColorSettings{});
  console.GotoXY(5, 3);
  console.SetAttribute(0x1E);
  const VideoMemory before = video;
  langdata::ColorSettings colors;
  colors.ScreenColor = 0x05;

  DrawKeyboard(console, false, langdata::LanguageTexts{}, colors);

  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    for (int column = 1; column <= VideoMemory::kColumns; ++column) {
      // Hiding clears these rows across all 80 columns, wider than the picture's 10 to 70.
      const bool blanked = row >= 8 && row <= 18;
      EXPECT_EQ(video.Char(column, row), blanked ? ' ' : before.Char(column, row))
          << column << "," << row;
      EXPECT_EQ(video.Attr(column, row), blanked ? 0x05 : before.Attr(column, row))
          << column << "," << row;
    }
  }
  EXPECT_EQ(console.CursorColumn(), 5);
  EXPECT_EQ(console.CursorRow(), 3);
  EXPECT_EQ(console.Attribute(), 0x05);

  const VideoMemory blank = video;
  DrawKeyboard(console, false, langdata::LanguageTexts{}, colors);
  EXPECT_EQ(video.Bytes(), blank.Bytes());
}

TEST(KeyboardHeatTest, AKeysColourIsItsShareOfWrongKeysAgainst2And5And10PerCent) {
  struct Case {
    std::uint32_t keys, wrong;
    TextAttribute color;
  };
  // A share equal to a limit belongs to the higher band: 1 of 20 is exactly 5 % and gives 0x5F,
  // while 49 of 1000 is 4.9 % and stays 0x6F. The billions guard the arithmetic: 400,000,000 * 100
  // does not fit in 32 bits, and one wrong key fewer than 10 % has to fall in the lower band.
  const Case kCases[] = {
      {0, 0, 0x70},  // never awaited
      {50, 0, 0x2F},
      {100, 1, 0x2F},
      {100, 2, 0x6F},  // 2 % is no longer under 2 %
      {1000, 49, 0x6F},
      {20, 1, 0x5F},
      {1000, 99, 0x5F},
      {10, 1, 0x4F},
      {1, 1, 0x4F},
      {4'000'000'000u, 400'000'000u, 0x4F},  // no overflow
      {4'000'000'000u, 399'999'999u, 0x5F},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.wrong) + " of " + std::to_string(c.keys));
    EXPECT_EQ(HeatColor({c.keys, c.wrong}), c.color);
  }
}

}  // namespace
}  // namespace tapir::screen
