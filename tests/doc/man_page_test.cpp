// The manual page tells what the README tells: every key of its key table and every exit status
// it names.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadSourceFile(const std::string& name) {
  std::ifstream in(std::string(TAPIR_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << "cannot read " << name;
  return text.str();
}

// The roff source as a reader sees it: font changes gone, escaped hyphens and spaces plain.
std::string PlainRoff(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\f(\[[A-Z]*\]|[BIRP]))"), "");
  text = std::regex_replace(text, std::regex(R"(\\[-])"), "-");
  text = std::regex_replace(text, std::regex(R"(\\~)"), " ");
  text = std::regex_replace(text, std::regex(R"(\\[&%])"), "");
  return text;
}

// The text of one section of the page, from its .SH line to the next.
std::string Section(const std::string& page, const std::string& title) {
  const std::string head = ".SH " + title + "\n";
  const std::size_t start = page.find(head);
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", start + head.size());
  return page.substr(start + head.size(), end == std::string::npos ? end : end - start);
}

// The lines of the README from the one starting with `first` to the next blank line.
std::string ReadmeBlock(const std::string& readme, const std::string& first) {
  const std::size_t start = readme.find("\n" + first);
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n\n", start + 1);
  return readme.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

TEST(ManPageTest, NamesEveryKeyAndExitStatusTheReadmeNames) {
  const std::string readme = ReadSourceFile("README.md");
  const std::string page = PlainRoff(ReadSourceFile("doc/tapir.1"));

  // Keys: the first column of the README's key table, "PgUp / PgDn" being two keys.
  std::vector<std::string> keys;
  const std::regex row(R"(^\| ([^|]+?) \| [^|]+\|$)");
  std::istringstream table(ReadmeBlock(readme, "| Key |"));
  std::string line;
  std::getline(table, line);  // the heading
  std::getline(table, line);  // the rule
  while (std::getline(table, line)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, row)) << line;
    std::istringstream cell(match[1].str());
    for (std::string key; std::getline(cell, key, '/');) {
      keys.push_back(std::regex_replace(key, std::regex("^ +| +$"), ""));
    }
  }
  EXPECT_GE(keys.size(), 7u);
  const std::string key_section = Section(page, "KEYS");
  for (const std::string& key : keys) {
    EXPECT_NE(key_section.find(key), std::string::npos) << "the KEYS section lacks " << key;
  }

  // Exit statuses: every number of the README's paragraph on them.
  const std::string statuses = ReadmeBlock(readme, "Exit statuses:");
  std::set<std::string> numbers;
  const std::regex number(R"(\b[0-9]+\b)");
  for (auto it = std::sregex_iterator(statuses.begin(), statuses.end(), number);
       it != std::sregex_iterator(); ++it) {
    numbers.insert(it->str());
  }
  EXPECT_GE(numbers.size(), 7u) << statuses;
  const std::string status_section = Section(page, "EXIT STATUS");
  for (const std::string& n : numbers) {
    EXPECT_TRUE(std::regex_search(status_section, std::regex("\n\\.B " + n + "( |\n)")))
        << "the EXIT STATUS section lacks " << n;
  }
}

}  // namespace
