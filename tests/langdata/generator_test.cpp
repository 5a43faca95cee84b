#include "langdata/generator.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files_test.hpp"
#include "platform/std_random.hpp"
#include "platform/stop_request.hpp"
#include "support/fakes.hpp"
#include "support/language_files.hpp"

namespace tapir::langdata {
namespace {

using support::Everywhere;
using support::FourGramTable;
using testing::ExitStatusOf;

// Position p holds the letter 'a' + p - 1; position 0 the space.
Alphabet Letters(int count) {
  Alphabet alphabet;
  alphabet.Count = static_cast<std::uint8_t>(count);
  alphabet.Letters[0] = {' ', ' '};
  for (int p = 1; p <= count; ++p) {
    alphabet.Letters[p] = {'?', static_cast<std::uint8_t>('a' + p - 1)};
  }
  return alphabet;
}

// Logs every call made to the scripted source, in order: R reseed, B<m> below, U uniform.
class LoggingRandom : public fakes::ScriptedRandom {
 public:
  unsigned Below(unsigned m) override {
    log += "B" + std::to_string(m) + " ";
    return ScriptedRandom::Below(m);
  }
  double Uniform() override {
    log += "U ";
    return ScriptedRandom::Uniform();
  }
  void Reseed() override {
    log += "R ";
    ScriptedRandom::Reseed();
  }
  std::string log;
};

class GeneratorTest : public testing::FilesTest {
 protected:
  // The line composed, with every letter or only those of the set.
  ShortString Generate(std::uint16_t length, platform::RandomSource& random,
                       const LetterSet& letters = {}) {
    const GeneratedLine line = Compose(length, random, letters);
    EXPECT_FALSE(line.failure) << static_cast<int>(*line.failure);
    return line.text;
  }
  // Why the line could not be composed.
  std::optional<GeneratorFailure> FailureOf(std::uint16_t length, platform::RandomSource& random,
                                            const LetterSet& letters = {}) {
    const GeneratedLine line = Compose(length, random, letters);
    EXPECT_EQ(line.text.str(), "");
    EXPECT_EQ(files.OpenFiles(), 0);
    return line.failure;
  }
  GeneratedLine Compose(std::uint16_t length, platform::RandomSource& random,
                        const LetterSet& letters) {
    return GenerateLine(
        {.files = files, .table_file = "t.gl4", .alphabet = alphabet, .random = random},
        {.length = length, .errors = tally, .letters = letters}, state);
  }

