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

// Letter counts as they are gathered: an array for the letters below U+3000, a map above.
class LetterTally {
 public:
  LetterTally() : low_(kLow, 0) {}
  void Add(char32_t c) {
    if (c < kLow) {
      ++low_[c];
    } else {
      ++high_[c];
    }
  }
  void Add(std::u32string_view stream) {
    for (char32_t c : stream) {
      if (c != U' ') Add(c);
    }
  }
  // Adds the counts to `counts`.
  void AddTo(LetterCounts& counts) const;

 private:
  static constexpr char32_t kLow = 0x3000;
  std::vector<std::uint64_t> low_;
  LetterCounts high_;
};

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
//
// Pieces can also be counted apart, each by a counter of its own from a fresh start, and joined
// in their order afterwards (JoinPieces): each counter counts the windows inside its piece, and
// the first three positions it saw (the positions while carry().filled < 3) are kept, so the
// windows that end in them and begin in the pieces before are counted at the join.
class FourGramCounter {
 public:
  explicit FourGramCounter(std::u32string_view alphabet, CountCarry carry = {});

  void Push(std::u32string_view piece);
  // Positions of the stream, in order.
  void PushPositions(const std::uint8_t* positions, std::size_t count);
  // The same for positions of which no two blanks follow each other.
  void PushSingleBlanks(const std::uint8_t* positions, std::size_t count);
  void PushPosition(std::uint8_t position) { PushPositions(&position, 1); }
  // The position of a character of the reduced stream (a lower-case letter or the blank).
  std::uint8_t PositionOf(char32_t c) const {
    if (c < kDirect) return direct_[c];
    const std::size_t found = alphabet_.find(c);
    return static_cast<std::uint8_t>(found == std::u32string::npos ? 0 : found + 1);
  }

  // Starts a piece counted apart: the carry is cleared, the table kept.
  void StartPiece() { carry_ = {}; }
  // The first positions of the piece since StartPiece (carry().filled of them, at most 3).
  const std::array<std::uint8_t, 3>& head() const { return head_; }

  const CountCarry& carry() const { return carry_; }
  // The table counted so far, handed over; the counter is spent.
  FourGramTable TakeTable();

  static constexpr std::uint32_t kMaxCount = 2147483647;

 private:
  static constexpr char32_t kDirect = 0x3000;

  // Counts positions of which no two blanks follow each other and the first is not a blank that
  // follows one.
  void CountPositions(const std::uint8_t* positions, std::size_t size);

  std::u32string alphabet_;
  std::vector<std::uint8_t> direct_;  // the positions of the characters below kDirect
  CountCarry carry_;
  std::array<std::uint8_t, 3> head_{};
  std::vector<std::uint8_t> kept_;      // the positions pushed, runs of blanks made one
  std::vector<std::uint32_t> records_;  // their windows' record numbers
  // The counts are kept in two parts, so that what is counted most often is a table a quarter of
  // the size, which a processor's cache holds more of: the count modulo 256 here, and the rest
  // in table_.counts, which a count reaching 256 adds to.
  std::vector<std::uint8_t> low_counts_;
  FourGramTable table_;
};

// What a piece counted apart leaves for the join: its first positions and its last carry.
struct PieceEnds {
  std::array<std::uint8_t, 3> head{};  // end.filled of them
  CountCarry end;
};

// Adds `from`'s counts to `into`'s (each stopping at 2147483647), and its letters and windows.
void AddTable(FourGramTable& into, const FourGramTable& from);

// Counts, into `table`, the windows across the ends of pieces counted apart, given in their
// order: the table then holds what one counter over the whole stream would.
void JoinPieces(FourGramTable& table, const std::vector<PieceEnds>& pieces);

// The table of a whole stream.
FourGramTable CountFourGrams(std::u32string_view stream, std::u32string_view alphabet);

// The share of whole words, in 50 lines of 80 letters composed from the table by the trainer's
// generator with a fixed seed and no errors (the first and last word of each line may be cut off
// and are left out), that are words of the list. Letters are alphabet positions' characters.
double ComposedWordShare(const FourGramTable& table, std::u32string_view alphabet,
                         const std::unordered_set<std::u32string>& words, std::size_t& composed);

}  // namespace tapir::tools
