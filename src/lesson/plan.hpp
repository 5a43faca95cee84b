#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "langdata/alphabet.hpp"
#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::lesson {

// How far a key lies from the resting fingers, in steps: 0 for the eight keys under them (home
// row's first four keys and the four after its two middle ones), one more for each row away
// from the home row, one more for a key the index or little finger must stretch sideways to (the
// two middle columns, the keys right of the little finger). A letter of the number row: 3; one
// not on the picture is typed some other way (a dead key, a shift level): 4.
inline constexpr int kNumberRowReach = 3;
inline constexpr int kOffKeyboardReach = 4;

// The reach of the key at column (0-based) of row: 0 the top letter row, 1 the home row, 2 the
// bottom row, -1 the number row (whose column 0 is the key left of 1).
int KeyReach(int row, int column);

// The reach of the letter byte (in the language's code page) on the picture's rows, the lowest
// where it appears more than once.
int LetterReach(std::uint8_t letter, const std::array<ShortString, 3>& key_rows,
                const ShortString& number_row);

struct PlannedLetter {
  std::uint8_t position = 0;  // in the alphabet
  std::uint8_t letter = 0;    // the byte in the language's code page
  int reach = 0;
  std::int64_t count = 0;  // occurrences in the language's text (the table's letter counts)
  bool operator==(const PlannedLetter&) const = default;
};

// The order the letters are taught in, and how many of them the first lesson holds.
struct LessonPlan {
  std::vector<PlannedLetter> letters;
  std::size_t first_lesson = 0;
};

// The first lesson holds at least this many letters...
inline constexpr std::size_t kFirstLessonLetters = 6;
// ...and at least this share (per cent) of the language's letters in running text, so that it
// holds the vowels that words are made with.
inline constexpr int kFirstLessonShare = 40;
// A letter under a resting finger is taught first when it makes at least this share (per cent)
// of the text; a rarer one would hardly come in the first lines, and takes its place by count.
inline constexpr int kRestingShare = 1;

// The plan for the alphabet on that keyboard, from the letters' counts by alphabet position
// (position 0, the space, is not a letter to learn). The letters under the resting fingers that
// make kRestingShare of the text come first, by count; the others follow by their claim, the
// count halved for every step of reach (ties by alphabet position). The first lesson is those
// resting letters and, while it has fewer than kFirstLessonLetters or covers less than
// kFirstLessonShare of the text, the next ones of the order. Letters the table never gives (count
// 0) cannot be practised and are left out.
LessonPlan MakeLessonPlan(const langdata::Alphabet& alphabet,
                          const std::array<ShortString, 3>& key_rows, const ShortString& number_row,
                          std::span<const std::int64_t> counts);

}  // namespace tapir::lesson

namespace tapir::lesson {

// The plan from the table's letter counts, or nothing when the table cannot be read whole.
std::optional<LessonPlan> PlanFromTable(platform::FileService& files, const std::string& table_file,
                                        const langdata::Alphabet& alphabet,
                                        const std::array<ShortString, 3>& key_rows,
                                        const ShortString& number_row);

}  // namespace tapir::lesson
