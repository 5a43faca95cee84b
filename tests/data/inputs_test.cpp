// What the builder's options name besides the text, read from real files and checked.
#include "language/inputs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "language/failure.hpp"
#include "platform/utf8.hpp"
#include "support/temp_dir.hpp"

namespace tapir::tools {
namespace {

class InputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In code page 852 the bytes \xA4\xA5 are Ą and ą; in 437 and 850 they are ñ and Ñ, so the
    // letters read show which page was used.
    dir_.Write("pl.alp", "Polski\r\n2\r\n\xA4\xA5\r\nBb\r\ncode page 852\r\n");  // ą b
    // One line more than the four labels needed, to show that the rest is ignored.
    dir_.Write("labels.txt", "one\ntwo\nthree\nfour\nfive\n");
    dir_.Write("words.txt", "Ala\n\nMA\nkota\n");
  }
  std::string Path(const std::string& name) const { return dir_ / name; }

  support::TempDir dir_;
};

TEST_F(InputsTest, TheAlphabetIsLowerCasedAndItsOtherCharactersCountAsLetters) {
  Options options;
  options.alphabet = std::u32string(U"ÄbC'-");
  const BuildInputs inputs = ResolveInputs(options);
  EXPECT_EQ(platform::EncodeUtf8(inputs.alphabet.value()), "äbc'-");
  // The apostrophe and the hyphen stay in the alphabet and are listed here as well, since they are
  // not letters.
  EXPECT_EQ(platform::EncodeUtf8(inputs.extra), "'-");
  EXPECT_EQ(inputs.page->number, 437);

  // No alphabet given leaves the value unset, unlike an empty one, which is a fault.
  EXPECT_FALSE(ResolveInputs(Options{}).alphabet.has_value());
}

TEST_F(InputsTest, AnAlphabetFileGivesItsLettersAndItsCodePageUnlessOneIsGiven) {
  Options options;
  options.alphabet_file = Path("pl.alp");
  BuildInputs inputs = ResolveInputs(options);
  EXPECT_EQ(platform::EncodeUtf8(inputs.alphabet.value()), "ąb");
  EXPECT_EQ(inputs.page->number, 852);

  // The option replaces the page of the result but not the one that the file's bytes are decoded
  // with.
  options.code_page = 850;
  inputs = ResolveInputs(options);
  EXPECT_EQ(inputs.page->number, 850);
  EXPECT_EQ(platform::EncodeUtf8(inputs.alphabet.value()), "ąb");  // read in the file's page
}

TEST_F(InputsTest, LayoutLabelsAndWords) {
  Options options;
  options.layout = "de";
  options.labels_file = Path("labels.txt");
  options.word_list = Path("words.txt");
  const BuildInputs inputs = ResolveInputs(options);
  EXPECT_EQ(platform::EncodeUtf8(inputs.keys.rows[0]), "qwertzuiopü+");
  EXPECT_EQ(platform::EncodeUtf8(inputs.keys.number_row), "^1234567890ß`#");
  ASSERT_EQ(inputs.labels.size(), 4u);
  EXPECT_EQ(platform::EncodeUtf8(inputs.labels[3]), "four");
  // Words are lower-cased, and the empty line in the file adds none.
  EXPECT_EQ(inputs.words, (std::unordered_set<std::u32string>{U"ala", U"ma", U"kota"}));

  const BuildInputs defaults = ResolveInputs(Options{});
  EXPECT_EQ(platform::EncodeUtf8(defaults.keys.rows[2]), "zxcvbnm,./");
  EXPECT_EQ(platform::EncodeUtf8(defaults.labels[1]), "chars/min");
  EXPECT_TRUE(defaults.words.empty());

  // A table alone needs no keyboard: the layout is not looked at.
  Options table_only;
  // With only a table wanted, even an unknown layout name raises no failure and the keys stay
  // empty.
  table_only.table_only = true;
  table_only.layout = "nolayout";
  EXPECT_TRUE(ResolveInputs(table_only).keys.rows[0].empty());
}

TEST_F(InputsTest, FaultsAreFailuresWithTheirStatus) {
  dir_.Write("three.txt", "a\nb\nc\n");
  struct Case {
    const char* name;
    Options options;
    int status;
    std::string message;
  };
  // The options are filled in by index below, so a case added or moved here needs its assignment
  // changed too. In these cases a fault in the options themselves has status 2 and one in a file's
  // content 1.
  Case cases[] = {
      {"a blank", {}, 2, "the alphabet holds a blank; position 0 is the blank"},
      {"empty", {}, 2, "the alphabet is empty"},
      {"100 letters", {}, 2, "the alphabet holds more than 99 letters"},
      {"not .alp", {}, 2, "the alphabet file's name must end in .alp: " + Path("pl.txt")},
      {"three labels", {}, 1, Path("three.txt") + ": 3 lines; the labels file needs four"},
  };
  cases[0].options.alphabet = std::u32string(U"ab c");
  cases[1].options.alphabet = std::u32string();
  // The same letter 100 times is still over the limit of 99, so repeats count.
  cases[2].options.alphabet = std::u32string(100, U'a');
  // No test writes pl.txt: the ending of the name is refused, not the absent file.
  cases[3].options.alphabet_file = Path("pl.txt");
  cases[4].options.labels_file = Path("three.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ResolveInputs(c.options);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
      EXPECT_EQ(failure.status(), c.status);
    }
  }
}

}  // namespace
}  // namespace tapir::tools
