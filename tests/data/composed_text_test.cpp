// Lines composed from each shipped table are mostly words of the language: the share of whole
// words that a Debian word list (for Russian the hunspell dictionary) knows.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/posix/posix_file_service.hpp"
#include "platform/std_random.hpp"

namespace tapir::data_testing {
namespace {

struct Language {
  const char* name;
  const char* word_list;  // a file of one word a line, or the hunspell dictionary's base path
  const char* package;    // the Debian package that holds it
  bool hunspell;
  // A list names every letter on its own, or none: the language's own one-letter words stand
  // here instead, and other one-letter words count as no words.
  std::u32string one_letter_words;
  double minimum;
};

const Language kLanguages[] = {
    {"eng", "/usr/share/dict/american-english", "wamerican", false, U"ai", 0.70},
    {"deu", "/usr/share/dict/ngerman", "wngerman", false, U"", 0.50},
    {"fra", "/usr/share/dict/french", "wfrench", false, U"aày", 0.50},
    {"spa", "/usr/share/dict/spanish", "wspanish", false, U"aeouy", 0.50},
    {"ita", "/usr/share/dict/italian", "witalian", false, U"aeèio", 0.50},
    {"por", "/usr/share/dict/portuguese", "wportuguese", false, U"aeéo", 0.50},
    {"pol", "/usr/share/dict/polish", "wpolish", false, U"aiouwz", 0.50},
    {"rus", "/usr/share/hunspell/ru_RU", "hunspell-ru", true, U"авиксуя", 0.50},
};

// Which of the words (UTF-8, lower case, two letters or more) a word list holds, read line by
// line without keeping the list: the Polish one holds millions of forms.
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

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

class ComposedText : public ::testing::TestWithParam<Language> {};

TEST_P(ComposedText, MostComposedWordsAreWordsOfTheLanguage) {
  const Language& language = GetParam();
  const std::string list_file = std::string(language.word_list) + (language.hunspell ? ".dic" : "");
  ASSERT_TRUE(std::filesystem::exists(list_file))
      << "The word list " << list_file << " is missing; install it with: apt-get install "
      << language.package;

  platform::PosixFileService files;
  const std::string base = DataDir() + "/" + language.name;
  const platform::CodePage& page = langdata::LanguageCodePage(files, base);
  langdata::Alphabet alphabet;
  ASSERT_TRUE(langdata::LoadAlphabet(files, base + ".alp", alphabet));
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
    for (std::size_t k = 0; k < line.size(); ++k) text += page.ToUnicode(line[k]);
    std::vector<std::u32string> line_words;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find(U' ', start), text.size());
      if (end > start) line_words.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // The first and last word of a line may be cut off.
    for (std::size_t k = 1; k + 1 < line_words.size(); ++k) {
      composed.push_back(ToUtf8(line_words[k]));
    }
  }

  std::function<bool(const std::string&)> known;
  std::unordered_set<std::string> in_list;
#if TAPIR_HAVE_HUNSPELL
  std::unique_ptr<Hunspell> speller;
  if (language.hunspell) {
    speller = std::make_unique<Hunspell>((std::string(language.word_list) + ".aff").c_str(),
                                         list_file.c_str());
    known = [&](const std::string& w) { return speller->spell(w); };
  } else {
#else
  if (language.hunspell) {
    GTEST_SKIP() << "built without hunspell (a cross build without the target's libhunspell-dev)";
  } else {
#endif
    in_list = KnownOf(std::unordered_set<std::string>(composed.begin(), composed.end()), list_file);
    known = [&](const std::string& w) { return in_list.count(w) > 0; };
  }
  int total = 0;
  int hits = 0;
  std::string unknown;
  for (const std::string& w : composed) {
    ++total;
    const std::u32string letters = FromUtf8(w);
    const bool is_word = letters.size() == 1
                             ? language.one_letter_words.find(letters[0]) != std::u32string::npos
                             : known(w);
    if (is_word) {
      ++hits;
    } else if (unknown.size() < 2000) {
      unknown += " " + w;
    }
  }
  ASSERT_GT(total, 6000);
  const double share = static_cast<double>(hits) / total;
  RecordProperty("KnownWordShare", std::to_string(share));
  std::printf("%s: %d of %d composed words are words of %s (%.1f %%)\n", language.name, hits, total,
              language.package, 100 * share);
  EXPECT_GE(share, language.minimum) << "not known:" << unknown;
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, ComposedText, ::testing::ValuesIn(kLanguages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tapir::data_testing
