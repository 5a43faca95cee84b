// Lines of each lesson stage, composed from the first letters of each shipped language's plan,
// hold only those letters, every one of them, and mostly words of the language: the share of
// whole words that a Debian word list (for Russian the hunspell dictionary) knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#if TAPIR_HAVE_HUNSPELL
#include <hunspell.hxx>
#endif
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/shipped_data.hpp"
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
  const char* word_list;  // a file of one word a line, or the hunspell dictionary's base path
  const char* package;    // the Debian package that holds it
  bool hunspell;
  // The language's own one-letter words (the lists name every letter on its own, or none).
  std::u32string one_letter_words;
  // The share of words at 6, 10 and 15 letters: some ten points below the shares measured,
  // which the README lists.
  std::array<double, 3> minimum;
};

const Language kLanguages[] = {
    {"eng", "/usr/share/dict/american-english", "wamerican", false, U"ai", {0.60, 0.60, 0.50}},
    {"deu", "/usr/share/dict/ngerman", "wngerman", false, U"", {0.55, 0.40, 0.50}},
    {"fra", "/usr/share/dict/french", "wfrench", false, U"aày", {0.50, 0.40, 0.50}},
    {"spa", "/usr/share/dict/spanish", "wspanish", false, U"aeouy", {0.70, 0.45, 0.40}},
    {"ita", "/usr/share/dict/italian", "witalian", false, U"aeèio", {0.65, 0.40, 0.40}},
    {"por", "/usr/share/dict/portuguese", "wportuguese", false, U"aeéo", {0.60, 0.50, 0.35}},
    {"pol", "/usr/share/dict/polish", "wpolish", false, U"aiouwz", {0.55, 0.45, 0.45}},
    {"rus", "/usr/share/hunspell/ru_RU", "hunspell-ru", true, U"авиксуя", {0.35, 0.20, 0.45}},
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// Which of the words (UTF-8, lower case) a word list holds, read line by line without keeping
// the list.
std::unordered_set<std::string> KnownOf(const std::unordered_set<std::string>& words,
                                        const std::string& path) {
  std::unordered_set<std::string> known;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (words.count(line) > 0) {
      known.insert(line);
      continue;
    }
    const bool lower = std::none_of(line.begin(), line.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (static_cast<unsigned char>(c) & 0x80) != 0;
    });
    if (lower) continue;
    const std::string folded = ToUtf8(Lower(FromUtf8(line)));
    if (words.count(folded) > 0) known.insert(folded);
  }
  return known;
}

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
  const std::string list_file = std::string(language.word_list) + (language.hunspell ? ".dic" : "");
  ASSERT_TRUE(std::filesystem::exists(list_file)) << "apt-get install " << language.package;
#if !TAPIR_HAVE_HUNSPELL
  if (language.hunspell) GTEST_SKIP() << "built without hunspell";
#endif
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
      std::vector<std::u32string> line_words;
      for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(U' ', start), text.size());
        if (end > start) line_words.push_back(text.substr(start, end - start));
        start = end + 1;
      }
      for (std::size_t k = 1; k + 1 < line_words.size(); ++k) {
        words.push_back(ToUtf8(line_words[k]));
      }
    }
    for (const char32_t letter : unlocked) {
      EXPECT_NE(all_text.find(letter), std::u32string::npos)
          << stage.letters << " letters: " << ToUtf8(std::u32string(1, letter)) << " never comes";
    }
    all_words.insert(words.begin(), words.end());
    stage_words.push_back(std::move(words));
  }

  std::function<bool(const std::string&)> known;
  std::unordered_set<std::string> in_list;
#if TAPIR_HAVE_HUNSPELL
  std::unique_ptr<Hunspell> speller;
  if (language.hunspell) {
    speller = std::make_unique<Hunspell>((std::string(language.word_list) + ".aff").c_str(),
                                         list_file.c_str());
    known = [&](const std::string& w) { return speller->spell(w); };
  }
#endif
  if (!known) {
    in_list = KnownOf(all_words, list_file);
    known = [&](const std::string& w) { return in_list.count(w) > 0; };
  }
  for (std::size_t k = 0; k < std::size(stages); ++k) {
    int hits = 0;
    for (const std::string& w : stage_words[k]) {
      const std::u32string letters = FromUtf8(w);
      const bool is_word = letters.size() == 1
                               ? language.one_letter_words.find(letters[0]) != std::u32string::npos
                               : known(w);
      if (is_word) ++hits;
    }
    const auto total = static_cast<int>(stage_words[k].size());
    ASSERT_GT(total, 500);
    const double share = static_cast<double>(hits) / total;
    std::printf("%s, %zu letters: %d of %d composed words are words (%.1f %%)\n", language.name,
                stages[k].letters, hits, total, 100 * share);
    RecordProperty("KnownWordShare" + std::to_string(stages[k].letters), std::to_string(share));
    EXPECT_GE(share, stages[k].minimum) << stages[k].letters << " letters";
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, LessonText, ::testing::ValuesIn(kLanguages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tapir::data_testing
