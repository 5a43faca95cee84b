#pragma once

#include <string>

namespace tapir::platform {

// What the terminal takes from the environment, read once by main: the terminal's type and the
// locale named for the character type, and whether TAPIR_PALETTE asks for the terminal's own 16
// colours. Empty stands for a variable unset or empty.
struct TerminalEnvironment {
  std::string term;    // TERM
  std::string locale;  // the first of LC_ALL, LC_CTYPE and LANG that is set, as setlocale takes it
  bool terminal_palette = false;  // TAPIR_PALETTE=terminal
};

}  // namespace tapir::platform
