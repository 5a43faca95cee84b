/*
 * Checks the reader that hands out lines, numbers and single bytes from one shared position in a
 * file. Most cases are a short string of operation letters; Transcript runs them in order on one
 * open reader and writes down each result, so a case shows how one operation leaves the position
 * for the next. The remaining tests cover the limits on lines and bytes, invalid numbers, failed
 * opens and device errors, which the fixture's file service can inject.
 */
#include "langdata/text_file_reader.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files_test.hpp"

namespace tapir::langdata {
namespace {

using testing::ExitStatusOf;

// Shows control bytes of a text as \xNN so transcripts stay readable.
std::string Escaped(std::string_view text) {
  std::string out;
  // Taken as unsigned char, so a byte from 128 up is passed to %02x as a small positive number; a
  // negative char would print as eight digits and not fit the buffer.
  for (unsigned char c : text) {
    if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Runs the operations named by ops (L ReadLine, N ReadNumber, C ReadChar, S SkipLine, E AtEnd)
// and returns what each one gave, joined by '|'.
std::string Transcript(TextFileReader& reader, std::string_view ops) {
  std::string out;
  for (char op : ops) {
    if (!out.empty()) out += '|';
    switch (op) {
      case 'L':
        // The line returned by ReadLine lives until the end of this statement, long enough for its
        // view to be copied by Escaped.
        out += "L:" + Escaped(reader.ReadLine().view());
        break;
      case 'N':
        out += "N:" + std::to_string(reader.ReadNumber());
        break;
      case 'C':
        // Written as a number, so that line end bytes and the 26 given at the end of the data can
        // be told apart.
        out += "C:" + std::to_string(reader.ReadChar());
        break;
      case 'S':
        reader.SkipLine();
        out += "S";
        break;
      case 'E':
        out += reader.AtEnd() ? "E:1" : "E:0";
        break;
    }
  }
  return out;
}

using TextFileReaderTest = testing::FilesTest;

TEST_F(TextFileReaderTest, OperationsFollowTheLineAndEndRules) {
  struct Case {
    const char* name;
    std::string content;
    const char* ops;
    std::string expected;
  };
  const std::string x255(255, 'x');
  // Some traces: 4095 x and the CR fill 4096 bytes, which puts the LF into the next block, where
  // it must still be taken as part of the line end. $FFFFFFFF is read as a 32-bit pattern and
  // gives -1. Of 32 zeros and a 1, the first number takes the zeros and the second starts at the
  // 1. With a byte 26 behind "ab", the line, number and end operations stay in front of it;
  // ReadChar returns it as 26 and moves on, so the next gives c (99) and ReadLine the remaining
  // "d".
  const Case kCases[] = {
      {"lines end at CR, LF belongs to it", "ab\r\ncd\r\n", "LLE", "L:ab|L:cd|E:1"},
      {"LF alone is an ordinary character", "ab\ncd\n", "LE", "L:ab\\x0acd\\x0a|E:1"},
      {"SkipLine over LF-only lines reaches the end", "ab\ncd\n", "SE", "S|E:1"},
      {"lone CR ends a line; a second LF is text", "a\r\rb\r\n\nc", "LLLL", "L:a|L:|L:b|L:\\x0ac"},
      {"last line without a line end", "ab\r\ncd", "LLE", "L:ab|L:cd|E:1"},
      {"a 300-character line is cut to 255", std::string(300, 'x') + "\r\nnext\r\n", "LL",
       "L:" + x255 + "|L:next"},
      {"LF after CR across the buffer's edge", std::string(4095, 'x') + "\r\nnext", "LL",
       "L:" + x255 + "|L:next"},
      {"ReadChar returns the line end bytes, then SkipLine passes a whole line",
       "ab\r\ncd\r\nef\r\n", "CCCCSL", "C:97|C:98|C:13|C:10|S|L:ef"},
      {"ReadNumber stops in front of the blank, SkipLine drops the word", "12 word\r\nnext", "NCSL",
       "N:12|C:32|S|L:next"},
      {"signs, hexadecimal and the 32-bit ends",
       "-5 +7 $1f -$10 2147483647\r\n-2147483648 $FFFFFFFF -$80000000 $7fffffff", "NNNNNNNNN",
       "N:-5|N:7|N:31|N:-16|N:2147483647|N:-2147483648|N:-1|N:-2147483648|N:2147483647"},
      {"blank lines and control bytes in front of a number", "\r\n\r\n \t\x01\n42\r\nz", "NSL",
       "N:42|S|L:z"},
      {"no number before the end gives 0", " \r\n  ", "NNE", "N:0|N:0|E:1"},
      {"a token holds at most 32 bytes", std::string(32, '0') + "1", "NN", "N:0|N:1"},
      {"an empty file reads as the end, as often as asked", "", "ELNCCSE",
       "E:1|L:|N:0|C:26|C:26|S|E:1"},
      {"a byte 26 hides the rest from all but ReadChar",
       "ab\x1a"
       "cd\r\nef",
       "LENSECCL", "L:ab|E:1|N:0|S|E:1|C:26|C:99|L:d"},
      {"a byte 26 ends a number token",
       "42\x1a"
       "99",
       "NNE", "N:42|N:0|E:1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.txt", c.content);
    TextFileReader reader(files);
    ASSERT_TRUE(reader.Open("t.txt"));
    EXPECT_EQ(Transcript(reader, c.ops), c.expected);
    reader.Close();
  }
}

TEST_F(TextFileReaderTest, DataEndBehindTheLastLineAndTheLongestLineItReads) {
  // The contents are built from the reader's own limits, so the cases move along when a limit
  // changes.
  constexpr std::size_t kLines = TextFileReader::kMaxLines;
  constexpr std::size_t kLineBytes = TextFileReader::kMaxLineBytes;
  struct Case {
    const char* name;
    std::string content;
    const char* ops;
    std::string expected;
  };
  const std::string x255(255, 'x');
  const Case kCases[] = {
      {"a line of the longest length is whole", std::string(kLineBytes, 'x') + "\r\n7\r\n", "LN",
       "L:" + x255 + "|N:7"},
      {"a longer line ends the data", std::string(kLineBytes + 1, 'x') + "\r\n7\r\n", "LNEC",
       "L:" + x255 + "|N:0|E:1|C:26"},
      {"ReadChar meets the end inside a long line", std::string(kLineBytes - 1, 'x') + "ab\r\n",
       "SC", "S|C:26"},
      {"blank lines up to the last line in front of a number",
       std::string(2 * (kLines - 1), '\n') + "\r\n" + std::string(kLines - 2, '\r') + "5\r\n6",
       "NNE", "N:5|N:0|E:1"},
      {"the last line's end is read, not the line feed behind it",
       std::string(kLines - 1, '\r') + "7\r\n8\r\n", "NCCE", "N:7|C:13|C:26|E:1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.txt", c.content);
    TextFileReader reader(files);
    ASSERT_TRUE(reader.Open("t.txt"));
    EXPECT_EQ(Transcript(reader, c.ops), c.expected);
    reader.Close();
  }
}

TEST_F(TextFileReaderTest, AHugeLineIsReadOnlyAsFarAsTheLimit) {
  WriteFile("t.txt", std::string(std::size_t{16} << 20, '\0'));  // no line end in 16 MiB
  TextFileReader reader(files);
  ASSERT_TRUE(reader.Open("t.txt"));
  // Zero bytes are ordinary text for ReadLine. The line is cut to 255, and passing over its rest
  // runs into the byte limit, so the calls below find the end of the data.
  EXPECT_EQ(reader.ReadLine().size(), 255u);
  EXPECT_EQ(reader.ReadNumber(), 0);
  EXPECT_TRUE(reader.AtEnd());
  reader.Close();
  // Reading may go past the limit by at most one block of 4096 bytes, however large the file is.
  EXPECT_LE(files.BytesRead(), TextFileReader::kMaxLineBytes + 4096);
}

TEST_F(TextFileReaderTest, InvalidNumberIsTheStopWithCode106) {
  // The first two are one past either end of the 32-bit range, and $100000000 has a ninth digit. A
  // $ counts only in front of the digits, so "1$" fails, and a sign needs a number behind it. \x80
  // is not skipped like a blank but starts a token.
  const char* const kTokens[] = {"2147483648", "-2147483649", "7a",         "7,",  "$",  "-",   "+",
                                 "-$",         "$1g",         "$100000000", "--5", "1$", "\x80"};
  for (const char* token : kTokens) {
    SCOPED_TRACE(token);
    WriteFile("t.txt", std::string(token) + "\r\n");
    TextFileReader reader(files);
    ASSERT_TRUE(reader.Open("t.txt"));
    std::string message;
    EXPECT_EQ(ExitStatusOf([&] { reader.ReadNumber(); }, &message), 106);
    EXPECT_NE(message.find("t.txt"), std::string::npos) << message;
  }
}

TEST_F(TextFileReaderTest, OpenReportsMissingFilesAndDirectories) {
  // One reader is used throughout: after an Open that returned false it can be opened again, with
  // no Close in between.
  TextFileReader reader(files);
  EXPECT_FALSE(reader.Open("missing.txt"));
  files.MakeDirectory("dir.txt");
  EXPECT_FALSE(reader.Open("dir.txt"));
  WriteFile("t.txt", "a");
  EXPECT_TRUE(reader.Open("t.txt"));
  EXPECT_EQ(reader.ReadChar(), 'a');
  reader.Close();
}

TEST_F(TextFileReaderTest, DeviceErrorsStopWithTheSystemCodeAndTheFileName) {
  using Op = fakes::MemoryFileService::Operation;
  struct Case {
    const char* name;
    Op operation;
    int skip;
    int error;
  };
  // With at most 3 bytes a read, skipping two reads lets "first" and its CR through, and the third
  // read fails.
  const Case kCases[] = {
      {"first read", Op::kRead, 0, EIO},
      {"a later read", Op::kRead, 2, EIO},
      {"close", Op::kClose, 0, ENOSPC},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    files.read_limit = 3;
    WriteFile("t.txt", "first\r\nsecond\r\n");
    files.FailOn("t.txt", c.operation, c.error, c.skip);
    TextFileReader reader(files);
    // Open succeeds even where the first read is set to fail; the error has to come out of the
    // calls below.
    ASSERT_TRUE(reader.Open("t.txt"));
    std::string message;
    // Both reads and the Close run inside one call, as the stop may come from either step.
    EXPECT_EQ(ExitStatusOf(
                  [&] {
                    reader.ReadLine();
                    reader.ReadLine();
                    reader.Close();
                  },
                  &message),
              c.error);
    EXPECT_EQ(message, "Tapir: I/O error " + std::to_string(c.error) + " (" +
                           std::strerror(c.error) + ") in file \"t.txt\"");
  }
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(TextFileReaderTest, ShortReadsJoinUp) {
  // One byte a read separates CR from LF and splits the number 12, so each must be joined across
  // reads. ReadNumber leaves the blank, which is why the next line is " cd".
  files.read_limit = 1;
  WriteFile("t.txt", "ab\r\n12 cd\r\n");
  TextFileReader reader(files);
  ASSERT_TRUE(reader.Open("t.txt"));
  EXPECT_EQ(Transcript(reader, "LNLE"), "L:ab|N:12|L: cd|E:1");
  reader.Close();
}

}  // namespace
}  // namespace tapir::langdata
