// The prose taken from a MediaWiki dump: the articles' text without its markup.
#include "language/wiki_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/text_input.hpp"
#include "platform/utf8.hpp"
#include "support/wiki_dump.hpp"

namespace tapir::tools {
namespace {

// The words (runs of letters) of a text, one blank between them.
std::string Words(std::u32string_view text) {
  std::string words;
  std::u32string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char32_t c = i < text.size() ? text[i] : U' ';
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0xC0) {
      word.push_back(c);
    } else if (!word.empty()) {
      if (!words.empty()) words += ' ';
      words += platform::EncodeUtf8(word);
      word.clear();
    }
  }
  return words;
}

std::string CleanedWords(std::string_view dump) {
  std::size_t line = 0;
  std::size_t column = 0;
  const auto lines = DecodeLines(dump, line, column);
  EXPECT_TRUE(lines.has_value());
  WikiState state;
  std::u32string prose;
  for (const std::u32string& text : lines.value_or(std::vector<std::u32string>{})) {
    if (const auto kept = CleanWikiLine(text, state)) prose += *kept + U"\n";
  }
  return Words(prose);
}

std::string Page(std::string_view text, std::string_view ns = "0") {
  return "<mediawiki>\n<page>\n<title>T</title>\n<ns>" + std::string(ns) +
         "</ns>\n<revision>\n<text xml:space=\"preserve\">" + std::string(text) +
         "</text>\n</revision>\n</page>\n</mediawiki>\n";
}

TEST(WikiTextTest, KeepsTheArticlesProseOfADump) {
  const std::optional<std::u32string> prose = platform::DecodeUtf8Text(support::kWikiDumpProse);
  ASSERT_TRUE(prose.has_value());
  EXPECT_EQ(CleanedWords(support::kWikiDump), Words(*prose));
}

TEST(WikiTextTest, DropsTheMarkupOfTheWikitext) {
  struct Case {
    const char* text;  // an article's text, XML-escaped as in a dump
    const char* words;
  };
  const Case kCases[] = {
      {"a {{t|x {{inner|y}} z}} b", "a b"},
      {"a {{t\n|x = 1\n}} b\nc", "a b c"},
      {"a {{{param}}} b", "a b"},
      {"a&lt;ref&gt;note&lt;/ref&gt; b&lt;ref name=\"n\"/&gt; c&lt;REF&gt;x\ny&lt;/ref&gt; d",
       "a b c d"},
      {"a &lt;!-- x --&gt; b &lt;!--\ny\n--&gt; c", "a b c"},
      {"[[Image:X.png|thumb|a [[b]] c]] d", "d"},
      {"[[:Category:X]] [[category:Y]] [[ File : Z ]] e", "e"},
      {"[[de:Tapir]] [[zh-min-nan:Tapir]] f", "f"},
      {"[[a|b c]] [[d]]s [[Star Wars: Rogue]] [[w:x|y]]", "b c ds Star Wars Rogue y"},
      {"[http://x.org label] [https://y.org] //z http://q.org/a_b.html r", "label r"},
      {"&lt;b&gt;ta&lt;/b&gt;pir a&lt;br&gt;b &lt;span class=\"x\"&gt;c&lt;/span&gt;",
       "tapir a b c"},
      {"a &lt; b &gt; c", "a b c"},
      {"__NOTOC__ a __TOC__b __x__", "a b x"},
      {"a&amp;nbsp;b &amp;#160;c &amp;amp;", "a b c"},
      {"'''bold''' and ''italic'' l'uomo", "bold and italic l uomo"},
      {"{| x\n| a\n{| nested\n| b\n|}\n| c\n|}\nd\n:{| indented\n|}\ne", "d e"},
      {"&lt;math&gt;x\n+ y&lt;/math&gt; a &lt;gallery&gt;\nF.jpg|b\n&lt;/gallery&gt; c", "a c"},
      {"== Heading ==\n* item\n# number", "Heading item number"},
      {"&#x44;&#246;&#12;rt", "Dö rt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CleanedWords(Page(c.text)), c.words);
  }
}

// Only the articles are read: the pages of other namespaces and redirects are left out, and so
// is whatever lies outside the pages' text.
TEST(WikiTextTest, ReadsOnlyTheArticles) {
  EXPECT_EQ(CleanedWords(Page("talk", "1")), "");
  EXPECT_EQ(CleanedWords(Page("#redirect [[X]]\nmore")), "");
  EXPECT_EQ(CleanedWords(Page(" #REDIRECT[[X]]")), "");
  EXPECT_EQ(CleanedWords("plain text\n<page>\n<ns>0</ns>\n<title>a b</title>\n</page>\n"), "");
  // A page left open ends with its text: the next one starts afresh.
  EXPECT_EQ(CleanedWords(Page("a {{open &lt;!-- [[File:x") + Page("b")), "a b");
}

}  // namespace
}  // namespace tapir::tools
