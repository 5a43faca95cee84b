#include "platform/terminal/terminal_keys.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace tapir::platform {

namespace {

// A capability the description gives: curses holds an absent one as null and a cancelled one
// (name@) as the address -1.
bool Given(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(std::intptr_t{-1}) &&
         value[0] != '\0';
}

}  // namespace

// The sequences are read from the description's key capabilities (those named k...), each with
// the code curses bound it to. Asking curses for each code's sequences instead (keybound) walks
// its whole table of keys for every one of some 1400 codes: some 3 ms of every start-up.
std::vector<KeyBinding> TerminalKeyBindings() {
  std::vector<KeyBinding> bindings;
  if (cur_term == nullptr) return bindings;
  const TERMTYPE& type = cur_term->type;
  const int standard = type.num_Strings - type.ext_Strings;
  for (int n = 0; n < type.num_Strings; ++n) {
    const char* name = n < standard
                           ? (n < STRCOUNT ? strnames[n] : nullptr)
                           : type.ext_Names[type.ext_Booleans + type.ext_Numbers + (n - standard)];
    const char* sequence = type.Strings[n];
    if (name == nullptr || name[0] != 'k' || !Given(sequence)) continue;
    // Curses binds a sequence to one code; a capability that repeats an earlier one's sequence
    // adds nothing.
    const int code = key_defined(sequence);
    if (code <= 0 || code == KEY_MOUSE) continue;
    if (std::any_of(bindings.begin(), bindings.end(),
                    [&](const KeyBinding& b) { return b.sequence == sequence; })) {
      continue;
    }
    bindings.push_back({sequence, code, code > KEY_MAX ? name : ""});
  }
  return bindings;
}

}  // namespace tapir::platform
