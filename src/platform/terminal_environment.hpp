#pragma once

#include <string>

namespace tapir::platform {

// What the terminal takes from the environment, read once by main: the terminal's type and the
// locale named for the character type. Empty stands for a variable unset or empty.
struct TerminalEnvironment {
  std::string term;    // TERM
  std::string locale;  // the first of LC_ALL, LC_CTYPE and LANG that is set, as setlocale takes it
};

}  // namespace tapir::platform
