#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal_environment.hpp"

// Which locales and terminal types the terminal takes, decided from names and facts handed in:
// no environment, no curses, no locale is read or set here.
namespace tapir::platform {

// True for a locale name without a character set of its own beyond ASCII ("C", "POSIX", none),
// or whose character set part says UTF-8 in any of its spellings ("en_US.utf8", "x.UTF_8@euro").
bool NamesAsciiOrUtf8(std::string_view name);

struct LocaleChoice {
  enum class Action {
    kKeep,      // the environment's locale draws in UTF-8
    kFallBack,  // plain ASCII or not installed but harmless: take the first UTF-8 locale there is
    kRefuse,    // a character set the screen would reach as garbage
  };
  Action action;
  std::string refusal;  // the message, for kRefuse
};

// What to do with the locale `name` that the environment names for the character type, whose
// character set as installed here is `codeset` (nullopt: the locale is not installed).
LocaleChoice ChooseLocale(std::string_view name, std::optional<std::string_view> codeset);

// The locales tried, in order, after kFallBack, and the message when none of them is there.
inline constexpr const char* kFallbackLocales[] = {"C.UTF-8", "en_US.UTF-8"};
inline constexpr const char* kNoUtf8LocaleMessage =
    "Tapir: no UTF-8 locale is available (tried the environment's, C.UTF-8 and en_US.UTF-8)";

// The refusal of the terminal type `type` (TERM), if it is refused: curses has no description of
// it (`known` false, or the type is empty), or the description cannot place the cursor.
std::optional<std::string> TerminalTypeRefusal(std::string_view type, bool known,
                                               bool places_cursor);

// What a terminal type's own description says of its colours, and what else tells whether the
// terminal takes RGB values.
struct ColourFacts {
  std::string_view term;       // TERM
  int colours = 0;             // the description's colour count
  bool tc = false;             // the description's Tc capability
  bool rgb = false;            // the description's RGB capability
  std::string_view colorterm;  // COLORTERM
  PaletteRequest palette = PaletteRequest::kBest;
};

// True when curses is to drive the terminal through a description of its own built on TERM's
// that sends colours as RGB values (RgbDescriptionSource): TERM's description has 256 colours
// at least but is no direct-colour one, while COLORTERM ("truecolor", "24bit"), the Tc or RGB
// capability or TAPIR_PALETTE=rgb says the terminal takes RGB; never with TAPIR_PALETTE=terminal,
// nor for a TERM whose name the description's source could not hold.
bool WantsRgbDescription(const ColourFacts& facts);

// The name of the description built on TERM's, and its terminfo source: TERM's description with
// 2^24 colours whose setaf and setab send "ESC[38;2;R;G;Bm" and "ESC[48;2;R;G;Bm" (the
// semicolon form, which the terminals that take RGB all read), and no palette to change.
inline constexpr const char* kRgbDescriptionName = "tapir-rgb";
std::string RgbDescriptionSource(std::string_view term);

}  // namespace tapir::platform
