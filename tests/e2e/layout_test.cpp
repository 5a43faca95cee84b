// Another keyboard layout on the running trainer: the picture shows it, and on a QWERTY keymap
// the keys are taken for the layout's letters.
#include <gtest/gtest.h>

#include <string>

#include "e2e/language_screen.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

constexpr std::string_view kQwerty = "qwertyuiop[]asdfghjkl;'zxcvbnm,./";
constexpr std::string_view kColemak = "qwfpgjluy;[]arstdhneio'zxcvbkm,./";

TEST(LayoutE2eTest, ColemakOnAQwertyKeymapShowsAndTakesColemakLetters) {
  TempDir dir;
  WriteLanguage(dir, "asdrt");
  auto s = StartTrainer(dir, {}, {"TAPIR_LAYOUT=colemak", "TAPIR_KEYMAP=qwerty"});
  const std::u32string line = WaitForLetterLine(*s, U"asdrt");
  ASSERT_FALSE(line.empty());
  EXPECT_TRUE(
      KeyRowsShown(*s, {U"qwfpgjluy;[]", U"arstdhneio'", U"zxcvbkm,./"}, U"`1234567890-=\\"));

  // The QWERTY key on the place of each Colemak letter.
  std::string keys;
  for (char32_t c : line) keys += kQwerty[kColemak.find(static_cast<char>(c))];
  // The letter itself, typed on a QWERTY keymap, is another Colemak letter: wrong, unless the
  // two layouts agree on it (a).
  const std::size_t p = line.find_first_not_of(U'a');
  ASSERT_NE(p, std::u32string::npos);
  if (p > 0) s->Send(keys.substr(0, p));
  ASSERT_TRUE(WaitForLetterEcho(*s, line, static_cast<int>(p)));
  s->Send(std::string(1, static_cast<char>(line[p])));
  const char32_t meant =
      static_cast<unsigned char>(kColemak[kQwerty.find(static_cast<char>(line[p]))]);
  ASSERT_TRUE(s->WaitFor("the Colemak letter of that key, marked wrong",
                         [&] { return s->At(static_cast<int>(p) + 1, 2) == CellOf(meant, 12); }));
  s->Send(keys.substr(p));
  ASSERT_TRUE(WaitForLetterEcho(*s, line, kLineLength));
  ExpectColors(*s, 2, 1, kLineLength, 10);
}

TEST(LayoutE2eTest, WhatIsNoLayoutIsRefusedBeforeTheTerminalIsTouched) {
  struct Case {
    const char* layout;
    const char* file;  // the layout file's contents; nullptr: none
    const char* message;
  };
  const Case kCases[] = {
      {"workman", nullptr, "Tapir: TAPIR_LAYOUT: \"workman\" is no built-in layout"},
      {"tabs.kbd", "qwertyuiop[]\r\nasdfghjkl;'\r\nz\tx\tc\tv\tb\tn\tm\t,\t.\t/\r\n",
       "Tapir: TAPIR_LAYOUT: layout file \"tabs.kbd\": line 3 holds a tab; a row's keys follow "
       "each other with nothing between them"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.layout);
    TempDir dir;
    WriteLanguage(dir);
    if (c.file != nullptr) dir.Write(c.layout, c.file);
    const PipedResult r = RunPiped(TrainerBinary(), {}, dir.path(),
                                   BaseEnvironment({std::string("TAPIR_LAYOUT=") + c.layout}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tapir::e2e
