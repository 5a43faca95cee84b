#include "platform/terminal/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace tapir::platform {
namespace {

using Binding = std::tuple<int, std::string, std::string>;  // code, sequence, name

// What curses itself answers, code by code: every sequence bound to every code it may give,
// and an extended code's name as keyname gives it.
std::vector<Binding> AskedCodeByCode() {
  std::vector<Binding> bindings;
  for (int code = KEY_MIN; code <= KEY_MAX + 1024; ++code) {
    if (code == KEY_MOUSE) continue;
    for (int which = 0;; ++which) {
      char* sequence = keybound(code, which);
      if (sequence == nullptr) break;
      const char* name = code > KEY_MAX ? keyname(code) : "";
      if (name != nullptr) bindings.emplace_back(code, sequence, name);
      std::free(sequence);
    }
  }
  std::sort(bindings.begin(), bindings.end());
  return bindings;
}

std::vector<Binding> Read() {
  std::vector<Binding> bindings;
  for (const KeyBinding& binding : TerminalKeyBindings()) {
    bindings.emplace_back(binding.code, binding.sequence, binding.name);
  }
  std::sort(bindings.begin(), bindings.end());
  return bindings;
}

// The number of descriptions whose bindings differ from what curses answers code by code, each
// told on stderr; -1 when fewer than two of the descriptions are installed.
int DescriptionsThatDiffer() {
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr) return -1;
  int described = 0;
  int differ = 0;
  for (const char* type : {"xterm-256color", "xterm", "tmux-256color", "screen-256color",
                           "rxvt-unicode-256color", "putty-256color", "linux", "vt220", "ansi"}) {
    SCREEN* screen = newterm(type, out, in);
    if (screen == nullptr) continue;  // not installed here
    ++described;
    keypad(stdscr, TRUE);
    const std::vector<Binding> expected = AskedCodeByCode();
    const bool extended_named =
        std::string(type) != "xterm-256color" ||
        std::any_of(expected.begin(), expected.end(),
                    [](const Binding& b) { return std::get<2>(b) == "kUP5"; });
    if (expected.empty() || !extended_named || Read() != expected) {
      std::fprintf(stderr, "%s: %zu bindings read, %zu answered\n", type, Read().size(),
                   expected.size());
      ++differ;
    }
    endwin();
    delscreen(screen);
  }
  return described < 2 ? -1 : differ;
}

// The bindings read from the description are exactly those curses answers code by code, for
// descriptions with extended keys (xterm's kUP5 and the like), shared sequences and none. It
// runs in a child that ends without the leak check: curses keeps a little memory of each newterm
// that delscreen does not give back.
TEST(TerminalKeyBindings, AreWhatCursesAnswersCodeByCode) {
  EXPECT_EXIT(std::_Exit(DescriptionsThatDiffer()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tapir::platform
