#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// The language builder's model: the letters' counts and the four-gram table counted from the
// text the reader gives (see text_reader.hpp), and the share of real words in what the table
// composes.
namespace tapir::tools {

using LetterCounts = std::map<char32_t, std::uint64_t>;

// Adds how often each letter of the stream occurs (every character but the blank).
void CountLetters(std::u32string_view stream, LetterCounts& counts);

// The alphabet of the `count` most frequent letters (all letters seen when count is 0) whose
// share of the letters is at least `min_share`, in code point order.
std::u32string MostFrequentLetters(const LetterCounts& counts, std::size_t count, double min_share);

struct FourGramTable {
  unsigned n = 1;  // the letters plus the space
  std::vector<std::uint32_t> counts;
  std::uint64_t letters = 0;
  std::uint64_t windows = 0;

  // Contexts that some letter or the space follows.
  std::uint64_t ContextsSeen() const;
  // n^4 signed 32-bit little-endian counts.
  std::string Bytes() const;
};

// What counting carries from one piece of the stream to the next, a plain value: the last three
// positions, how many of them there are yet (fewer at the stream's start), and whether the last
// one is the blank (a run of blanks is one position).
struct CountCarry {
  std::array<std::uint8_t, 3> context{};
  int filled = 0;
  bool after_blank = false;
};

// Counts the table of a stream pushed in pieces: every window of four positions is counted once,
// wherever the pieces end. Position 0 is the blank, a letter's position is its first place in
// the alphabet plus one, and characters not in it are blanks. A count stops at 2147483647.
class FourGramCounter {
 public:
  explicit FourGramCounter(std::u32string_view alphabet, CountCarry carry = {});

  void Push(std::u32string_view piece);

  const CountCarry& carry() const { return carry_; }
  // The table counted so far, handed over; the counter is spent.
  FourGramTable TakeTable() { return std::move(table_); }

 private:
  std::u32string alphabet_;
  CountCarry carry_;
  FourGramTable table_;
};

// The table of a whole stream.
FourGramTable CountFourGrams(std::u32string_view stream, std::u32string_view alphabet);

// The share of whole words, in 50 lines of 80 letters composed from the table by the trainer's
// generator with a fixed seed and no errors (the first and last word of each line may be cut off
// and are left out), that are words of the list. Letters are alphabet positions' characters.
double ComposedWordShare(const FourGramTable& table, std::u32string_view alphabet,
                         const std::unordered_set<std::u32string>& words, std::size_t& composed);

}  // namespace tapir::tools
