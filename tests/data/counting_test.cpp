// Counting the inputs in pieces on several threads gives what one reader and one counter over the
// whole stream give, wherever the pieces end and however many threads count them.
#include "language/counting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "language/failure.hpp"
#include "platform/utf8.hpp"
#include "support/wiki_dump.hpp"

namespace tapir::tools {
namespace {

// Bytes handed over at most `block` at a time, so that reads end anywhere too.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string bytes, std::size_t block) : bytes_(std::move(bytes)), block_(block) {}
  std::size_t Read(char* data, std::size_t size) override {
    // At the end of the bytes the third term is 0, so further reads return 0. A block of 0 would
    // look like the end at once.
    const std::size_t n = std::min({size, block_, bytes_.size() - at_});
    std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t block_;
  std::size_t at_ = 0;
};

// The name is what the opener searches by, so it must be unique within a list.
struct File {
  std::string name;
  TextFormat format;
  std::string bytes;
};

// Runs CountInputs over files held in memory. An Input carries only name and format; the opener
// finds the bytes by name and builds a new MemorySource on each call, with its own copy and
// position, so sources opened on different threads share nothing that changes.
Counted Count(const std::vector<File>& files, const CountSettings& settings,
              std::size_t block = 1 << 20) {
  std::vector<Input> inputs;
  for (const File& file : files) inputs.push_back({file.name, file.format});
  const InputOpener open = [&](const Input& input) -> std::unique_ptr<ByteSource> {
    for (const File& file : files) {
      if (file.name == input.name) return std::make_unique<MemorySource>(file.bytes, block);
    }
    throw Failure("no file " + input.name);
  };
  return CountInputs(inputs, open, settings);
}

// The reference: every line through one reader into one stream, counted by one counter.
FourGramTable WholeStreamTable(const std::vector<File>& files, const ReaderSettings& settings,
                               std::u32string_view alphabet, LetterCounts& letters) {
  // A single reader takes all files in turn, so whatever it carries from one input to the next is
  // part of the reference too.
  TextReader reader(settings);
  std::u32string stream;
  for (const File& file : files) {
    reader.StartInput(file.format);
    std::size_t line = 0;
    std::size_t column = 0;
    // A sample that is not valid UTF-8 gives no lines; the test is marked as failed but goes on
    // with the other files.
    const std::optional<std::vector<std::u32string>> lines = DecodeLines(file.bytes, line, column);
    EXPECT_TRUE(lines.has_value()) << file.name;
    if (lines) {
      for (const std::u32string& text : *lines) reader.PushLine(text, stream);
    }
  }
  CountLetters(stream, letters);
  return CountFourGrams(stream, alphabet);
}

// The samples put trouble where a cut may fall: CR LF, empty lines, backspaces, a two-byte letter,
// roff blocks over several lines and an empty input. "short.txt" holds one letter, fewer than a
// window's four, so windows around it must reach across inputs.
const std::vector<File> kFiles = {
    {"plain.txt", TextFormat::kPlain,
     "  The cat sat, the CAT ate.\r\n\n\nhat\tchat  \n  a\nthat\b\bis ca\xc3\xa4t\nthe end"},
    {"page.1", TextFormat::kRoff,
     ".TH CAT 1\n.SH NAME\ncat \\- a cat\n.nf\nthe hidden text\n.fi\n.B the\nteach\n.TS\nhat\n"
     ".TE\n.de XX\nchat\n..\n that cat\nthe \\fBcat\nhat\\fR ate tea\n.I hat\n"},
    {"fortunes", TextFormat::kFortunes, "The cat.\n-- A. Cat\n%\nQ: the hat?\n#|#|#|\n%\n"},
    {"short.txt", TextFormat::kPlain, "a"},
    {"empty.txt", TextFormat::kPlain, ""},
    {"dump.xml", TextFormat::kMediaWiki, std::string(support::kWikiDump)},
    {"last.txt", TextFormat::kPlain, "\n\n, . ;\nt\nh\n"},
};

TEST(CountInputsTest, PiecesAndThreadsGiveTheTableOfTheWholeStream) {
  const std::u32string alphabet = U"acehtä";
  const struct {
    const char* name;
    ReaderSettings reader;
  } kSettings[] = {
      {"plain", {}},
      {"filters",
       {.drop_apostrophe_words = true,
        .prose_only = true,
        .drop_english_lines = true,
        .drop_names = true,
        .drop_literals = true}},
      {"extra letters", {.extra = U","}},
  };
  for (const auto& setting : kSettings) {
    SCOPED_TRACE(setting.name);
    // The reference and CountInputs get the same string, so that a position means the same letter
    // in both tables.
    const std::u32string letters_counted = alphabet + setting.reader.extra;
    LetterCounts expected_letters;
    const FourGramTable expected =
        WholeStreamTable(kFiles, setting.reader, letters_counted, expected_letters);
    // Two nearly empty tables would agree whatever the code did.
    ASSERT_GT(expected.windows, 30u);
    // Sizes of 1 and 2 bytes are no longer than ä or CR LF, so piece ends fall due in the middle
    // of lines, line ends and characters; the largest leaves the small samples whole.
    for (std::size_t piece_bytes : {1, 2, 3, 7, 64, 700, 1 << 20}) {
      for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << piece_bytes << " bytes a piece, " << jobs << " jobs");
        const CountSettings settings{.reader = setting.reader,
                                     .alphabet = letters_counted,
                                     .jobs = jobs,
                                     .piece_bytes = piece_bytes};
        // Reads yield one byte for the smallest piece and at most three otherwise, so their ends
        // don't line up with those of the larger pieces.
        const Counted counted = Count(kFiles, settings, piece_bytes == 1 ? 1 : 3);
        ASSERT_TRUE(counted.table.has_value());
        EXPECT_EQ(counted.table->counts, expected.counts);
        EXPECT_EQ(counted.table->letters, expected.letters);
        EXPECT_EQ(counted.table->windows, expected.windows);

        // Counting without an alphabet must give the same letters. The default block applies here,
        // so this run also covers large reads.
        CountSettings letters_only = settings;
        letters_only.alphabet.reset();
        EXPECT_EQ(Count(kFiles, letters_only).letters, expected_letters);
      }
    }
  }
}

