#pragma once

#include <vector>

#include "platform/terminal/key_reader.hpp"

namespace tapir::platform {

// The keys curses knows for the terminal, as the key reader matches them: each sequence bound to
// a key code, once, in the order of the codes; an extended key carries its capability's name.
// The mouse key is left out: no mouse reports are asked for, and one that comes all the same is
// read whole as a sequence. REQUIRES: curses set up on the terminal, with the keypad on.
std::vector<KeyBinding> TerminalKeyBindings();

}  // namespace tapir::platform
