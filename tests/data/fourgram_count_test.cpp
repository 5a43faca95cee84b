/*
 * Runs the four-gram counting tool as a separate process on small texts and compares the table it
 * writes with one computed here. Each test has its own temporary directory, where SetUp puts the
 * alphabet and Run leaves the tool's output. TableOf does no folding or reducing: its stream is
 * written out by hand in each case, so the tool's reduction is tested and not repeated.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/shipped_data.hpp"
#include "support/temp_dir.hpp"

namespace tapir::data_testing {
namespace {

// A small alphabet: eight ASCII letters and the code page 437 letter a-umlaut (byte 0x84).
constexpr std::string_view kAlphabetFile =
    "Test letters\r\n9\r\naa\r\ncc\r\ndd\r\nee\r\ngg\r\nhh\r\noo\r\ntt\r\n\x84\x84\r\n";
// The positions' characters, position 0 the space.
constexpr std::string_view kPositions = " acdeghot\x84";
// The space and the nine letters of the alphabet file, so a table has 10 * 10 * 10 * 10 = 10,000
// counts.
constexpr unsigned kN = 10;

// A character outside kPositions would give an index far beyond the table, so expected streams may
// hold only these ten.
unsigned Pos(char c) { return static_cast<unsigned>(kPositions.find(c)); }

// The table expected from a stream already reduced to the alphabet's characters.
std::vector<std::int32_t> TableOf(std::string_view stream) {
  std::vector<std::int32_t> counts(kN * kN * kN * kN, 0);
  // Written as i + 4 because size() - 4 would wrap for a stream of under four characters. "the cat
  // " has 8 characters and so 5 windows.
  for (std::size_t i = 0; i + 4 <= stream.size(); ++i) {
    ++counts[Record(kN, Pos(stream[i]), Pos(stream[i + 1]), Pos(stream[i + 2]),
                    Pos(stream[i + 3]))];
  }
  return counts;
}

class FourGramCountTool : public ::testing::Test {
 protected:
  void SetUp() override { Write("abc.alp", kAlphabetFile); }

  std::string Path(const std::string& name) const { return dir_ / name; }
  void Write(const std::string& name, std::string_view bytes) const { dir_.Write(name, bytes); }

  // Runs the tool in the temporary directory with the given arguments (and input redirection),
  // through the tests' emulator in a cross build; returns its exit status and keeps what it
  // wrote to standard error.
  int Run(const std::string& args) {
    // The arguments stay unquoted, since they hold several words and perhaps a redirection. Both
    // macros must be string literals, as they are joined to their neighbours at compile time.
    const std::string command = "cd '" + dir_.path().string() +
                                "' && " TAPIR_TOOL_RUNNER "'" TAPIR_FOURGRAM_COUNT "' " + args +
                                " > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    stderr_ = ReadBytes(Path("stderr.txt"));
    // std::system returns a wait status that must be unpacked; -1 equals no status the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::int32_t> Table(const std::string& name) const {
    const std::string bytes = ReadBytes(Path(name));
    EXPECT_EQ(bytes.size(), 4u * kN * kN * kN * kN);
    return DecodeCounts(bytes);
  }

  support::TempDir dir_;
  std::string stderr_;
};

TEST_F(FourGramCountTool, CountsEveryWindowOfTheFoldedStream) {
  Write("text.txt", "The cat. THE CAT, the cat!");  // the cat the cat the cat_
  ASSERT_EQ(Run("abc.alp out.gl4 text.txt"), 0) << stderr_;
  const auto counts = Table("out.gl4");
  const auto count = [&](std::string_view g) {
    return counts[Record(kN, Pos(g[0]), Pos(g[1]), Pos(g[2]), Pos(g[3]))];
  };
  EXPECT_EQ(count("the "), 3);
  // One less than "the ", because no space comes before the first word of the stream.
  EXPECT_EQ(count(" the"), 2);
  EXPECT_EQ(count("cat "), 3);
  EXPECT_EQ(count("at t"), 2);
  EXPECT_EQ(count("e ca"), 3);
  EXPECT_EQ(count("t th"), 2);
}

TEST_F(FourGramCountTool, ReducesTextToLettersAndSingleSpaces) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // none: the first input comes through standard input
    std::string stdin_text;
    std::string stream;  // what the text reduces to
  };
  // Every stream ends in a space, as the end of an input separates words too; hence "the ca" and
  // "t" stay apart. A backspace takes back the character before it, so "_\bd" leaves d, but one
  // after a newline does not join the words around it. Some literals are split because a hex
  // escape would take in the d of "dog".
  const Case kCases[] = {
      {"upper case folded", {"The CAT"}, "", "the cat "},
      {"separator runs", {"the  cat!!,\tthe-dog 42\r\n\r\n"}, "", "the cat the dog "},
      {"leading separators", {"  ...cat"}, "", " cat "},
      {"letters outside the alphabet",
       {"cats got\xC3\xA9"
        "dog"},
       "",
       "cat got dog "},
      {"code page 437 letter in any case", {"\xC3\x84t\xC3\xA4"}, "", "\x84t\x84 "},
      {"backspace erases", {"ca'\bt _\bd_\bo_\bg\n\bhot"}, "", "cat dog hot "},
      {"malformed bytes",
       {"cat\xFF"
        "dog ca\xC3t c\xC1\xA1t \xE2\x82"},
       "",
       "cat dog ca t c t "},
      {"files are one stream", {"the ca", "t"}, "", "the ca t "},
      {"standard input", {}, "the dog", "the dog "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string args = "abc.alp out.gl4";
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const std::string name = "text" + std::to_string(i) + ".txt";
      Write(name, c.files[i]);
      args += " " + name;
    }
    if (c.files.empty()) {
      Write("stdin.txt", c.stdin_text);
      args += " < stdin.txt";
    }
    // All cases write to the same out.gl4, so a failed run must stop the test here, or the table
    // of the case before would be compared.
    ASSERT_EQ(Run(args), 0) << stderr_;
    EXPECT_EQ(Table("out.gl4"), TableOf(c.stream));
  }
}

TEST_F(FourGramCountTool, ReportsErrorsWithoutWritingATable) {
  Write("text.txt", "the cat");
  Write("empty.alp", "Empty\r\n0\r\n");
  Write("bad.alp", "Bad\r\n2x\r\naa\r\n");
  std::filesystem::create_directory(Path("sub"));
  struct Case {
    const char* args;
    int status;
    const char* named;  // must appear in the message
  };
  // Wrong usage exits with 2, a fault in a file with 1. The first case names a good text before
  // the absent one, so the tool must leave no table even after input it could read.
  const Case kCases[] = {
      {"abc.alp out.gl4 text.txt none.txt", 1, "none.txt"},
      {"abc.alp out.gl4 sub", 1, "sub"},
      {"none.alp out.gl4 text.txt", 1, "none.alp"},
      {"empty.alp out.gl4 text.txt", 1, "empty.alp"},
      {"bad.alp out.gl4 text.txt", 1, "bad.alp"},
      {"abc.alp nodir/out.gl4 text.txt", 1, "nodir/out.gl4"},
      {"abc.alp", 2, "usage"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_NE(stderr_.find(c.named), std::string::npos) << stderr_;
    EXPECT_FALSE(std::filesystem::exists(Path("out.gl4")));
  }
}

}  // namespace
}  // namespace tapir::data_testing
