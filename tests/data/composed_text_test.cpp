// Lines composed from each shipped table are mostly words of the language: the share of whole
// words that a Debian word list, hunspell dictionary or (for Finnish) Voikko knows.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#if TAPIR_HAVE_HUNSPELL
#include <hunspell.hxx>
#endif
#if TAPIR_HAVE_VOIKKO
#include <libvoikko/voikko.h>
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

// How a language's words are checked.
enum class Checker {
  kList,        // a UTF-8 file of one word a line
  kLatin1List,  // the same in ISO 8859-1
  kHunspell,    // a hunspell dictionary in UTF-8: the base path of its .aff and .dic
  kVoikko,      // Voikko's dictionary of the language code
};

struct Language {
  const char* name;
  const char* word_list;  // the file, the dictionary's base path or the language code
  const char* package;    // the Debian package that holds it
  Checker checker;
  // A list names every letter on its own, or none: the language's own one-letter words stand
  // here instead, and other one-letter words count as no words.
  std::u32string one_letter_words;
  double minimum;
  // Letters the code page holds in place of the ones the dictionary writes (the cedilla ş ţ of
  // the DOS pages for Romanian's comma-below ș ț), pairwise: the page's, then the dictionary's.
  std::u32string respelled = U"";
  // The hunspell dictionary's character set, when it is not UTF-8.
  const char* dictionary_encoding = nullptr;
};

const Language kLanguages[] = {
    {"eng", "/usr/share/dict/american-english", "wamerican", Checker::kList, U"ai", 0.70},
    {"deu", "/usr/share/dict/ngerman", "wngerman", Checker::kList, U"", 0.50},
    {"fra", "/usr/share/dict/french", "wfrench", Checker::kList, U"aày", 0.50},
    {"spa", "/usr/share/dict/spanish", "wspanish", Checker::kList, U"aeouy", 0.50},
    {"ita", "/usr/share/dict/italian", "witalian", Checker::kList, U"aeèio", 0.50},
    {"por", "/usr/share/dict/portuguese", "wportuguese", Checker::kList, U"aeéo", 0.50},
    {"pol", "/usr/share/dict/polish", "wpolish", Checker::kList, U"aiouwz", 0.50},
    {"rus", "/usr/share/hunspell/ru_RU", "hunspell-ru", Checker::kHunspell, U"авиксуя", 0.50},
    {"nld", "/usr/share/dict/dutch", "wdutch", Checker::kList, U"u", 0.50},
    {"swe", "/usr/share/dict/swedish", "wswedish", Checker::kLatin1List, U"iåö", 0.50},
    {"dan", "/usr/share/dict/danish", "wdanish", Checker::kList, U"iåø", 0.50},
    {"nob", "/usr/share/dict/bokmaal", "wnorwegian", Checker::kLatin1List, U"iåø", 0.50},
    // Finnish builds long words of many endings, which four letters of context compose into
    // forms that are mostly no words: some 30 % are.
    {"fin", "fi", "voikko-fi", Checker::kVoikko, U"", 0.28},
    {"ces", "/usr/share/hunspell/cs_CZ", "hunspell-cs", Checker::kHunspell, U"aikosuvz", 0.50},
    {"hun", "/usr/share/hunspell/hu_HU", "hunspell-hu", Checker::kHunspell, U"as", 0.50},
    {"ron", "/usr/share/hunspell/ro_RO", "hunspell-ro", Checker::kHunspell, U"aeoi", 0.50, U"şșţț"},
    {"tur", "/usr/share/hunspell/tr_TR", "hunspell-tr", Checker::kHunspell, U"o", 0.50},
    {"ell", "/usr/share/hunspell/el_GR", "hunspell-el", Checker::kHunspell, U"οηάέή", 0.50, U"",
     "ISO-8859-7"},
    {"ukr", "/usr/share/hunspell/uk_UA", "hunspell-uk", Checker::kHunspell, U"авзіїйоуя", 0.50},
};

#if TAPIR_HAVE_HUNSPELL
// The UTF-8 text in another character set (the empty string when it has no such characters).
std::string Converted(const std::string& text, const char* encoding) {
  iconv_t converter = iconv_open(encoding, "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string in = text;
  std::string out(4 * text.size() + 4, '\0');
  char* in_next = in.data();
  std::size_t in_left = in.size();
  char* out_next = out.data();
  std::size_t out_left = out.size();
  const bool done =
      iconv(converter, &in_next, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  return done ? out.substr(0, out.size() - out_left) : std::string();
}
#endif

// Which of the words (UTF-8, lower case, two letters or more) a word list holds, read line by
// line without keeping the list: the Polish one holds millions of forms.
std::unordered_set<std::string> KnownOf(const std::unordered_set<std::string>& words,
                                        const std::string& path, bool latin1) {
  std::unordered_set<std::string> known;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (latin1) {
      std::u32string text;
      for (char c : line) text += static_cast<char32_t>(static_cast<unsigned char>(c));
      line = ToUtf8(text);
    }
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
  const bool hunspell = language.checker == Checker::kHunspell;
  const std::string list_file = std::string(language.word_list) + (hunspell ? ".dic" : "");
  if (language.checker != Checker::kVoikko) {
    ASSERT_TRUE(std::filesystem::exists(list_file))
        << "The word list " << list_file << " is missing; install it with: apt-get install "
        << language.package;
  }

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
    for (std::size_t k = 0; k < line.size(); ++k) {
      char32_t c = page.ToUnicode(line[k]);
      for (std::size_t r = 0; r + 1 < language.respelled.size(); r += 2) {
        if (c == language.respelled[r]) c = language.respelled[r + 1];
      }
      text += c;
    }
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
#endif
#if TAPIR_HAVE_VOIKKO
  const char* voikko_error = nullptr;
  std::unique_ptr<VoikkoHandle, void (*)(VoikkoHandle*)> voikko(nullptr, voikkoTerminate);
#endif
  switch (language.checker) {
    case Checker::kList:
    case Checker::kLatin1List:
      in_list = KnownOf(std::unordered_set<std::string>(composed.begin(), composed.end()),
                        list_file, language.checker == Checker::kLatin1List);
      known = [&](const std::string& w) { return in_list.count(w) > 0; };
      break;
    case Checker::kHunspell:
#if TAPIR_HAVE_HUNSPELL
      speller = std::make_unique<Hunspell>((std::string(language.word_list) + ".aff").c_str(),
                                           list_file.c_str());
      known = [&](const std::string& w) {
        return speller->spell(language.dictionary_encoding == nullptr
                                  ? w
                                  : Converted(w, language.dictionary_encoding));
      };
      break;
#else
      GTEST_SKIP() << "built without hunspell (a cross build without the target's libhunspell-dev)";
#endif
    case Checker::kVoikko:
#if TAPIR_HAVE_VOIKKO
      voikko.reset(voikkoInit(&voikko_error, language.word_list, nullptr));
      ASSERT_NE(voikko, nullptr) << "Voikko: " << (voikko_error ? voikko_error : "")
                                 << "; install its dictionary with: apt-get install "
                                 << language.package;
      known = [&](const std::string& w) {
        return voikkoSpellCstr(voikko.get(), w.c_str()) == VOIKKO_SPELL_OK;
      };
      break;
#else
      GTEST_SKIP() << "built without Voikko (a cross build without the target's libvoikko-dev)";
#endif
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
