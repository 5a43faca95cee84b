// The order letters are taught in: resting fingers first, then by count and reach; the first
// lesson big enough to compose text from.
#include "lesson/plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapir::lesson {
namespace {

const std::array<ShortString, 3> kQwerty = {"qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"};
const ShortString kNumberRow = "`1234567890-=\\";

TEST(KeyReachTest, StepsFromTheRestingFingers) {
  struct Case {
    char letter;
    int reach;
  };
  const Case cases[] = {
      {'a', 0},
      {'f', 0},
      {'j', 0},
      {';', 0},  // under the resting fingers
      {'g', 1},
      {'h', 1},
      {'\'', 1},  // home row, a stretch sideways
      {'e', 1},
      {'m', 1},
      {'p', 1},  // a row away
      {'t', 2},
      {'y', 2},
      {'b', 2},
      {'[', 2},  // a row away and a stretch
      {'1', kNumberRowReach},
      {'\x82', kOffKeyboardReach},  // not on the picture
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LetterReach(static_cast<std::uint8_t>(c.letter), kQwerty, kNumberRow), c.reach)
        << c.letter;
  }
}

// An alphabet of the given letters, positions 1 on.
langdata::Alphabet AlphabetOf(const std::string& letters) {
  langdata::Alphabet alphabet;
  alphabet.Count = static_cast<std::uint8_t>(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto letter = static_cast<std::uint8_t>(letters[i]);
    alphabet.Letters[i + 1] = {letter, letter};
  }
  return alphabet;
}

// English letter frequencies, per ten thousand, in alphabet order.
const std::vector<std::int64_t> kEnglishCounts = {1800, 817, 149, 278, 425, 1270, 223, 202, 609,
                                                  697,  15,  77,  403, 241, 675,  751, 193, 10,
                                                  599,  633, 906, 276, 98,  236,  15,  197, 7};

std::string Order(const LessonPlan& plan) {
  std::string order;
  for (const PlannedLetter& letter : plan.letters) order += static_cast<char>(letter.letter);
  return order;
}

TEST(LessonPlanTest, RestingFingersFirstThenCountHalvedPerStepOfReach) {
  const LessonPlan plan =
      MakeLessonPlan(AlphabetOf("abcdefghijklmnopqrstuvwxyz"), kQwerty, kNumberRow, kEnglishCounts);
  ASSERT_EQ(plan.letters.size(), 26u);
  // a s d l f by count; then e (1270/2), o (751/2), i (697/2), h (609/2), r (599/2), t (906/4),
  // ...; k and j, under resting fingers but under 1 % of the text, by their counts alone.
  EXPECT_EQ(Order(plan), "asdlfeoihrtncumwgpkyvbjxqz");
  // The five resting letters hold 25 %: e and o bring it over 40 %.
  EXPECT_EQ(plan.first_lesson, 7u);
}

TEST(LessonPlanTest, FirstLessonGrowsToSixLettersAndFortyPerCent) {
  struct Case {
    std::array<ShortString, 3> rows;
    std::size_t first_lesson;
    const char* first_letters;
  };
  // With only a, s under the resting fingers, the next letters by claim join until there are
  // six; a home row that holds most of the text needs nothing more.
  const Case cases[] = {
      {{"qwertyuiop[]", "as--------'", "zxcvbnm,./"}, 6, "aseoir"},
      {{"qwertyuiop[]", "aoeu--htns-", "zxcvbnm,./"}, 8, "etaonshu"},
  };
  for (const Case& c : cases) {
    const LessonPlan plan = MakeLessonPlan(AlphabetOf("abcdefghijklmnopqrstuvwxyz"), c.rows,
                                           kNumberRow, kEnglishCounts);
    EXPECT_EQ(plan.first_lesson, c.first_lesson) << c.rows[1].size();
    EXPECT_EQ(Order(plan).substr(0, c.first_lesson), c.first_letters);
  }
}

TEST(LessonPlanTest, LettersTheTableNeverGivesAreLeftOut) {
  const std::vector<std::int64_t> counts = {10, 5, 0, 7, -3};
  const LessonPlan plan = MakeLessonPlan(AlphabetOf("abcd"), kQwerty, kNumberRow, counts);
  EXPECT_EQ(Order(plan), "ac");
  EXPECT_EQ(plan.first_lesson, 2u);
}

}  // namespace
}  // namespace tapir::lesson
