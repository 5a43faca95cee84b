/*
 * Loads small alphabet files through the fake file service and compares the name, count and
 * letters that LoadAlphabet leaves in the Alphabet with the expected ones. Such a file holds a
 * name line, a count and then letter lines, whose second byte is the letter. Position 0 is the
 * blank, and the loaded letters stand at positions 1 to Count. Where loading must stop the
 * program, ExitStatusOf turns the stop into a status and a message to compare. The CountError
 * tests at the end need no files: they fill an Alphabet by hand and look at the tally.
 */
#include "langdata/alphabet.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files_test.hpp"
#include "support/language_files.hpp"

namespace tapir::langdata {
namespace {

using support::CrLf;
using testing::ExitStatusOf;

// One letter line per character of letters, each "?<letter>" with CR LF.
std::string LetterLines(std::string_view letters) {
  std::string lines;
  // The std::string around "?" matters: adding a char to the bare literal would move the pointer
  // instead of joining text.
  for (char c : letters) lines += std::string("?") + c + "\r\n";
  return lines;
}

// Starts at position 1 because position 0 is the blank, which no letter line supplies.
std::string LettersOf(const Alphabet& alphabet) {
  std::string letters;
  for (int p = 1; p <= alphabet.Count; ++p)
    letters += static_cast<char>(alphabet.Letters[p].Letter);
  return letters;
}

using AlphabetTest = testing::FilesTest;

TEST_F(AlphabetTest, LoadsNameCountAndLetters) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    bool result;
    std::string expected_name;
    int count;
    std::string letters;
  };
  const std::string letters44 = std::string(26, 'a') + std::string(18, 'b');
  const std::string letters30(30, 'c');
  // In the last case each letter takes two raw bytes, then the rest of the line is skipped. "a" CR
  // gives the letter CR, and the skip starts at the LF, so it swallows "skipped" as well. "bc"
  // gives c. The empty line gives CR and LF, hence the letter LF, and the following "skipped" is
  // passed over.
  const Case kCases[] = {
      {"no file", nullptr, false, "Void", 0, ""},
      {"empty file", "", false, "", 0, ""},
      {"name only", "Latin\r\n", false, "Latin", 0, ""},
      {"low 8 bits of 256 are 0", "Latin\r\n256\r\n?a\r\n", false, "Latin", 0, ""},
      {"three letters, rest of each line ignored", "Latin\r\n3\r\n?abc\r\n-b\r\n!c\r\nnot read\r\n",
       true, "Latin", 3, "abc"},
      {"blank lines in front of the number", "Latin\r\n\r\n\r\n2\r\n?x\r\n?y\r\n", true, "Latin", 2,
       "xy"},
      {"fewer letter lines than Count get byte 26", "Latin\r\n3\r\n?x\r\n", true, "Latin", 3,
       "x\x1a\x1a"},
      {"short letter lines take the line end and skip the next line",
       "Latin\r\n3\r\na\r\nskipped\r\nbc\r\n\r\nskipped\r\n?z\r\n", true, "Latin", 3, "\rc\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The file of the previous case must go first, or a case without content would load that one.
    files.Remove("t.alp");
    if (c.content != nullptr) WriteFile("t.alp", c.content);
    Alphabet alphabet;
    // Stale values show that the load sets each of these itself, even when there is no file, and
    // puts the blank back at position 0.
    alphabet.Name = "stale";
    alphabet.Count = 7;
    alphabet.Letters[0] = {'x', 'x'};
    EXPECT_EQ(LoadAlphabet(files, "t.alp", alphabet), c.result);
    EXPECT_EQ(alphabet.Name, ShortString(c.expected_name));
    EXPECT_EQ(alphabet.Count, c.count);
    EXPECT_EQ(LettersOf(alphabet), c.letters);
    EXPECT_EQ(alphabet.Letters[0].FirstChar, ' ');
    EXPECT_EQ(alphabet.Letters[0].Letter, ' ');
  }
}

TEST_F(AlphabetTest, CountTakesTheLowEightBitsAndIgnoresTextAfterTheNumber) {
  struct Case {
    const char* count_line;
    int count;
  };
  // 300 - 256 = 44 and 355 - 256 = 99, the largest count accepted; $2c is hexadecimal for 44.
  const Case kCases[] = {{"300", 44}, {"30 letters", 30}, {"99", 99}, {"355", 99}, {"$2c", 44}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count_line);
    const std::string letters(static_cast<std::size_t>(c.count), 'q');
    WriteFile("t.alp", std::string("Q\r\n") + c.count_line + "\r\n" + LetterLines(letters));
    Alphabet alphabet;
    EXPECT_TRUE(LoadAlphabet(files, "t.alp", alphabet));
    EXPECT_EQ(alphabet.Count, c.count);
    EXPECT_EQ(LettersOf(alphabet), letters);
    // The first byte of the last letter line is kept too, so the load got as far as position
    // Count.
    EXPECT_EQ(alphabet.Letters[c.count].FirstChar, '?');
  }
}

