/*
 * Decides the order in which an alphabet's letters are taught and how many open the course,
 * weighing how often a letter occurs against how far its key lies from the resting fingers.
 * PlanFromTable reads the counts and hands them to MakeLessonPlan, which gets each letter's reach
 * from LetterReach, sorts, and then cuts the first lesson off the front of the sorted list.
 */
#include "lesson/plan.hpp"

#include <algorithm>

#include "langdata/generator.hpp"

namespace tapir::lesson {

namespace {

// Columns of the letter rows the fingers reach sideways: the index fingers' middle pair and the
// keys beyond the right little finger.
bool IsStretch(int column) { return column == 4 || column == 5 || column >= 10; }

// The claim of a letter on the next place in the order: its count halved per step of reach.
double Claim(const PlannedLetter& letter) {
  // A count of 800 at reach 2 claims 800 / 4 = 200, so it yields to a count of 300 at reach 0 or
  // 1.
  return static_cast<double>(letter.count) / static_cast<double>(1 << letter.reach);
}

}  // namespace

int KeyReach(int row, int column) {
  if (row < 0) return kNumberRowReach;
  const int rows_away = row == 1 ? 0 : 1;
  // Column 5 of the top row gives 1 + 1 = 2, the most a letter row can give, so it stays below
  // kNumberRowReach.
  return rows_away + (IsStretch(column) ? 1 : 0);
}

int LetterReach(std::uint8_t letter, const std::array<ShortString, 3>& key_rows,
                const ShortString& number_row) {
  // Starts at the highest value, which stands if no row holds the letter; each match can only
  // lower it.
  int reach = kOffKeyboardReach;
  for (int row = 0; row < 3; ++row) {
    const ShortString& keys = key_rows[static_cast<std::size_t>(row)];
    for (std::size_t column = 0; column < keys.size(); ++column) {
      if (keys[column] == letter) reach = std::min(reach, KeyReach(row, static_cast<int>(column)));
    }
  }
  for (std::size_t column = 0; column < number_row.size(); ++column) {
    if (number_row[column] == letter)
      reach = std::min(reach, KeyReach(-1, static_cast<int>(column)));
  }
  return reach;
}

LessonPlan MakeLessonPlan(const langdata::Alphabet& alphabet,
                          const std::array<ShortString, 3>& key_rows, const ShortString& number_row,
                          std::span<const std::int64_t> counts) {
  LessonPlan plan;
  std::int64_t total = 0;
  for (unsigned x = 1; x <= alphabet.Count && x < counts.size(); ++x) {
    if (counts[x] <= 0) continue;
    const std::uint8_t letter = alphabet.Letters[x].Letter;
    plan.letters.push_back({.position = static_cast<std::uint8_t>(x),
                            .letter = letter,
                            .reach = LetterReach(letter, key_rows, number_row),
                            .count = counts[x]});
    total += counts[x];
  }
  // The resting fingers' letters common enough to be drilled from the start.
  const auto resting = [&](const PlannedLetter& letter) {
    // Multiplied out to stay in whole numbers: of a total of 5000, a letter needs at least 50. The
    // total must be complete before this is called.
    return letter.reach == 0 && letter.count * 100 >= total * kRestingShare;
  };
  std::stable_sort(plan.letters.begin(), plan.letters.end(),
                   [&](const PlannedLetter& a, const PlannedLetter& b) {
                     // The group is compared before the claim, so a frequent letter out of reach
                     // cannot pass a resting one. Equal claims keep the alphabet order they were
                     // added in.
                     if (resting(a) != resting(b)) return resting(a);
                     return Claim(a) > Claim(b);
                   });
  std::int64_t covered = 0;
  for (const PlannedLetter& letter : plan.letters) {
    const bool enough =
        plan.first_lesson >= kFirstLessonLetters && covered * 100 >= total * kFirstLessonShare;
    // Resting letters form the front of the list, so stopping at the first other letter once there
    // is enough leaves none of them out. If the list ends before both minimums are met, the first
    // lesson holds every letter.
    if (!resting(letter) && enough) break;
    covered += letter.count;
    ++plan.first_lesson;
  }
  return plan;
}

}  // namespace tapir::lesson

namespace tapir::lesson {

std::optional<LessonPlan> PlanFromTable(platform::FileService& files, const std::string& table_file,
                                        const langdata::Alphabet& alphabet,
                                        const std::array<ShortString, 3>& key_rows,
                                        const ShortString& number_row) {
  const std::optional<std::vector<std::int64_t>> counts =
      langdata::TableLetterCounts(files, table_file, alphabet);
  if (!counts) return std::nullopt;
  return MakeLessonPlan(alphabet, key_rows, number_row, *counts);
}

}  // namespace tapir::lesson