// A line longer than the longest held is read as several, each cut after a blank, or else
// before a character: words stay whole where there are blanks.
TEST(CountInputsTest, CutsOverlongLinesAfterABlankOrBeforeACharacter) {
  const std::vector<File> files = {
      {"long.txt", TextFormat::kPlain,
       "one two three four\nabcdefghijkl\na\u00e4\u00e4\u00e4\u00e4\u00e4\nhat"}};
  // The same text with the cuts written as line ends, for a longest line of 8 bytes.
  // "abcdefghijkl" has no blank and breaks after its eighth letter. The line with ä breaks after 7
  // bytes, 1 + 3 * 2, since a fourth ä would end at byte 9. The first line is cut after blanks,
  // which parts no word, so it stands unchanged.
  const std::vector<File> cut = {
      {"cut.txt", TextFormat::kPlain,
       "one two three four\nabcdefgh\nijkl\na\u00e4\u00e4\u00e4\n\u00e4\u00e4\nhat"}};
  const std::u32string alphabet = U"abcdefghijklnortuwä";
  LetterCounts letters;
  const FourGramTable expected = WholeStreamTable(cut, {}, alphabet, letters);
  // Pieces of at most 4 bytes are shorter than the longest line, so a long line spans several of
  // them.
  for (std::size_t piece_bytes : {1, 2, 3, 4}) {
    for (unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << piece_bytes << " bytes a piece, " << jobs << " jobs");
      const Counted counted = Count(files,
                                    {.reader = {},
                                     .alphabet = alphabet,
                                     .jobs = jobs,
                                     .piece_bytes = piece_bytes,
                                     .longest_line = 8},
                                    piece_bytes);
      EXPECT_EQ(counted.table->counts, expected.counts);
      EXPECT_EQ(counted.table->windows, expected.windows);
    }
  }
}

// Summed from the threads' tables, a count still stops at the largest a table holds.
TEST(CountInputsTest, SummedCountsStopAtTheLargest) {
  FourGramTable a{
      .n = 2, .counts = {FourGramCounter::kMaxCount - 1, 5}, .letters = 1, .windows = 2};
  const FourGramTable b{
      .n = 2, .counts = {7, FourGramCounter::kMaxCount}, .letters = 3, .windows = 4};
  // Both sums pass the maximum, kMaxCount - 1 + 7 and 5 + kMaxCount, and must stop there instead
  // of wrapping round to a small count. Letters and windows simply add up.
  AddTable(a, b);
  EXPECT_EQ(a.counts,
            (std::vector<std::uint32_t>{FourGramCounter::kMaxCount, FourGramCounter::kMaxCount}));
  EXPECT_EQ(a.letters, 4u);
  EXPECT_EQ(a.windows, 6u);
}

// The first malformed line in the stream's order is named with its input's line number, however
// the lines were spread over pieces and threads.
TEST(CountInputsTest, NamesTheFirstMalformedLineOfTheStream) {
  const std::vector<File> files = {
      {"good.txt", TextFormat::kPlain, "the cat\nsat\n"},
      {"bad.txt", TextFormat::kRoff, ".TH X 1\nthe\nca\xe9t\nok\n\xff\n"},
      {"worse.txt", TextFormat::kPlain, "\xff\n"},
  };
  for (std::size_t piece_bytes : {1, 4, 1 << 20}) {
    for (unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << piece_bytes << " bytes a piece, " << jobs << " jobs");
      try {
        Count(files, {.reader = {}, .alphabet = U"act", .jobs = jobs, .piece_bytes = piece_bytes});
        ADD_FAILURE() << "no failure";
      } catch (const Failure& failure) {
        // Only the text before the first ';' is compared, so what follows it may be reworded
        // freely.
        EXPECT_EQ(failure.message().substr(0, failure.message().find(';')),
                  "bad.txt:3: not valid UTF-8 (byte 3 of the line)");
      }
    }
  }
}

}  // namespace
}  // namespace tapir::tools
