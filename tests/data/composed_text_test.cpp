// Lines composed from each shipped table are mostly words of the language: the share of whole
// words that a Debian word list, hunspell dictionary or (for Finnish) Voikko knows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/shipped_data.hpp"
#include "data/word_checker.hpp"
#include "langdata/alphabet.hpp"
#include "langdata/code_page_setting.hpp"
#include "langdata/generator.hpp"
#include "platform/posix/posix_file_service.hpp"
#include "platform/std_random.hpp"

namespace tapir::data_testing {
namespace {

// One case of the suite. The name picks the dictionary and is the stem of the language's files;
// the minimum is the lowest share of known words, from 0 to 1, that passes.
struct Language {
  const char* name;
  double minimum;
};

const Language kLanguages[] = {
    {"eng", 0.70},
    {"deu", 0.50},
    {"fra", 0.50},
    {"spa", 0.50},
    {"ita", 0.50},
    {"por", 0.50},
    {"pol", 0.50},
    {"rus", 0.50},
    {"nld", 0.50},
    {"swe", 0.50},
    {"dan", 0.50},
    {"nob", 0.50},
    // Finnish builds long words of many endings, which four letters of context compose into
    // forms that are mostly no words: some 30 % are.
    {"fin", 0.28},
    {"ces", 0.50},
    {"hun", 0.50},
    {"ron", 0.50},
    {"tur", 0.50},
    {"ell", 0.50},
    {"ukr", 0.50},
};

// GoogleTest finds this by argument-dependent lookup and then shows the code in its messages
// instead of the struct's bytes.
void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

class ComposedText : public ::testing::TestWithParam<Language> {};

TEST_P(ComposedText, MostComposedWordsAreWordsOfTheLanguage) {
  const Language& language = GetParam();
  const Dictionary& dictionary = DictionaryOf(language.name);
  const std::string not_built_in = WordChecker::NotBuiltIn(dictionary);
  if (!not_built_in.empty()) GTEST_SKIP() << not_built_in;

  platform::PosixFileService files;
  const std::string base = DataDir() + "/" + language.name;
  const platform::CodePage& page = langdata::LanguageCodePage(files, base);
  langdata::Alphabet alphabet;
  ASSERT_TRUE(langdata::LoadAlphabet(files, base + ".alp", alphabet));
  // The seed is fixed, so a run can be repeated and a share that drops comes from a change in the
  // data or the code, not from chance.
  platform::StdRandom random([] { return std::uint64_t{20240601}; });
  langdata::ErrorTally tally{};
  langdata::GeneratorState state;

  std::vector<std::string> composed;
  // Many lines, so that the share hardly moves from seed to seed.
  for (int i = 0; i < 1000; ++i) {
    const langdata::GeneratedLine generated = langdata::GenerateLine(
        {.files = files, .table_file = base + ".gl4", .alphabet = alphabet, .random = random},
        {.length = 80, .errors = tally}, state);
    ASSERT_FALSE(generated.failure);
    const ShortString& line = generated.text;
    ASSERT_EQ(line.size(), 80u);
    std::u32string text;
    for (std::size_t k = 0; k < line.size(); ++k) {
      // The line holds code page bytes; they must become Unicode before words can be split off and
      // looked up.
      text += Respelled(dictionary, page.ToUnicode(line[k]));
    }
    const std::vector<std::string> words = InnerWords(text);
    composed.insert(composed.end(), words.begin(), words.end());
  }

  // The checker gets each distinct word once, but the loop below goes over `composed` with its
  // repeats, so a word composed ten times weighs ten times in the share.
  const WordChecker checker(dictionary,
                            std::unordered_set<std::string>(composed.begin(), composed.end()));
  ASSERT_EQ(checker.Missing(), "");
  int total = 0;
  int hits = 0;
  std::string unknown;
  for (const std::string& w : composed) {
    ++total;
    if (checker.IsWord(w)) {
      // The list stops growing at about 2000 bytes, which keeps a failure's message readable.
      ++hits;
    } else if (unknown.size() < 2000) {
      unknown += " " + w;
    }
  }
  // Of 1000 lines with 80 characters each, more than six words a line must remain on average. This
  // keeps the share from resting on a few words and the divisor from being zero.
  ASSERT_GT(total, 6000);
  const double share = static_cast<double>(hits) / total;
  RecordProperty("KnownWordShare", std::to_string(share));
  std::printf("%s: %d of %d composed words are words of %s (%.1f %%)\n", language.name, hits, total,
              dictionary.package, 100 * share);
  EXPECT_GE(share, language.minimum) << "not known:" << unknown;
}

// A language shipped without a row in kLanguages fails here, so none goes unmeasured.
TEST(ComposedTextLanguages, AreEveryShippedLanguage) {
  EXPECT_EQ(CodesOf(kLanguages), ShippedLanguageCodes());
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, ComposedText, ::testing::ValuesIn(kLanguages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tapir::data_testing
