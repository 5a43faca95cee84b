// The manual page tells what the README tells: every key of its key table and every exit status
// it names.

#include "support/man_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tapir::support::ContainsWord;
using tapir::support::ManSection;
using tapir::support::PlainRoff;

std::string ReadSourceFile(const std::string& name) {
  std::ifstream in(std::string(TAPIR_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << "cannot read " << name;
  return text.str();
}

// The lines of the README from the one starting with `first` to the next blank line.
std::string ReadmeBlock(const std::string& readme, const std::string& first) {
  const std::size_t start = readme.find("\n" + first);
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n\n", start + 1);
  return readme.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

TEST(ManPageTest, NamesEveryKeyAndExitStatusTheReadmeNames) {
  const std::string readme = ReadSourceFile("README.md");
  const std::string page = PlainRoff(ReadSourceFile("doc/tapir.1"));

  // Keys: the first column of the README's key table, "PgUp / PgDn" being two keys.
  std::vector<std::string> keys;
  std::istringstream table(ReadmeBlock(readme, "| Key |"));
  std::string line;
  std::getline(table, line);  // the heading
  std::getline(table, line);  // the rule
  while (std::getline(table, line)) {
    ASSERT_TRUE(line.starts_with("| ")) << line;
    const std::string cell = line.substr(2, line.find('|', 2) - 2);
    std::istringstream names(cell);
    for (std::string key; std::getline(names, key, '/');) keys.push_back(Trimmed(key));
  }
  EXPECT_GE(keys.size(), 7u);
  const std::string key_section = ManSection(page, "KEYS");
  for (const std::string& key : keys) {
    EXPECT_TRUE(ContainsWord(key_section, key)) << "the KEYS section lacks " << key;
  }

  // Exit statuses: every number of the README's paragraph on them.
  const std::string statuses = ReadmeBlock(readme, "Exit statuses:");
  std::set<std::string> numbers;
  for (std::size_t i = 0; i < statuses.size();) {
    if (!std::isdigit(static_cast<unsigned char>(statuses[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < statuses.size() && std::isdigit(static_cast<unsigned char>(statuses[end]))) ++end;
    numbers.insert(statuses.substr(i, end - i));
    i = end;
  }
  EXPECT_GE(numbers.size(), 7u) << statuses;
  const std::string status_section = ManSection(page, "EXIT STATUS");
  for (const std::string& n : numbers) {
    EXPECT_TRUE(ContainsWord(status_section, n)) << "the EXIT STATUS section lacks " << n;
  }
}

// Both say how sound is found and quote the note a session without a sound device ends with.
TEST(ManPageTest, SaysHowSoundIsFoundAndWhatASessionWithoutADeviceTells) {
  const std::string note = "no sound device; clicks, beeps and the metronome were silent";
  std::string readme = ReadSourceFile("README.md");
  std::replace(readme.begin(), readme.end(), '\n', ' ');
  EXPECT_NE(readme.find(note), std::string::npos);
  const std::string sound = ManSection(PlainRoff(ReadSourceFile("doc/tapir.1")), "SOUND");
  for (const std::string& text : {note, std::string("TAPIR_SOUND_DEVICE"),
                                  std::string("TAPIR_SOUND_FILE")}) {
    EXPECT_NE(sound.find(text), std::string::npos) << "the SOUND section lacks " << text;
  }
}

}  // namespace
