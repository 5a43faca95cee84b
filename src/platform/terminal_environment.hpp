#pragma once

#include <string>

namespace tapir::platform {

// Which 16 colours TAPIR_PALETTE asks for.
enum class PaletteRequest {
  kBest,      // unset: the PC's colours where the terminal shows them, else the terminal's own
  kTerminal,  // "terminal": the terminal's own 16 colours, whatever it can show
  kRgb,       // "rgb": the PC's RGB values on a 256-colour terminal that does not say it takes them
};

// What the terminal takes from the environment, read once by main: the terminal's type, the
// locale named for the character type, what says the terminal takes RGB colours, and where a
// terminal description built for that goes. Empty stands for a variable unset or empty.
struct TerminalEnvironment {
  std::string term;    // TERM
  std::string locale;  // the first of LC_ALL, LC_CTYPE and LANG that is set, as setlocale takes it
  PaletteRequest palette = PaletteRequest::kBest;  // TAPIR_PALETTE
  std::string colorterm;    // COLORTERM: "truecolor" or "24bit" where the terminal takes RGB
  std::string terminfo;     // TERMINFO, the terminal descriptions' own folder
  std::string temp_folder;  // TMPDIR
};

// The request TAPIR_PALETTE's value makes; an unknown value asks for nothing.
inline PaletteRequest PaletteRequestFrom(const std::string& value) {
  if (value == "terminal") return PaletteRequest::kTerminal;
  if (value == "rgb") return PaletteRequest::kRgb;
  return PaletteRequest::kBest;
}

}  // namespace tapir::platform
