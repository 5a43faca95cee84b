#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The language builder's model: text reduced to letters and single blanks, and the four-gram
// table counted from it.
namespace tapir::tools {

// Unicode lower case from the C.UTF-8 locale, so the result does not depend on the user's.
char32_t LowerCase(char32_t c);
char32_t UpperCase(char32_t c);
bool IsLetter(char32_t c);

// Text as the table sees it: lower-cased, every character that is no letter (and not one of
// `extra`) a separator, a run of separators one blank, each line ending in one.
class LetterStream {
 public:
  // With drop_apostrophe_words, a word holding an apostrophe between letters ("don't", "l'uomo")
  // is left out whole: its pieces are no words of their own.
  explicit LetterStream(std::u32string extra = {}, bool drop_apostrophe_words = false)
      : extra_(std::move(extra)), drop_apostrophe_words_(drop_apostrophe_words) {}

  // A backspace erases the character before it on its line, so overstruck text keeps what was
  // written last.
  void AddLine(std::u32string_view line);

  const std::u32string& Text() const { return text_; }
  // How often each letter occurs.
  std::map<char32_t, std::uint64_t> LetterCounts() const;

 private:
  void Add(char32_t c);

  bool IsWordChar(char32_t c) const;
  void DropApostropheWords(std::u32string& line) const;

  std::u32string extra_;
  bool drop_apostrophe_words_;
  std::u32string text_;
};

// The alphabet of the `count` most frequent letters (all letters seen when count is 0) whose
// share of the letters is at least `min_share`, in code point order.
std::u32string MostFrequentLetters(const std::map<char32_t, std::uint64_t>& counts,
                                   std::size_t count, double min_share);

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

// Counts every window of four positions of the stream; position 0 is the blank, a letter's
// position is its first place in `alphabet` plus one, and characters not in it are blanks. A
// count stops at 2147483647.
FourGramTable CountFourGrams(const std::u32string& stream, std::u32string_view alphabet);

// The share of whole words, in 50 lines of 80 letters composed from the table by the trainer's
// generator with a fixed seed and no errors (the first and last word of each line may be cut off
// and are left out), that are words of the list. Letters are alphabet positions' characters.
double ComposedWordShare(const FourGramTable& table, std::u32string_view alphabet,
                         const std::unordered_set<std::u32string>& words, std::size_t& composed);

}  // namespace tapir::tools
