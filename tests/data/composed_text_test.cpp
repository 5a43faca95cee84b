#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/shipped_data.hpp"
#include "langdata/alphabet.hpp"
#include "langdata/generator.hpp"
#include "platform/console.hpp"
#include "platform/posix/posix_file_service.hpp"
#include "platform/std_random.hpp"
#include "platform/video_memory.hpp"

namespace tapir::data_testing {
namespace {

constexpr char kWordList[] = "/usr/share/dict/american-english";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(ComposedEnglish, MostComposedWordsAreEnglishWords) {
  std::ifstream list(kWordList);
  ASSERT_TRUE(list.is_open()) << "The English word list " << kWordList
                              << " is missing; install it with: apt-get install wamerican";
  std::unordered_set<std::string> dictionary;
  // The list names every letter on its own as well; of those only "a" and "i" are words.
  for (std::string word; std::getline(list, word);) {
    if (word.size() > 1 || word == "a" || word == "I") dictionary.insert(Lower(word));
  }

  platform::PosixFileService files;
  langdata::Alphabet alphabet;
  ASSERT_TRUE(langdata::LoadAlphabet(files, ShortString(SourceDir() + "/data/eng.alp"), alphabet));
  const ShortString language(SourceDir() + "/data/eng");
  ASSERT_LE(language.size() + 4, ShortString::kMaxLength);

  platform::StdRandom random([] { return std::uint64_t{20240601}; });
  platform::VideoMemory video;
  platform::Console console(video);
  langdata::ErrorTally tally{};
  langdata::GeneratorState state;

  int words = 0;
  int known = 0;
  std::string unknown;
  for (int i = 0; i < 50; ++i) {
    const ShortString line =
        langdata::GenerateLine(80, language, alphabet, tally, files, random, console, state);
    ASSERT_EQ(line.size(), 80u);
    for (std::size_t k = 0; k < line.size(); ++k) {
      ASSERT_TRUE(line[k] == ' ' || (line[k] >= 'a' && line[k] <= 'z')) << line.str();
    }
    std::istringstream tokens(line.str());
    std::vector<std::string> line_words;
    for (std::string w; tokens >> w;) line_words.push_back(w);
    // The first and last word of a line may be cut off.
    for (std::size_t k = 1; k + 1 < line_words.size(); ++k) {
      ++words;
      if (dictionary.count(line_words[k]) > 0) {
        ++known;
      } else {
        unknown += " " + line_words[k];
      }
    }
  }
  ASSERT_GT(words, 300);
  const double share = static_cast<double>(known) / words;
  RecordProperty("KnownWordShare", std::to_string(share));
  std::printf("%d of %d composed words are English words (%.1f %%)\n", known, words, 100 * share);
  EXPECT_GE(share, 0.6) << "not in the word list:" << unknown;
}

}  // namespace
}  // namespace tapir::data_testing
