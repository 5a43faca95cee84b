/*
 * Checks the choices made before a full screen is drawn: whether a locale is kept, exchanged or
 * refused, whether a terminal type can be driven, and when the PC's colours go out as RGB values.
 * The functions under test take plain values and return an answer, so the tables hand in what a
 * system would report. Refusal texts are compared whole. The colour test goes one step further and
 * feeds the answer of WantsRgbDescription into Palette::For, since only the two together settle
 * how colours are numbered.
 */
#include "platform/terminal/terminal_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/terminal/palette.hpp"

namespace tapir::platform {
namespace {

// The character set is what stands between the dot and any @, and it must match as a whole:
// "UTF-8", "utf8" and "UTF_8" pass in either letter case, "utf8x" does not. A name without a dot
// passes only as "", "C" or "POSIX", spelt exactly so.
TEST(TerminalPolicyTest, LocaleNamesThatNeedNoCharacterSetOrSayUtf8) {
  struct Case {
    const char* name;
    bool ascii_or_utf8;
  };
  const Case kCases[] = {
      {"", true},
      {"C", true},
      {"POSIX", true},
      {"C.UTF-8", true},
      {"en_US.utf8", true},
      {"de_DE.UTF_8@euro", true},
      {"sr_RS.Utf-8@latin", true},
      {"en_US", false},  // its character set is the installation's, ISO-8859-1 as a rule
      {"c", false},
      {"en_US.ISO-8859-1", false},
      {"en_US.UTF-16", false},
      {"en_US.utf8x", false},
      {"ja_JP.eucJP@utf8", false},  // the modifier is no character set
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamesAsciiOrUtf8(c.name), c.ascii_or_utf8);
  }
}

// An installed locale is judged by its codeset: UTF-8 is kept, plain ASCII (ANSI_X3.4-1968) falls
// back, another set is refused. Without a codeset only the name is left to judge, so "fr_FR.UTF-8"
// and "POSIX" fall back while "fr_FR" is refused.
TEST(TerminalPolicyTest, LocaleKeptExchangedOrRefused) {
  using Action = LocaleChoice::Action;
  const std::string kAdvice =
      "; Tapir draws its screen in UTF-8 only. Start it in a UTF-8 locale (for example "
      "LC_ALL=C.UTF-8) on a terminal set to UTF-8.";
  struct Case {
    const char* name;
    std::optional<const char*> codeset;  // nullopt: not installed
    Action action;
    // Empty unless the action is kRefuse. It is compared in every case, so a locale that is kept
    // or exchanged must leave no text behind.
    std::string refusal;
  };
  const Case kCases[] = {
      {"en_US.UTF-8", "UTF-8", Action::kKeep, ""},
      {"C", "ANSI_X3.4-1968", Action::kFallBack, ""},
      {"", "ANSI_X3.4-1968", Action::kFallBack, ""},
      {"de_DE.ISO-8859-1", "ISO-8859-1", Action::kRefuse,
       "Tapir: the locale \"de_DE.ISO-8859-1\" uses the character set ISO-8859-1" + kAdvice},
      // An installed name that says UTF-8 is judged by what it is, not by what it says.
      {"xx_XX.UTF-8", "KOI8-R", Action::kRefuse,
       "Tapir: the locale \"xx_XX.UTF-8\" uses the character set KOI8-R" + kAdvice},
      {"fr_FR.UTF-8", std::nullopt, Action::kFallBack, ""},
      {"POSIX", std::nullopt, Action::kFallBack, ""},
      {"fr_FR.ISO-8859-15", std::nullopt, Action::kRefuse,
       "Tapir: the locale \"fr_FR.ISO-8859-15\" is not installed here and does not name UTF-8" +
           kAdvice},
      {"fr_FR", std::nullopt, Action::kRefuse,
       "Tapir: the locale \"fr_FR\" is not installed here and does not name UTF-8" + kAdvice},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An empty optional must not be dereferenced, so the missing codeset is told apart before the
    // conversion to a view.
    const std::optional<std::string_view> codeset =
        c.codeset ? std::optional<std::string_view>(*c.codeset) : std::nullopt;
    const LocaleChoice choice = ChooseLocale(c.name, codeset);
    EXPECT_EQ(choice.action, c.action);
    EXPECT_EQ(choice.refusal, c.refusal);
  }
}

// An empty type is refused even when a description is found that can place the cursor. A known
// type without cursor motion, such as "dumb", gets a message of its own; nullopt means that the
// terminal will do.
TEST(TerminalPolicyTest, TerminalTypeRefusedWithoutADescriptionOrACursorMotion) {
  const std::string kHint = "; set TERM to the terminal's type (for example xterm-256color)";
  struct Case {
    const char* type;
    bool known;
    bool places_cursor;
    std::optional<std::string> refusal;
  };
  const Case kCases[] = {
      {"xterm-256color", true, true, std::nullopt},
      {"dumb", true, false,
       "Tapir: a terminal of type \"dumb\" cannot place the cursor, which a full screen needs" +
           kHint},
      {"no-such-terminal", false, false,
       "Tapir: cannot drive a terminal of type \"no-such-terminal\"" + kHint},
      {"", false, false, "Tapir: cannot drive a terminal of type \"\"" + kHint},
      {"", true, true, "Tapir: cannot drive a terminal of type \"\"" + kHint},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(TerminalTypeRefusal(c.type, c.known, c.places_cursor), c.refusal);
  }
}

// With a 256-colour description, one sign is enough for direct colour: Tc, RGB, COLORTERM as
// "truecolor" or "24bit", or a kRgb request. A kTerminal request overrules them all, and
// descriptions of 88 colours or fewer keep the terminal's own numbering even when kRgb is asked
// for.
TEST(TerminalPolicyTest, ThePcColoursExactlyWhereTheTerminalSaysItTakesRgb) {
  using Numbering = Palette::Numbering;
  constexpr auto kBest = PaletteRequest::kBest;
  constexpr auto kTerminal = PaletteRequest::kTerminal;
  constexpr auto kRgb = PaletteRequest::kRgb;
  struct Case {
    const char* term;
    int colours;  // TERM's description's
    bool tc;
    bool rgb;
    const char* colorterm;
    PaletteRequest palette;
    Numbering numbering;
  };
  const Case kCases[] = {
      {"xterm-256color", 256, false, false, "", kBest, Numbering::kXterm256},
      {"xterm-256color", 256, false, false, "truecolor", kBest, Numbering::kDirect},
      {"screen-256color", 256, false, false, "24bit", kBest, Numbering::kDirect},
      {"tmux-256color", 256, false, false, "TrueColor", kBest, Numbering::kDirect},
      {"tmux-256color", 256, true, false, "", kBest, Numbering::kDirect},
      {"xterm-256color", 256, false, true, "", kBest, Numbering::kDirect},
      {"xterm-256color", 256, false, false, "", kRgb, Numbering::kDirect},
      {"xterm-256color", 256, false, false, "truecolor", kTerminal, Numbering::kTerminal},
      {"xterm-256color", 256, true, true, "", kTerminal, Numbering::kTerminal},
      {"xterm-256color", 256, false, false, "yes", kBest, Numbering::kXterm256},
      {"xterm-256color", 256, false, false, "truecolour", kBest, Numbering::kXterm256},
      {"xterm-88color", 88, false, false, "truecolor", kBest, Numbering::kTerminal},
      {"xterm-88color", 88, false, false, "", kRgb, Numbering::kTerminal},
      {"xterm-16color", 16, true, true, "truecolor", kBest, Numbering::kTerminal},
      {"xterm", 8, false, false, "truecolor", kRgb, Numbering::kTerminal},
      {"linux", 8, false, false, "truecolor", kBest, Numbering::kTerminal},
      // A direct-colour description sends RGB values itself.
      {"xterm-direct", 1 << 24, false, true, "truecolor", kBest, Numbering::kDirect},
      // A name the built description's source could not hold.
      {"odd,name", 256, false, false, "truecolor", kBest, Numbering::kXterm256},
      {"odd name", 256, true, false, "", kBest, Numbering::kXterm256},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.term << " " << c.colours << " colours, Tc " << c.tc << ", RGB " << c.rgb
                 << ", COLORTERM=" << c.colorterm << ", request " << static_cast<int>(c.palette));
    // The answer tells only whether a description is to be built; the numbering follows from the
    // colour count. For xterm-256color with "truecolor" it is true, the count becomes 1 << 24 and
    // the palette kDirect; without it the count stays 256 and gives kXterm256.
    const bool built =
        WantsRgbDescription({c.term, c.colours, c.tc, c.rgb, c.colorterm, c.palette});
    // What curses then reports, from the built description or TERM's own.
    const int colours = built ? 1 << 24 : c.colours;
    // The second argument is the same in every case, so only the colour count and the kTerminal
    // request can change the numbering.
    EXPECT_EQ(Palette::For(colours, 65536, c.palette == kTerminal).Numbers(), c.numbering);
  }
}

// The match is exact, letter case included, unlike that of COLORTERM: "RGB" is not "rgb". An
// unknown value is no error but counts as kBest, just as an empty one does.
TEST(TerminalPolicyTest, PaletteRequestsByTheirValues) {
  EXPECT_EQ(PaletteRequestFrom(""), PaletteRequest::kBest);
  EXPECT_EQ(PaletteRequestFrom("terminal"), PaletteRequest::kTerminal);
  EXPECT_EQ(PaletteRequestFrom("rgb"), PaletteRequest::kRgb);
  EXPECT_EQ(PaletteRequestFrom("RGB"), PaletteRequest::kBest);
  EXPECT_EQ(PaletteRequestFrom("pc"), PaletteRequest::kBest);
}

}  // namespace
}  // namespace tapir::platform
