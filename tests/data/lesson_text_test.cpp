// Lines of each lesson stage, composed from the first letters of each shipped language's plan,
// hold only those letters, every one of them, and mostly words of the language: the share of
// whole words that its dictionary knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/shipped_data.hpp"
#include "data/word_checker.hpp"
#include "langdata/alphabet.hpp"
#include "langdata/code_page_setting.hpp"
#include "langdata/generator.hpp"
#include "langdata/settings.hpp"
#include "lesson/plan.hpp"
#include "platform/posix/posix_file_service.hpp"
#include "platform/std_random.hpp"

namespace tapir::data_testing {
namespace {

struct Language {
  const char* name;
  // The share of words at 6, 10 and 15 letters: some ten points below the shares measured,
  // which the README lists.
  std::array<double, 3> minimum;
};

const Language kLanguages[] = {
    {"eng", {0.60, 0.60, 0.50}},
    {"deu", {0.55, 0.40, 0.50}},
    {"fra", {0.50, 0.40, 0.50}},
    {"spa", {0.70, 0.45, 0.40}},
    {"ita", {0.65, 0.40, 0.40}},
    {"por", {0.60, 0.50, 0.35}},
    {"pol", {0.55, 0.45, 0.45}},
    {"rus", {0.35, 0.20, 0.45}},
    {"nld", {0.55, 0.65, 0.55}},
    // The home row alone, with e, makes few Swedish words: most want r, n or t.
    {"swe", {0.10, 0.35, 0.40}},
    {"dan", {0.30, 0.55, 0.50}},
    {"nob", {0.50, 0.40, 0.55}},
    // Long words of many endings, as in the text composed from the whole alphabet.
    {"fin", {0.25, 0.25, 0.20}},
    {"ces", {0.50, 0.40, 0.30}},
    // No n nor z (of sz and zs) before 17 and 18 letters.
    {"hun", {0.25, 0.25, 0.20}},
    {"ron", {0.30, 0.50, 0.35}},
    {"tur", {0.40, 0.30, 0.35}},
    // Nearly every Greek word of two syllables or more carries an accent, and the accented
    // vowels, typed with a dead key, come late in the plan, as does the final sigma.
    {"ell", {0.15, 0.10, 0.30}},
    {"ukr", {0.30, 0.25, 0.50}},
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// The lessons' stages: the first 6, 10 and 15 letters of each language's plan (no fewer than its
// first lesson holds), the last of them drilled as the lesson drills its newest letter. Lines
// hold those letters only, each of them, and mostly words.
struct LessonStage {
  std::size_t letters;
  double minimum;  // share of composed words that are words of the language
};

class LessonText : public ::testing::TestWithParam<Language> {};

TEST_P(LessonText, EveryStageIsComposedOfItsLettersAndMostlyOfWords) {
  const Language& language = GetParam();
  const Dictionary& dictionary = DictionaryOf(language.name);
  const std::string not_built_in = WordChecker::NotBuiltIn(dictionary);
  if (!not_built_in.empty()) GTEST_SKIP() << not_built_in;
  platform::PosixFileService files;
  const std::string base = DataDir() + "/" + language.name;
  const platform::CodePage& page = langdata::LanguageCodePage(files, base);
  langdata::Alphabet alphabet;
  ASSERT_TRUE(langdata::LoadAlphabet(files, base + ".alp", alphabet));
  langdata::KeyTranslation keys{};
  langdata::LanguageTexts texts;
  langdata::ColorSettings colors;
  langdata::LoadSettings(files, base, "", keys, texts, colors);
  const std::optional<lesson::LessonPlan> plan =
      lesson::PlanFromTable(files, base + ".gl4", alphabet, texts.KeyRows, texts.NumberRow);
  ASSERT_TRUE(plan);

  LessonStage stages[] = {
      {6, language.minimum[0]}, {10, language.minimum[1]}, {15, language.minimum[2]}};
  std::vector<std::vector<std::string>> stage_words;
  std::unordered_set<std::string> all_words;
  for (LessonStage& stage : stages) {
    stage.letters = std::max(stage.letters, plan->first_lesson);
    langdata::LetterSet letters = langdata::LetterSet::Only({});
    std::u32string unlocked;
    for (std::size_t i = 0; i < stage.letters; ++i) {
      letters.Add(plan->letters[i].position);
      unlocked += page.ToUnicode(plan->letters[i].letter);
    }
    langdata::ErrorTally tally{};
    tally[plan->letters[stage.letters - 1].position] = 1;
    platform::StdRandom random([] { return std::uint64_t{20261225}; });
    langdata::GeneratorState state;
    std::u32string all_text;
    std::vector<std::string> words;
    for (int i = 0; i < 200; ++i) {
      const langdata::GeneratedLine generated = langdata::GenerateLine(
          {.files = files, .table_file = base + ".gl4", .alphabet = alphabet, .random = random},
          {.length = 80, .errors = tally, .letters = letters}, state);
      ASSERT_FALSE(generated.failure);
      std::u32string text;
      for (std::size_t k = 0; k < generated.text.size(); ++k) {
        text += page.ToUnicode(generated.text[k]);
      }
      ASSERT_EQ(text.find_first_not_of(unlocked + U" "), std::u32string::npos)
          << stage.letters << " letters: " << ToUtf8(text);
      all_text += text;
      for (char32_t& c : text) c = Respelled(dictionary, c);
      const std::vector<std::string> line_words = InnerWords(text);
      words.insert(words.end(), line_words.begin(), line_words.end());
    }
    for (const char32_t letter : unlocked) {
      EXPECT_NE(all_text.find(letter), std::u32string::npos)
          << stage.letters << " letters: " << ToUtf8(std::u32string(1, letter)) << " never comes";
    }
    all_words.insert(words.begin(), words.end());
    stage_words.push_back(std::move(words));
  }

  const WordChecker checker(dictionary, all_words);
  ASSERT_EQ(checker.Missing(), "");
  for (std::size_t k = 0; k < std::size(stages); ++k) {
    const auto hits = std::count_if(stage_words[k].begin(), stage_words[k].end(),
                                    [&](const std::string& w) { return checker.IsWord(w); });
    const auto total = static_cast<int>(stage_words[k].size());
    ASSERT_GT(total, 500);
    const double share = static_cast<double>(hits) / total;
    std::printf("%s, %zu letters: %d of %d composed words are words (%.1f %%)\n", language.name,
                stages[k].letters, static_cast<int>(hits), total, 100 * share);
    RecordProperty("KnownWordShare" + std::to_string(stages[k].letters), std::to_string(share));
    EXPECT_GE(share, stages[k].minimum) << stages[k].letters << " letters";
  }
}

TEST(LessonTextLanguages, AreEveryShippedLanguage) {
  EXPECT_EQ(CodesOf(kLanguages), ShippedLanguageCodes());
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, LessonText, ::testing::ValuesIn(kLanguages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tapir::data_testing
