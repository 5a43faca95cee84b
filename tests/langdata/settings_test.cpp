/*
 * Checks how key pairs, screen texts and colours are filled from the language's .trn and .lng
 * files and from color.ini, and how a bad number or a failing device ends the program. Each test
 * puts bytes into the fixture's file service, runs the load through a Settings object and flattens
 * the result into a plain list, so that one comparison covers all fields and their order. Stops
 * are seen through ExitStatusOf, where -1 stands for a normal return.
 */
#include "langdata/settings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files_test.hpp"

namespace tapir::langdata {
namespace {

using testing::ExitStatusOf;

// The twenty-three colours in file order.
std::vector<int> ColorList(const ColorSettings& colors) {
  std::vector<int> list = {colors.ScreenColor,  colors.LineColor,  colors.LineColorAfterErrors,
                           colors.TypedColor,   colors.ErrorColor, colors.PanelColor,
                           colors.KeyboardColor};
  // A finger's colour and its home key's colour alternate, as they share a line in the file:
  // finger k is at index 7 + 2k and its home key at 8 + 2k, which makes 7 + 16 = 23 entries.
  for (std::size_t k = 0; k < 8; ++k) {
    list.push_back(colors.FingerColor[k]);
    list.push_back(colors.HomeKeyColor[k]);
  }
  return list;
}

std::vector<std::string> TextList(const LanguageTexts& texts) {
  // NumberRow is not part of this list, so a test that cares about it has to compare it
  // separately.
  return {texts.SpeedLabel.str(),  texts.SpeedUnit.str(),  texts.RhythmLabel.str(),
          texts.ErrorsLabel.str(), texts.KeyRows[0].str(), texts.KeyRows[1].str(),
          texts.KeyRows[2].str()};
}

// The pairs up to the first one without a translation, as "TM" two-byte strings.
std::vector<std::string> PairList(const KeyTranslation& keys) {
  std::vector<std::string> pairs;
  for (const TranslationPair& pair : keys) {
    // A typed byte of 0 marks the first unused entry. A full table has none, and the loop then
    // ends with the array.
    if (pair.Typed == 0) break;
    pairs.push_back({static_cast<char>(pair.Typed), static_cast<char>(pair.Meant)});
  }
  return pairs;
}

// Holds the service by reference, so the service must outlive the object; the three targets are
// its own and new for each case.
struct Settings {
  explicit Settings(platform::FileService& service) : files(service) {}
  platform::FileService& files;
  KeyTranslation keys;
  LanguageTexts texts;
  ColorSettings colors;
  // The default name "t" makes the load read t.trn and t.lng.
  void Load(const char* language = "t") {
    LoadSettings(files, language, "color.ini", keys, texts, colors);
  }
};

using SettingsTest = testing::FilesTest;

TEST_F(SettingsTest, MissingFilesLeaveTheDefaults) {
  Settings settings{files};
  // Set beforehand to show that a load without a t.trn clears old pairs and does not just leave
  // the table alone.
  settings.keys[0] = {'q', 'x'};
  settings.Load();
  EXPECT_EQ(TextList(settings.texts), TextList(LanguageTexts{}));
  EXPECT_EQ(ColorList(settings.colors), ColorList(ColorSettings{}));
  for (const TranslationPair& pair : settings.keys) {
    EXPECT_EQ(pair.Typed, 0);
    EXPECT_EQ(pair.Meant, 0);
  }
}

TEST_F(SettingsTest, ShippedFilesHoldTheDefaultsWithTheLabelsInPlainEnglish) {
  const char* source_dir = std::getenv("TAPIR_SOURCE_DIR");
  // An ASSERT, because building a std::string from a null pointer below would be undefined.
  ASSERT_NE(source_dir, nullptr) << "TAPIR_SOURCE_DIR names the project root";
  for (const char* name : {"eng.lng", "color.ini"}) {
    std::ifstream in(std::string(source_dir) + "/data/" + name, std::ios::binary);
    ASSERT_TRUE(in.is_open()) << name;
    // The bytes are copied from the real disk into the fixture's files; binary mode keeps each CR
    // LF as it is.
    WriteFile(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  Settings settings{files};
  // The built-in texts and colours are wiped first, so that a field the load leaves alone does not
  // pass merely by still holding its default.
  settings.texts = {"", "", "", "", {"", "", ""}, ""};
  settings.colors = {0, 0, 0, 0, 0, 0, 0, {}, {}};
  settings.Load("eng");
  // The expected texts are the built-in ones except for these two, where the shipped eng.lng
  // differs.
  LanguageTexts english;
  english.SpeedUnit = "chars/min";
  english.RhythmLabel = "irregular:";
  EXPECT_EQ(TextList(settings.texts), TextList(english));
  EXPECT_EQ(ColorList(settings.colors), ColorList(ColorSettings{}));
}

TEST_F(SettingsTest, ScreenTextsAreTakenWholeAndMissingLinesBecomeEmpty) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> texts;
    std::string number_row = "";
  };
  const std::string kTwelve =
      "1\r\n2\r\n3\r\n Speed :\r\nz/min \r\nRhythm\r\nErrors\r\n8\r\n9\r\nRow1\r\nRow2\r\nRow3\r\n";
  const std::vector<std::string> kTwelveTexts = {" Speed :", "z/min ", "Rhythm", "Errors",
                                                 "Row1",     "Row2",   "Row3"};
  const Case kCases[] = {
      {"twelve lines, blanks kept", kTwelve + "not read\r\n", kTwelveTexts},
      {"ends after line 5", "1\r\n2\r\n3\r\nS\r\nU", {"S", "U", "", "", "", "", ""}},
      {"empty file", "", {"", "", "", "", "", "", ""}},
      // Past line 12 only a line "number row: " and the row's 14 keys is read, wherever it
      // stands; any other line is free text.
      {"number row", kTwelve + "free\r\nnumber row: ^1234567890\xE1`#\r\nfree\r\n", kTwelveTexts,
       "^1234567890\xE1`#"},
      {"the last of two",
       kTwelve + "number row: ^1234567890\xE1`#\r\nnumber row: 1234567890-=\\~\r\n", kTwelveTexts,
       "1234567890-=\\~"},
      {"in any case", kTwelve + "Number Row: ^1234567890\xE1`#\r\n", kTwelveTexts,
       "^1234567890\xE1`#"},
      {"ended by a line feed", kTwelve + "free\nnumber row: ^1234567890\xE1`#\nfree\n",
       kTwelveTexts, "^1234567890\xE1`#"},
      {"free text", kTwelve + "number row: see the keys above\r\n", kTwelveTexts},
      {"13 keys", kTwelve + "number row: ^1234567890\xE1`\r\n", kTwelveTexts},
      {"15 keys", kTwelve + "number row: ^1234567890\xE1`#+\r\n", kTwelveTexts},
      {"a tab among them", kTwelve + "number row: ^1234567890\xE1`\t\r\n", kTwelveTexts},
      {"marker on line 12 is a key row",
       std::string(kTwelve, 0, kTwelve.size() - 6) + "number row: x\r\n",
       {" Speed :", "z/min ", "Rhythm", "Errors", "Row1", "Row2", "number row: x"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.lng", c.content);
    Settings settings{files};
    settings.Load();
    EXPECT_EQ(TextList(settings.texts), c.texts);
    EXPECT_EQ(settings.texts.NumberRow.str(), c.number_row);
  }
}

TEST_F(SettingsTest, ColorsTakeTheLowEightBitsAndMissingNumbersBecomeZero) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<int> colors;
  };
  // Two lines of heading come before the seven single colours, and one more before the eight
  // finger lines.
  const std::string kHeader = "colours\r\nof the screen\r\n";
  const std::string kFingers =
      "fingers\r\n1 2\r\n3 4 note\r\n5 6\r\n7 8\r\n9 10\r\n11 12\r\n13 14\r\n15 16\r\nnot read\r\n";
  // Just the low byte is kept: 256 gives 0, -1 gives 255 and $8B gives 139. In the second case the
  // finger line "9" has no second number, so the search runs over the blank line and takes the
  // next 9 as the home key's colour; "8 8" then fills the second finger, and the remaining twelve
  // numbers are 0.
  const Case kCases[] = {
      {"256, -1 and $8B; comments after a blank",
       kHeader + "256\r\n-1\r\n$8B\r\n7 comment\r\n+8\r\n$a\r\n33\r\n" + kFingers,
       {0, 255, 139, 7, 8, 10, 33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"blank lines in front of numbers are passed over",
       kHeader + "1\r\n\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nfingers\r\n9\r\n\r\n9\r\n8 8\r\n",
       {1, 2, 3, 4, 5, 6, 7, 9, 9, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ends early", kHeader + "1\r\n2\r\n3", {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"two lines only", kHeader, std::vector<int>(23, 0)},
      {"empty file", "", std::vector<int>(23, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("color.ini", c.content);
    Settings settings{files};
    settings.Load();
    EXPECT_EQ(ColorList(settings.colors), c.colors);
  }
}

TEST_F(SettingsTest, InvalidColorNumberIsTheStopWithCode106) {
  // A comma does not end a number, so "7," is invalid as a whole. 4294967296 is 2 to the power 32:
  // the cut to eight bits comes after the number has been read, and does not rescue a value too
  // large for 32 bits.
  for (const char* line : {"7,", "seven", "-", "4294967296"}) {
    SCOPED_TRACE(line);
    WriteFile("color.ini", std::string("a\r\nb\r\n") + line + "\r\n");
    Settings settings{files};
    EXPECT_EQ(ExitStatusOf([&] { settings.Load(); }), 106);
  }
}

TEST_F(SettingsTest, KeyTranslationPairsComeFromTheFirstTwoBytesOfEachLine) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> pairs;
  };
  std::string many;
  std::vector<std::string> first100;
  for (int i = 0; i < 120; ++i) {
    const std::string pair = {static_cast<char>('!' + i % 90), static_cast<char>('A' + i % 26)};
    many += pair + " rest\r\n";
    if (i < 100) first100.push_back(pair);
  }
  // Two bytes are taken first, then the rest up to the next line end is skipped. For "a" the
  // second byte is the CR, so the skip starts at the line feed and swallows "lost" with its line
  // end. An empty line gives the pair CR LF and loses its successor in the same way. The literal
  // behind \x1a is split because c and d are hexadecimal digits and would be read as part of the
  // escape.
  const Case kCases[] = {
      {"rest of the line ignored; last line without a line end", "qx rest\r\nwy", {"qx", "wy"}},
      {"one character or an empty line takes the line end and skips the next line",
       "a\r\nlost\r\nbc\r\n\r\nlost\r\nde\r\n",
       {"a\r", "bc", "\r\n", "de"}},
      {"a blank line behind the last line end", "ab\r\n\r\n", {"ab", "\r\n"}},
      {"a byte 26 at the start of a line ends the pairs",
       "ab\r\n\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"more than 100 lines", many, first100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.trn", c.content);
    Settings settings{files};
    settings.Load();
    EXPECT_EQ(PairList(settings.keys), c.pairs);
  }
}

TEST_F(SettingsTest, CheckingTheFilesRefusesOnlyANameTooLongForTheSystem) {
  using Op = fakes::MemoryFileService::Operation;
  struct Case {
    const char* file;
    int error;  // of its open
    int status;
  };
  // A missing file, a refused one and a directory are let through here; only ENAMETOOLONG stops,
  // with status 1.
  const Case kCases[] = {
      {"t.lng", ENAMETOOLONG, 1}, {"color.ini", ENAMETOOLONG, 1}, {"t.alp", ENOENT, -1},
      {"t.trn", EACCES, -1},      {"t.gl4", EISDIR, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    WriteFile(c.file, "x");
    files.FailOn(c.file, Op::kOpen, c.error);
    std::string message;
    EXPECT_EQ(ExitStatusOf([&] { CheckDataFiles(files, "t", "color.ini"); }, &message), c.status);
    if (c.status == 1) {
      EXPECT_EQ(message, std::string("Tapir: \"") + c.file +
                             "\" cannot be opened: " + std::strerror(ENAMETOOLONG));
    }
  }
  // Files that were opened before a stop must be closed as well.
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(SettingsTest, DeviceErrorInAnyFileIsTheFatalStopWithTheSystemCode) {
  using Op = fakes::MemoryFileService::Operation;
  struct Case {
    const char* file;
    Op operation;
    int error;
  };
  const Case kCases[] = {
      {"t.trn", Op::kRead, EIO},     {"t.trn", Op::kClose, ENOSPC}, {"t.lng", Op::kRead, EIO},
      {"t.lng", Op::kClose, ENOSPC}, {"color.ini", Op::kRead, EIO}, {"color.ini", Op::kClose, EIO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + (c.operation == Op::kRead ? " read" : " close"));
    // All three files exist with contents that load without a stop, so the injected error is the
    // only cause of one. The exit status is the errno value itself.
    for (const char* name : {"t.trn", "t.lng", "color.ini"}) WriteFile(name, "1\r\n2\r\n3\r\n");
    files.FailOn(c.file, c.operation, c.error);
    Settings settings{files};
    std::string message;
    EXPECT_EQ(ExitStatusOf([&] { settings.Load(); }, &message), c.error);
    EXPECT_EQ(message, "Tapir: I/O error " + std::to_string(c.error) + " (" +
                           std::strerror(c.error) + ") in file \"" + c.file + "\"");
  }
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST(TranslateKeyTest, FirstMatchingPairWins) {
  // Zeroed, so the entries from 3 on count as unused.
  KeyTranslation keys{};
  keys[0] = {'q', 'x'};
  keys[1] = {'w', 'z'};
  keys[2] = {'q', 'y'};
  struct Case {
    std::uint8_t typed, meant;
  };
  // 'q' gives 'x' since the later pair for 'q' is not reached. 'x' stays 'x': a translated key is
  // not looked up in reverse. 0 stays 0 although unused entries hold it as their typed byte.
  const Case kCases[] = {{'q', 'x'}, {'w', 'z'}, {'e', 'e'}, {0, 0}, {'x', 'x'}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(TranslateKey(c.typed, keys), c.meant);
  }
}

}  // namespace
}  // namespace tapir::langdata