  Alphabet alphabet = Letters(3);
  ErrorTally tally{};
  GeneratorState state;
};

TEST_F(GeneratorTest, FirstCallReseedsDrawsTheContextThenUAndFallbackPerLetter) {
  // The only continuation of (a, b, c) is a, so the letters replay the context oldest first.
  WriteFile("t.gl4",
            FourGramTable(4, [](unsigned a, unsigned, unsigned, unsigned x) { return x == a; }));
  LoggingRandom random;
  random.below = {1, 2, 3, 0, 0, 0, 0};
  random.uniform = {0.5, 0.5, 0.5, 0.5};
  EXPECT_EQ(Generate(4, random).str(), "abca");
  EXPECT_EQ(random.log, "R B4 B4 B4 U B4 U B4 U B4 U B4 ");
  EXPECT_EQ(state.Context, (std::array<std::uint8_t, 3>{2, 3, 1}));
  EXPECT_FALSE(state.FirstCall);

  // The next line carries on from the context and draws nothing more for it.
  random.log.clear();
  EXPECT_EQ(Generate(2, random).str(), "bc");
  EXPECT_EQ(random.log, "U B4 U B4 ");
  EXPECT_EQ(random.reseeds, 1);
}

TEST_F(GeneratorTest, OnlyTheStrictComparisonDecides) {
  // Weighted counts (0, 5, 0, 5): sums (0, 5, 5, 10).
  WriteFile("t.gl4", FourGramTable(4, Everywhere({0, 5, 0, 5})));
  struct Case {
    double u;
    char letter;
  };
  const Case kCases[] = {{0.0, 'a'}, {0.49, 'a'}, {0.5, 'c'}, {0.999, 'c'}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.u);
    fakes::ScriptedRandom random;
    random.uniform = {c.u};
    random.below = {0, 0, 0, 2};  // a fallback of position 2 must not be taken
    state = {};
    EXPECT_EQ(Generate(1, random).str(), std::string(1, c.letter));
  }
}

TEST_F(GeneratorTest, WeightsWrapAsSixteenAndThirtyTwoBitValues) {
  alphabet = Letters(2);
  struct Case {
    const char* name;
    std::vector<std::int32_t> counts;
    std::uint16_t tally0, tally1;
    double u;
    char letter;
  };
  const Case kCases[] = {
      // Factors 8 and 6 (tally 9363 wraps): weighted (8, 6, 2), sums (8, 14, 16).
      {"threshold 7 picks position 0", {1, 1, 2}, 1, 9363, 7.0 / 16, ' '},
      {"threshold 8 picks position 1", {1, 1, 2}, 1, 9363, 8.0 / 16, 'a'},
      {"threshold 13 picks position 1", {1, 1, 2}, 1, 9363, 13.0 / 16, 'a'},
      {"threshold 14 picks position 2", {1, 1, 2}, 1, 9363, 14.0 / 16, 'b'},
      // 2^29 x 8 wraps to 0, so only the last two positions carry weight.
      {"a product wraps to 0", {1 << 29, 1, 1}, 1, 0, 0.0, 'a'},
      {"negative counts subtract", {-1, 2, 1}, 0, 0, 0.0, 'a'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.gl4", FourGramTable(3, Everywhere(c.counts)));
    tally = {};
    tally[0] = c.tally0;
    tally[1] = c.tally1;
    fakes::ScriptedRandom random;
    random.uniform = {c.u};
    state = {};
    EXPECT_EQ(Generate(1, random).str(), std::string(1, c.letter));
  }
}

TEST_F(GeneratorTest, ContextWithoutPositiveTotalMovesByTheFallback) {
  alphabet = Letters(2);
  // (0,0,0) has no continuation; (0,0,1) a sum that wraps negative; the rest continue with b.
  WriteFile("t.gl4",
            FourGramTable(3, [](unsigned a, unsigned b, unsigned c, unsigned x) -> std::int32_t {
              if (a == 0 && b == 0 && c == 0) return 0;
              if (a == 0 && b == 0 && c == 1) return x == 0 ? 0x7FFFFFFF : 1;
              return x == 2;
            }));
  fakes::ScriptedRandom random;
  random.below = {0, 0, 0, 1, 1, 1, 1};
  random.uniform = {0.5, 0.5, 0.5, 0.5};
  EXPECT_EQ(Generate(2, random).str(), "bb");
  // Chosen: the fallback 1 in (0,0,0); position 0 by the scan in (0,0,1), whose total is
  // negative, so nothing is written for it either; then b twice, whose fallbacks go unused.
  EXPECT_EQ(state.Context, (std::array<std::uint8_t, 3>{0, 2, 2}));
  EXPECT_TRUE(random.below.empty());
  EXPECT_TRUE(random.uniform.empty());
}

TEST_F(GeneratorTest, EmptyAlphabetGivesSpacesFromTheOneRecord) {
  alphabet = Letters(0);
  WriteFile("t.gl4", FourGramTable(1, Everywhere({3})));
  fakes::ScriptedRandom random;
  EXPECT_EQ(Generate(80, random).str(), std::string(80, ' '));
}

TEST_F(GeneratorTest, LineKeepsAt255LettersButDrawsThemAll) {
  alphabet = Letters(1);
  WriteFile("t.gl4", FourGramTable(2, Everywhere({0, 1})));
  fakes::ScriptedRandom random;
  random.uniform.assign(301, 0.5);
  EXPECT_EQ(Generate(300, random).str(), std::string(255, 'a'));
  EXPECT_EQ(random.uniform.size(), 1u);
}

TEST_F(GeneratorTest, LengthZeroOpensTheTableAndReadsNothing) {
  fakes::ScriptedRandom random;
  WriteFile("t.gl4", "");
  EXPECT_EQ(Generate(0, random).str(), "");
  files.Remove("t.gl4");
  EXPECT_EQ(FailureOf(0, random), GeneratorFailure::kTableNotOpened);
}

TEST_F(GeneratorTest, FailuresOfTheTableFileAreTyped) {
  using Op = fakes::MemoryFileService::Operation;
  struct Case {
    const char* name;
    std::size_t records;  // the table's length; 0: no table
    Op operation;         // the failing operation, with its error and the calls it lets pass
    int error;
    int skip;
    GeneratorFailure failure;
  };
  const Case kCases[] = {
      {"no table", 0, Op::kOpen, 0, 0, GeneratorFailure::kTableNotOpened},
      {"table not accessible", 64, Op::kOpen, EACCES, 0, GeneratorFailure::kTableNotOpened},
      {"short read: the third context lies beyond the end", 6, Op::kRead, 0, 0,
       GeneratorFailure::kTableTooShort},
      {"the first read fails", 64, Op::kReadAt, EIO, 0, GeneratorFailure::kTableTooShort},
      {"the fourth letter's read fails", 64, Op::kReadAt, EIO, 3, GeneratorFailure::kTableTooShort},
  };
  alphabet = Letters(1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    files.Remove("t.gl4");
    if (c.records > 0) WriteFile("t.gl4", FourGramTable(2, Everywhere({0, 1}), c.records));
    if (c.error != 0) files.FailOn("t.gl4", c.operation, c.error, c.skip);
    fakes::ScriptedRandom random;
    state = {};
    EXPECT_EQ(FailureOf(4, random), c.failure);
  }
}

TEST_F(GeneratorTest, CloseThatFailsIsTheFatalIoErrorStop) {
  alphabet = Letters(1);
  WriteFile("t.gl4", FourGramTable(2, Everywhere({0, 1})));
  files.FailOn("t.gl4", fakes::MemoryFileService::Operation::kClose, ENOSPC);
  fakes::ScriptedRandom random;
  std::string message;
  EXPECT_EQ(ExitStatusOf([&] { Compose(4, random, {}); }, &message), ENOSPC);
  EXPECT_EQ(message, "Tapir: I/O error 28 (No space left on device) in file \"t.gl4\"");
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(GeneratorTest, EachLetterIsOnePositionalReadOfTheTable) {
  using Op = fakes::MemoryFileService::Operation;
  alphabet = Letters(1);
  WriteFile("t.gl4", FourGramTable(2, Everywhere({0, 1}), 16));
  // Plain reads would fail; the fifth positional read would too.
  files.FailOn("t.gl4", Op::kRead, EIO);
  files.FailOn("t.gl4", Op::kReadAt, EIO, 4);
  fakes::ScriptedRandom random;
  EXPECT_EQ(Generate(4, random).str(), "aaaa");
  EXPECT_EQ(FailureOf(1, random), GeneratorFailure::kTableTooShort);
}

TEST_F(GeneratorTest, ShortTableWorksUntilAContextBeyondItsEnd) {
  alphabet = Letters(1);
  // From (0,0,0) the letters a, a, a lead to (1,1,1), whose records 14 and 15 are the last.
  struct Case {
    const char* name;
    std::size_t records;
    std::uint16_t length;
    bool fails;
  };
  const Case kCases[] = {
      {"whole table", 16, 4, false},
      {"records up to the third context suffice", 8, 3, false},
      {"context beyond the end", 8, 4, true},
      {"context only partly there", 15, 4, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.gl4", FourGramTable(2, Everywhere({0, 1}), c.records));
    fakes::ScriptedRandom random;
    state = {};
    const GeneratedLine line = Compose(c.length, random, {});
    if (c.fails) {
      EXPECT_EQ(line.failure, GeneratorFailure::kTableTooShort);
      EXPECT_EQ(line.text.str(), "");
    } else {
      EXPECT_FALSE(line.failure);
      EXPECT_EQ(line.text.str(), std::string(c.length, 'a'));
    }
  }
}

TEST_F(GeneratorTest, TableWithoutAnyTextFailsInsteadOfLooping) {
  for (const int letters : {2, 0}) {
    SCOPED_TRACE(letters);
    alphabet = Letters(letters);
    // Negative and wrapping counts make no positive total either.
    WriteFile("t.gl4", FourGramTable(letters + 1u, Everywhere({0, -1, 0})));
    fakes::ScriptedRandom random;
    state = {};
    EXPECT_EQ(FailureOf(80, random), GeneratorFailure::kNoPositiveCount);
  }
}

// The walk stays among empty contexts for far longer than the limit; the scan then finds the
// one context with a letter, and composing goes on until the walk reaches it.
TEST_F(GeneratorTest, OneProductiveContextIsReachedHoweverLongTheWalk) {
  alphabet = Letters(1);
  WriteFile("t.gl4", FourGramTable(2, [](unsigned a, unsigned b, unsigned c, unsigned x) {
              return a == 0 && b == 0 && c == 0 && x == 1;
            }));
  fakes::ScriptedRandom random;
  random.below.assign(3 + kMaxEmptyContexts + 50000, 1);  // (1,1,1), then fallbacks of 1
  EXPECT_EQ(Generate(3, random).str(), "aaa");            // then fallbacks of 0 lead to (0,0,0)
  EXPECT_TRUE(random.below.empty());
}

// Counts below 0 steer the walk: (0,0,0) with the sums (5, -5) always chooses position 0, so
// it never leaves, though (1,1,1) would give letters.
TEST_F(GeneratorTest, WalkCaughtInACircleWithoutLettersEnds) {
  alphabet = Letters(1);
  WriteFile("t.gl4", FourGramTable(2, [](unsigned a, unsigned b, unsigned c, unsigned x) {
              if (a + b + c == 0) return x == 0 ? 5 : -10;
              return a + b + c == 3 && x == 1 ? 1 : 0;
            }));
  fakes::ScriptedRandom random;
  EXPECT_EQ(FailureOf(1, random), GeneratorFailure::kNoReachableCount);
}

TEST_F(GeneratorTest, ShortTableIsJudgedByTheContextsItHolds) {
  alphabet = Letters(1);
  // Contexts 0 to 3 are there and empty; the walk never leaves (0,0,0) before the limit.
  WriteFile("t.gl4", FourGramTable(2, Everywhere({0, 0}), 8));
  fakes::ScriptedRandom random;
  EXPECT_EQ(FailureOf(1, random), GeneratorFailure::kTableTooShort);
}

// A source that requests the stop on its nth draw of a fallback, as a signal would.
class StoppingRandom : public fakes::ScriptedRandom {
 public:
  explicit StoppingRandom(int n) : left_(n) {}
  unsigned Below(unsigned m) override {
    if (--left_ == 0) platform::RequestStop(143);
    return ScriptedRandom::Below(m);
  }

 private:
  int left_;
};

TEST_F(GeneratorTest, RequestedStopEndsComposingAtTheNextContext) {
  alphabet = Letters(1);
  WriteFile("t.gl4", FourGramTable(2, Everywhere({0, 0})));  // would walk 100,000 contexts
  StoppingRandom random(1000);
  EXPECT_EQ(ExitStatusOf([&] { Generate(80, random); }), 143);
  platform::ClearStopRequest();
  EXPECT_EQ(state.Context, (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(ExitStatusOf([&] { Generate(0, random); }), -1) << "the request is gone";
}

TEST_F(GeneratorTest, TheBackOffsSumsAreReadOnceForTheRun) {
  // Every context but (c, c, c) continues with c only, so that a set without c backs off at
  // every letter down to the letters' frequencies, where only (c, c, c)'s a and b count.
  WriteFile("t.gl4", FourGramTable(4, [](unsigned a, unsigned b, unsigned c, unsigned x) {
              return a == 3 && b == 3 && c == 3 ? x == 1 || x == 2 : x == 3;
            }));
  const LetterSet without_c = LetterSet::Only({1, 2});
  std::mt19937 engine(7);
  fakes::ScriptedRandom random;
  for (int line = 0; line < 2; ++line) {
    random.uniform.clear();
    for (int i = 0; i < 40; ++i) random.uniform.push_back((engine() % 1000) / 1000.0);
    random.below.assign(43, 0);
    const int before = files.ReadAtCalls();
    const std::string text = Compose(40, random, without_c).text.str();
    EXPECT_EQ(text.size(), 40u);
    EXPECT_EQ(text.find_first_not_of(" ab"), std::string::npos) << text;
    EXPECT_NE(text.find('b'), std::string::npos) << text;
    // The second line reads each letter's own context and nothing else.
    if (line == 1) {
      EXPECT_EQ(files.ReadAtCalls() - before, 40) << text;
    }
  }
}

TEST_F(GeneratorTest, LettersOutsideTheSetAreNeverDrawnAndDeadEndsBackOff) {
  // Positions 0 space, 1 a, 2 b, 3 c; the set without c. Each case composes one letter from the
  // context "aaa".
  const LetterSet kEvery;
  const LetterSet kWithoutC = LetterSet::Only({1, 2});
  struct Case {
    const char* name;
    support::CountFunction counts;
    LetterSet letters;
    double u;
    const char* line;
    std::uint8_t last;  // the position that the context ends in afterwards
  };
  const Case kCases[] = {
      // Every context: a 1, c 1.
      {"every letter", Everywhere({0, 1, 0, 1}), kEvery, 0.99, "c", 3},
      {"a subset, from the context itself", Everywhere({0, 1, 0, 1}), kWithoutC, 0.99, "a", 1},
      // "aaa" continues with c only; "?aa" with b 2 after a space, a 2 after "b".
      {"a dead end backs off to the last two",
       [](unsigned a, unsigned b, unsigned c, unsigned x) -> std::int32_t {
         if (b != 1 || c != 1) return x == 0;
         if (a == 1) return x == 3;
         return a == 0 ? 2 * (x == 2) : a == 2 ? 2 * (x == 1) : 0;
       },
       kWithoutC, 0.6, "b", 2},
      {"every letter: the dead end's own c",
       [](unsigned a, unsigned b, unsigned c, unsigned x) -> std::int32_t {
         return b == 1 && c == 1 && a == 1 ? x == 3 : x == 0;
       },
       kEvery, 0.6, "c", 3},
      // "?aa" continues with c only, "??a" otherwise with b, the rest with a space.
      {"then to the last one",
       [](unsigned, unsigned b, unsigned c, unsigned x) -> std::int32_t {
         if (c != 1) return x == 0;
         return b == 1 ? x == 3 : x == 2;
       },
       kWithoutC, 0.0, "b", 2},
      // Every context ending in a continues with c, the others with b.
      {"then to the letters' frequencies",
       [](unsigned, unsigned, unsigned c, unsigned x) -> std::int32_t {
         return c == 1 ? x == 3 : x == 2;
       },
       kWithoutC, 0.0, "b", 2},
      // Counts below 0 weigh nothing in the shorter contexts: b sums 1 + 1 + 0 there, as a
      // does, not 1 + 1 - 1 (which would make u = 0.55 choose a).
      {"counts below 0 count as 0 in the sums",
       [](unsigned a, unsigned b, unsigned c, unsigned x) -> std::int32_t {
         if (a == 1 && b == 1 && c == 1) return x == 3;
         if (b != 1 || c != 1) return 0;
         if (x == 2) return a == 3 ? -1 : 1;
         return x == 1 && a != 3;
       },
       kWithoutC, 0.55, "b", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.gl4", FourGramTable(4, c.counts));
    state = {.Context = {1, 1, 1}, .FirstCall = false, .Shorter = {}};  // a new table: a new run
    fakes::ScriptedRandom random;
    random.uniform = {c.u};
    EXPECT_EQ(Generate(1, random, c.letters).str(), c.line);
    EXPECT_EQ(state.Context, (std::array<std::uint8_t, 3>{1, 1, c.last}));
    EXPECT_TRUE(random.uniform.empty()) << "one draw for the one letter";
  }
}

TEST_F(GeneratorTest, SetOfLettersThatNeverOccurGivesNoText) {
  // Only b and c ever follow; a is all the set holds besides the space.
  WriteFile("t.gl4", FourGramTable(4, Everywhere({0, 0, 1, 1})));
  fakes::ScriptedRandom random;
  EXPECT_EQ(FailureOf(10, random, LetterSet::Only({1})), GeneratorFailure::kNoPositiveCount);
  // With every letter the same table composes.
  state = {};
  EXPECT_EQ(Generate(4, random).size(), 4u);
}

TEST_F(GeneratorTest, FirstContextAndFallbacksAreDrawnFromTheSet) {
  // The set {space, a, c}: three positions. "b" after any context.
  WriteFile("t.gl4", FourGramTable(4, Everywhere({0, 0, 1, 0})));
  LoggingRandom random;
  random.below = {2, 1, 0, 2, 1};
  EXPECT_EQ(FailureOf(1, random, LetterSet::Only({1, 3})), GeneratorFailure::kNoPositiveCount);
  EXPECT_EQ(random.log.substr(0, 20), "R B3 B3 B3 U B3 U B3");
  // The context drawn (c, a, space), then the fallbacks c and a, then spaces.
  EXPECT_EQ(state.Context, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST_F(GeneratorTest, LinesFromASubsetHoldEachOfItsLettersAndNoOther) {
  alphabet = Letters(6);
  // Counts of every kind, many contexts without any letter of the set.
  WriteFile("t.gl4", FourGramTable(7, [](unsigned a, unsigned b, unsigned c, unsigned x) {
              return static_cast<std::int32_t>((a * 7 + b * 3 + c * 5 + x * 11) % 13 < 4 ? x : 0);
            }));
  const LetterSet set = LetterSet::Only({2, 4, 5});
  platform::StdRandom random([] { return std::uint64_t{20240601}; });
  std::string all;
  for (int line = 0; line < 20; ++line) all += Generate(80, random, set).str();
  EXPECT_EQ(all.size(), 1600u);
  EXPECT_EQ(all.find_first_not_of(" bde"), std::string::npos);
  for (const char letter : {'b', 'd', 'e'}) EXPECT_NE(all.find(letter), std::string::npos);
}

TEST_F(GeneratorTest, LetterMissedOnceIsDrawnAboutEightTimesAsOften) {
  alphabet = Letters(2);
  // Space never follows; a and b are equally likely in every context.
  WriteFile("t.gl4", FourGramTable(3, Everywhere({0, 1000, 1000})));
  struct Case {
    std::uint16_t errors_on_a;
    double low, high;
  };
  const Case kCases[] = {{0, 0.85, 1.15}, {1, 6.5, 9.5}, {2, 13.0, 17.0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.errors_on_a);
    tally = {};
    tally[1] = c.errors_on_a;
    platform::StdRandom random([] { return std::uint64_t{20240601}; });
    state = {};
    int a = 0;
    int b = 0;
    for (int line = 0; line < 50; ++line) {
      const ShortString text = Generate(80, random);
      for (char ch : text.view()) (ch == 'a' ? a : b)++;
    }
    ASSERT_GT(b, 0);
    const double ratio = static_cast<double>(a) / b;
    EXPECT_GT(ratio, c.low);
    EXPECT_LT(ratio, c.high);
  }
}

}  // namespace
}  // namespace tapir::langdata
