/*
 * Checks how the names of a keyboard layout and of the machine's keymap become a layout choice,
 * and what applying that choice does to the key rows shown and to the key translation. A name is
 * either a built-in layout or a layout file, which the tests write into the in-memory service.
 * Applying a layout replaces the rows; pairs of typed and meant keys are added only when a keymap
 * is named as well. Names that give no usable layout stop the program with status 1 and a message
 * that tells which variable is at fault.
 */
#include "langdata/layout_choice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files_test.hpp"

namespace tapir::langdata {
namespace {

using testing::ExitStatusOf;

class LayoutChoiceTest : public testing::FilesTest {
 protected:
  // The layout and keymap named as the variables would name them; nullptr: not set.
  std::optional<LayoutChoice> Choose(const char* layout, const char* keymap,
                                     const platform::CodePage& page = platform::kCodePage437) {
    // An empty name counts as not set, so nullptr is passed on as an empty string.
    return LayoutFromEnvironment(
        files, page, LayoutNames{layout != nullptr ? layout : "", keymap != nullptr ? keymap : ""});
  }
};

TEST_F(LayoutChoiceTest, ShowsTheLayoutAndTranslatesFromTheMachinesKeymap) {
  EXPECT_FALSE(Choose(nullptr, nullptr).has_value());

  auto choice = Choose("dvorak", nullptr);
  ASSERT_TRUE(choice.has_value());
  LanguageTexts texts;
  KeyTranslation translation{};
  translation[0] = {'1', '2'};  // the language's own pair
  ApplyLayout(*choice, texts, translation);
  EXPECT_EQ(texts.KeyRows[0], ShortString("',.pyfgcrl/="));
  EXPECT_EQ(texts.KeyRows[1], ShortString("aoeuidhtns-"));
  EXPECT_EQ(texts.KeyRows[2], ShortString(";qjkxbmwvz"));
  EXPECT_EQ(texts.NumberRow, ShortString("`1234567890[]\\"));
  EXPECT_EQ(translation[0].Typed, '1');  // no keymap: no translation added
  EXPECT_EQ(translation[1].Typed, 0);

  // Colemak practised on a QWERTY keymap: the key that gives s means r, and so on; keys that
  // agree (q, w, a, z) get no pair; the language's pair comes after.
  choice = Choose("colemak", "qwerty");
  ASSERT_TRUE(choice.has_value());
  // Cleared so that the pairs counted below come from this call and the language's own pair alone.
  translation = {};
  translation[0] = {'1', '2'};
  ApplyLayout(*choice, texts, translation);
  // Looks the key up once and takes the first pair that matches; a key without a pair means
  // itself. It captures the table by reference, so it also serves the Dvorak part after the table
  // is refilled.
  const auto meant = [&](char typed) {
    for (const TranslationPair& p : translation) {
      if (p.Typed == static_cast<std::uint8_t>(typed)) return static_cast<char>(p.Meant);
    }
    return typed;
  };
  EXPECT_EQ(meant('s'), 'r');
  EXPECT_EQ(meant('e'), 'f');
  EXPECT_EQ(meant(';'), 'o');
  EXPECT_EQ(meant('n'), 'k');
  EXPECT_EQ(meant('q'), 'q');
  EXPECT_EQ(meant('1'), '2');
  int pairs = 0;
  // A Typed of 0 marks an unused entry.
  for (const TranslationPair& p : translation) pairs += p.Typed != 0;
  // Colemak moves 17 keys: eight in the top row, eight in the home row and n in the bottom row.
  // The other pair is the language's, and the exact count leaves no room for pairs of keys that
  // agree.
  EXPECT_EQ(pairs, 17 + 1);

  // Dvorak on a QWERTY keymap: the number row's [ and ] keys too.
  choice = Choose("dvorak", "qwerty");
  translation = {};
  ApplyLayout(*choice, texts, translation);
  // Keys are paired by their place in the row: the twelfth key of the number row is - in QWERTY
  // and [ in Dvorak.
  EXPECT_EQ(meant('-'), '[');
  EXPECT_EQ(meant('='), ']');
  // Pairs are not chained: q means the apostrophe, although the key that types an apostrophe means
  // - in turn.
  EXPECT_EQ(meant('q'), '\'');
}

TEST_F(LayoutChoiceTest, ReadsALayoutFileInTheLanguagesCodePage) {
  // The file is UTF-8 with two bytes to each Cyrillic letter, so the first row's 24 bytes are 12
  // keys. The # line is no row, which leaves three rows and hence no number row.
  WriteFile("my.kbd",
            "# Russian keys\n\xD0\xB9\xD1\x86\xD1\x83\xD0\xBA\xD0\xB5\xD0\xBD"
            "\xD0\xB3\xD1\x88\xD1\x89\xD0\xB7\xD1\x85\xD1\x8A\n"
            "asdfghjkl;'\nzxcvbnm,./\n");
  const auto choice = Choose("my.kbd", nullptr, *platform::FindCodePage(866));
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->layout.rows[0][0], 0xA9);  // й in code page 866
  EXPECT_EQ(choice->layout.rows[1], ShortString("asdfghjkl;'"));
  EXPECT_TRUE(choice->layout.number_row.empty());
}

TEST_F(LayoutChoiceTest, RefusesWhatIsNoLayoutNamingTheVariable) {
  WriteFile("short.kbd", "qwertyuiop[]\nasdf\nzxcvbnm,./\n");
  WriteFile("five.kbd", "a\nb\nc\nd\ne\n");
  WriteFile("numbers.kbd", "123\nqwertyuiop[]\nasdfghjkl;'\nzxcvbnm,./\n");
  WriteFile("tab.kbd", "qwertyuiop[]\r\na\ts\td\tf\tg\th\tj\tk\tl\t;\t'\r\nzxcvbnm,./\r\n");
  WriteFile("control.kbd", "# rows\nqwertyuiop[]\nasdfghjkl;'\nzxcvbnm,.\x01\n");
  struct Case {
    const char* layout;
    const char* keymap;
    int page;
    const char* message;
  };
  // The same tab.kbd is used as layout and as keymap to show that the message names the variable
  // it came from. A keymap alone is refused too, whereas setting neither variable is fine.
  const Case kCases[] = {
      {"workman", nullptr, 437, "TAPIR_LAYOUT: \"workman\" is no built-in layout (qwerty dvorak"},
      {"short.kbd", nullptr, 437, "TAPIR_LAYOUT: layout file \"short.kbd\": line 2 holds 4 keys"},
      {"five.kbd", nullptr, 437, "layout file \"five.kbd\": it holds 5 rows"},
      {"numbers.kbd", nullptr, 437, "line 1 holds 3 keys; the number row has 14"},
      {"tab.kbd", nullptr, 437,
       "TAPIR_LAYOUT: layout file \"tab.kbd\": line 2 holds a tab; a row's keys follow each "
       "other with nothing between them"},
      {"dvorak", "tab.kbd", 437, "TAPIR_KEYMAP: layout file \"tab.kbd\": line 2 holds a tab"},
      {"control.kbd", nullptr, 437,
       "layout file \"control.kbd\": line 4 holds the control character U+0001, which is no key"},
      {"ru", nullptr, 437, "TAPIR_LAYOUT: layout \"ru\" has a key that code page 437 lacks"},
      {"dvorak", "nokeymap", 437, "TAPIR_KEYMAP: \"nokeymap\" is no built-in layout"},
      {nullptr, "qwerty", 437, "TAPIR_KEYMAP: names the machine's keymap, but TAPIR_LAYOUT"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    std::string message;
    EXPECT_EQ(ExitStatusOf([&] { Choose(c.layout, c.keymap, *platform::FindCodePage(c.page)); },
                           &message),
              1);
    // Only a part of the message is compared, so the text around it may change freely.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace tapir::langdata
