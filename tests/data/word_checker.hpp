#pragma once

// Whether composed words are words of their language: each shipped language's dictionary (a
// Debian word list, a hunspell dictionary or, for Finnish, Voikko) and a checker over it.

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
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
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/shipped_data.hpp"

namespace tapir::data_testing {

// How a language's words are checked.
enum class Checker {
  kList,        // a UTF-8 file of one word a line
  kLatin1List,  // the same in ISO 8859-1
  kHunspell,    // a hunspell dictionary: the base path of its .aff and .dic
  kVoikko,      // Voikko's dictionary of the language code
};

struct Dictionary {
  const char* language;   // the shipped language's code
  const char* word_list;  // the file, the dictionary's base path or the language code
  const char* package;    // the Debian package that holds it
  Checker checker;
  // A list names every letter on its own, or none: the language's own one-letter words stand
  // here instead, and other one-letter words count as no words.
  std::u32string one_letter_words;
  // Letters the code page holds in place of the ones the dictionary writes (the cedilla ş ţ of
  // the DOS pages for Romanian's comma-below ș ț), pairwise: the page's, then the dictionary's.
  std::u32string respelled = U"";
  // The hunspell dictionary's character set, when it is not UTF-8.
  const char* dictionary_encoding = nullptr;
};

inline const Dictionary kDictionaries[] = {
    {"eng", "/usr/share/dict/american-english", "wamerican", Checker::kList, U"ai"},
    {"deu", "/usr/share/dict/ngerman", "wngerman", Checker::kList, U""},
    {"fra", "/usr/share/dict/french", "wfrench", Checker::kList, U"aày"},
    {"spa", "/usr/share/dict/spanish", "wspanish", Checker::kList, U"aeouy"},
    {"ita", "/usr/share/dict/italian", "witalian", Checker::kList, U"aeèio"},
    {"por", "/usr/share/dict/portuguese", "wportuguese", Checker::kList, U"aeéo"},
    {"pol", "/usr/share/dict/polish", "wpolish", Checker::kList, U"aiouwz"},
    {"rus", "/usr/share/hunspell/ru_RU", "hunspell-ru", Checker::kHunspell, U"авиксуя"},
    {"nld", "/usr/share/dict/dutch", "wdutch", Checker::kList, U"u"},
    {"swe", "/usr/share/dict/swedish", "wswedish", Checker::kLatin1List, U"iåö"},
    {"dan", "/usr/share/dict/danish", "wdanish", Checker::kList, U"iåø"},
    {"nob", "/usr/share/dict/bokmaal", "wnorwegian", Checker::kLatin1List, U"iåø"},
    {"fin", "fi", "voikko-fi", Checker::kVoikko, U""},
    {"ces", "/usr/share/hunspell/cs_CZ", "hunspell-cs", Checker::kHunspell, U"aikosuvz"},
    {"hun", "/usr/share/hunspell/hu_HU", "hunspell-hu", Checker::kHunspell, U"as"},
    {"ron", "/usr/share/hunspell/ro_RO", "hunspell-ro", Checker::kHunspell, U"aeoi", U"şșţț"},
    {"tur", "/usr/share/hunspell/tr_TR", "hunspell-tr", Checker::kHunspell, U"o"},
    {"ell", "/usr/share/hunspell/el_GR", "hunspell-el", Checker::kHunspell, U"οηάέή", U"",
     "ISO-8859-7"},
    {"ukr", "/usr/share/hunspell/uk_UA", "hunspell-uk", Checker::kHunspell, U"авзіїйоуя"},
};

// The dictionary of a shipped language; a language without one fails the test.
inline const Dictionary& DictionaryOf(std::string_view language) {
  for (const Dictionary& dictionary : kDictionaries) {
    if (language == dictionary.language) return dictionary;
  }
  ADD_FAILURE() << "no dictionary for " << language;
  return kDictionaries[0];
}

// The codes of the shipped languages, sorted.
inline std::vector<std::string> ShippedLanguageCodes() {
  std::vector<std::string> codes;
  for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
    if (entry.path().extension() == ".alp") codes.push_back(entry.path().stem().string());
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The codes named in a test's table of languages, sorted.
template <typename Table>
std::vector<std::string> CodesOf(const Table& languages) {
  std::vector<std::string> codes;
  for (const auto& language : languages) codes.emplace_back(language.name);
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The letter as the dictionary writes it.
inline char32_t Respelled(const Dictionary& dictionary, char32_t c) {
  for (std::size_t r = 0; r + 1 < dictionary.respelled.size(); r += 2) {
    if (c == dictionary.respelled[r]) return dictionary.respelled[r + 1];
  }
  return c;
}

// The whole words of a composed line, in UTF-8: those between its spaces, leaving out the first
// and the last, which the line's ends may cut off.
inline std::vector<std::string> InnerWords(const std::u32string& line) {
  std::vector<std::u32string> words;
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = std::min(line.find(U' ', start), line.size());
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> inner;
  for (std::size_t k = 1; k + 1 < words.size(); ++k) inner.push_back(ToUtf8(words[k]));
  return inner;
}

#if TAPIR_HAVE_HUNSPELL
// The UTF-8 text in another character set (the empty string when it has no such characters).
inline std::string Converted(const std::string& text, const char* encoding) {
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
inline std::unordered_set<std::string> KnownOf(const std::unordered_set<std::string>& words,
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

// Tells the words of a language from other strings. A word list is read once, for the words
// asked about later; hunspell and Voikko answer any word.
class WordChecker {
 public:
  // Why this build cannot check the dictionary's words (a cross build without the target's
  // libraries), or nothing when it can.
  static std::string NotBuiltIn(const Dictionary& dictionary) {
#if !TAPIR_HAVE_HUNSPELL
    if (dictionary.checker == Checker::kHunspell) {
      return "built without hunspell (a cross build without the target's libhunspell-dev)";
    }
#endif
#if !TAPIR_HAVE_VOIKKO
    if (dictionary.checker == Checker::kVoikko) {
      return "built without Voikko (a cross build without the target's libvoikko-dev)";
    }
#endif
    static_cast<void>(dictionary);
    return {};
  }

  // What is missing to check the words, or nothing when the checker is ready.
  const std::string& Missing() const { return missing_; }

  WordChecker(const Dictionary& dictionary, const std::unordered_set<std::string>& words)
      : dictionary_(dictionary) {
    const bool hunspell = dictionary.checker == Checker::kHunspell;
    const std::string list_file = std::string(dictionary.word_list) + (hunspell ? ".dic" : "");
    if (dictionary.checker != Checker::kVoikko && !std::filesystem::exists(list_file)) {
      missing_ = "The word list " + list_file + " is missing; install it with: apt-get install " +
                 dictionary.package;
      return;
    }
    switch (dictionary.checker) {
      case Checker::kList:
      case Checker::kLatin1List:
        in_list_ = KnownOf(words, list_file, dictionary.checker == Checker::kLatin1List);
        known_ = [this](const std::string& w) { return in_list_.count(w) > 0; };
        break;
      case Checker::kHunspell:
#if TAPIR_HAVE_HUNSPELL
        speller_ = std::make_unique<Hunspell>((std::string(dictionary.word_list) + ".aff").c_str(),
                                              list_file.c_str());
        known_ = [this](const std::string& w) {
          return speller_->spell(dictionary_.dictionary_encoding == nullptr
                                     ? w
                                     : Converted(w, dictionary_.dictionary_encoding));
        };
#endif
        break;
      case Checker::kVoikko:
#if TAPIR_HAVE_VOIKKO
      {
        const char* error = nullptr;
        voikko_.reset(voikkoInit(&error, dictionary.word_list, nullptr));
        if (voikko_ == nullptr) {
          missing_ = std::string("Voikko: ") + (error != nullptr ? error : "") +
                     "; install its dictionary with: apt-get install " + dictionary.package;
          return;
        }
        known_ = [this](const std::string& w) {
          return voikkoSpellCstr(voikko_.get(), w.c_str()) == VOIKKO_SPELL_OK;
        };
      }
#endif
      break;
    }
    if (!known_) missing_ = NotBuiltIn(dictionary);
  }

  WordChecker(const WordChecker&) = delete;
  WordChecker& operator=(const WordChecker&) = delete;

  // Whether the word (UTF-8, lower case, letters as the dictionary writes them) is one.
  bool IsWord(const std::string& word) const {
    const std::u32string letters = FromUtf8(word);
    if (letters.size() == 1) {
      return dictionary_.one_letter_words.find(letters[0]) != std::u32string::npos;
    }
    return known_ && known_(word);
  }

 private:
  const Dictionary& dictionary_;
  std::string missing_;
  std::function<bool(const std::string&)> known_;
  std::unordered_set<std::string> in_list_;
#if TAPIR_HAVE_HUNSPELL
  std::unique_ptr<Hunspell> speller_;
#endif
#if TAPIR_HAVE_VOIKKO
  std::unique_ptr<VoikkoHandle, void (*)(VoikkoHandle*)> voikko_{nullptr, voikkoTerminate};
#endif
};

}  // namespace tapir::data_testing
