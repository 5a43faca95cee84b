#include "platform/terminal/terminal_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tapir::platform {
namespace {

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

TEST(TerminalPolicyTest, LocaleKeptExchangedOrRefused) {
  using Action = LocaleChoice::Action;
  const std::string kAdvice =
      "; Tapir draws its screen in UTF-8 only. Start it in a UTF-8 locale (for example "
      "LC_ALL=C.UTF-8) on a terminal set to UTF-8.";
  struct Case {
    const char* name;
    std::optional<const char*> codeset;  // nullopt: not installed
    Action action;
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
    const std::optional<std::string_view> codeset =
        c.codeset ? std::optional<std::string_view>(*c.codeset) : std::nullopt;
    const LocaleChoice choice = ChooseLocale(c.name, codeset);
    EXPECT_EQ(choice.action, c.action);
    EXPECT_EQ(choice.refusal, c.refusal);
  }
}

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

}  // namespace
}  // namespace tapir::platform