TEST_F(AlphabetTest, MoreThan99LettersAreRefused) {
  // The limit applies to the low eight bits: -1 becomes 255, while 100 and 255 stay as they are,
  // all above 99.
  for (const char* count_line : {"100", "255", "-1"}) {
    SCOPED_TRACE(count_line);
    WriteFile("big.alp", std::string("Big\r\n") + count_line + "\r\n" + LetterLines("abc"));
    Alphabet alphabet;
    std::string message;
    EXPECT_EQ(ExitStatusOf([&] { LoadAlphabet(files, "big.alp", alphabet); }, &message), 1);
    EXPECT_NE(message.find("\"big.alp\""), std::string::npos) << message;
    EXPECT_NE(message.find("at most 99 letters"), std::string::npos) << message;
    // Even after the stop the caller's alphabet must not hold a count beyond the bound.
    EXPECT_LE(alphabet.Count, kMaxLetters);
  }
}

TEST_F(AlphabetTest, ALetterThatIsTheByteZeroIsRefusedNamingItsLine) {
  struct Case {
    const char* name;
    // A std::string with explicit lengths, since a plain C string would end at the first zero
    // byte.
    std::string content;
    const char* message;  // nullptr: loads
  };
  const Case kCases[] = {
      {"second letter", CrLf({"Latin", "2", "Aa", std::string("B\0", 2)}),
       "Tapir: alphabet \"t.alp\": letter 2 (line 4) is the byte 0, which no key types"},
      {"behind a blank line and a short letter line",
       "Latin\r\n\r\n3\r\nA\r\nskipped\r\n" + std::string("\0\0\r\n", 4) + "Cc\r\n",
       "Tapir: alphabet \"t.alp\": letter 2 (line 6) is the byte 0, which no key types"},
      // The first byte of a letter line is stored, never typed.
      {"a byte 0 in front of the letter", CrLf({"Latin", "1", std::string("\0a", 2)}), nullptr},
      {"a byte 0 behind the letters", CrLf({"Latin", "1", "Aa", std::string(3, '\0')}), nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.alp", c.content);
    Alphabet alphabet;
    std::string message;
    // -1 stands for a load that ran through without a stop.
    EXPECT_EQ(ExitStatusOf([&] { LoadAlphabet(files, "t.alp", alphabet); }, &message),
              c.message == nullptr ? -1 : 1);
    if (c.message != nullptr) {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST_F(AlphabetTest, InvalidCountIsTheStopWithCode106) {
  WriteFile("t.alp", "Latin\r\nthree\r\n?a\r\n");
  Alphabet alphabet;
  EXPECT_EQ(ExitStatusOf([&] { LoadAlphabet(files, "t.alp", alphabet); }), 106);
}

TEST_F(AlphabetTest, DeviceErrorIsTheFatalStopWithTheSystemCode) {
  using Op = fakes::MemoryFileService::Operation;
  struct Case {
    const char* name;
    Op operation;
    int skip;
    int error;
  };
  const Case kCases[] = {
      {"reading the name", Op::kRead, 0, EIO},
      {"reading the letters", Op::kRead, 3, EIO},
      {"closing", Op::kClose, 0, EIO},
  };
  // With four bytes a read, three reads cover the first 12 bytes, up to "?a", so skipping three
  // makes the failure fall among the letters.
  files.read_limit = 4;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.alp", "Latin\r\n3\r\n?a\r\n?b\r\n?c\r\n");
    files.FailOn("t.alp", c.operation, c.error, c.skip);
    Alphabet alphabet;
    std::string message;
    EXPECT_EQ(ExitStatusOf([&] { LoadAlphabet(files, "t.alp", alphabet); }, &message), c.error);
    EXPECT_EQ(message, "Tapir: I/O error 5 (Input/output error) in file \"t.alp\"");
  }
  // The file must be closed after a failed read, and a failed close must not leave it counted as
  // open.
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST(CountErrorTest, CountsAtTheFirstMatchingPositionOnly) {
  Alphabet alphabet;
  alphabet.Count = 7;
  // The leading blank makes each index in the string equal to its position.
  const std::string letters = " abxcdex";  // 'x' stands at positions 3 and 7
  for (std::size_t p = 0; p < letters.size(); ++p) {
    alphabet.Letters[p].Letter = static_cast<std::uint8_t>(letters[p]);
  }
  alphabet.Letters[8].Letter = 'z';  // above Count: never consulted
  struct Case {
    std::uint8_t ch;
    int position;  // -1: no counter changes
  };
  const Case kCases[] = {{' ', 0}, {'a', 1}, {'x', 3}, {'e', 6}, {'z', -1}, {'q', -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ch);
    ErrorTally tally{};
    ErrorTally expected{};
    if (c.position >= 0) expected[static_cast<std::size_t>(c.position)] = 1;
    CountError(c.ch, alphabet, tally);
    // Comparing the whole tally also shows that the second 'x', at position 7, was not counted.
    EXPECT_EQ(tally, expected);
  }
}

// The counters have 16 bits, so the second error takes 65535 to 0 rather than stopping at the top.
TEST(CountErrorTest, CounterWrapsFrom65535ToZero) {
  Alphabet alphabet;
  alphabet.Letters[0] = {' ', ' '};
  ErrorTally tally{};
  tally[0] = 65534;
  CountError(' ', alphabet, tally);
  EXPECT_EQ(tally[0], 65535);
  CountError(' ', alphabet, tally);
  EXPECT_EQ(tally[0], 0);
}

}  // namespace
}  // namespace tapir::langdata
