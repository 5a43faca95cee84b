/*
 * Turns a locale name, a terminal type and a set of colour facts into decisions, and hands
 * refusals back as message text instead of throwing. The functions keep no state between calls.
 * ChooseLocale falls back on NamesAsciiOrUtf8 only when the locale has no installed character set
 * to go by. WantsRgbDescription must have accepted a TERM before RgbDescriptionSource gets it,
 * because the latter pastes the name in unchecked.
 */
#include "platform/terminal/terminal_policy.hpp"

#include <cctype>

namespace tapir::platform {

namespace {

LocaleChoice Refuse(std::string_view name, const std::string& what) {
  return {LocaleChoice::Action::kRefuse,
          "Tapir: the locale \"" + std::string(name) + "\" " + what +
              "; Tapir draws its screen in UTF-8 only. Start it in a UTF-8 locale "
              "(for example LC_ALL=C.UTF-8) on a terminal set to UTF-8."};
}

}  // namespace

bool NamesAsciiOrUtf8(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  // A name with no dot, such as "en_US", states no character set and so does not count as UTF-8.
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string charset;
  for (std::size_t i = dot + 1; i < name.size() && name[i] != '@'; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    if (c != '-' && c != '_') charset += c;
  }
  return charset == "utf8";
}

LocaleChoice ChooseLocale(std::string_view name, std::optional<std::string_view> codeset) {
  if (codeset) {
    if (*codeset == "UTF-8") return {LocaleChoice::Action::kKeep, {}};
    // This is the C library's name for plain ASCII; it falls through to the fallback below.
    if (*codeset != "ANSI_X3.4-1968") {
      return Refuse(name, "uses the character set " + std::string(*codeset));
    }
  } else if (!NamesAsciiOrUtf8(name)) {
    return Refuse(name, "is not installed here and does not name UTF-8");
  }
  return {LocaleChoice::Action::kFallBack, {}};
}

std::optional<std::string> TerminalTypeRefusal(std::string_view type, bool known,
                                               bool places_cursor) {
  const std::string quoted = "\"" + std::string(type) + "\"";
  if (type.empty() || !known) {
    return "Tapir: cannot drive a terminal of type " + quoted +
           "; set TERM to the terminal's type (for example xterm-256color)";
  }
  if (!places_cursor) {
    return "Tapir: a terminal of type " + quoted +
           " cannot place the cursor, which a full screen needs; set TERM to the terminal's "
           "type (for example xterm-256color)";
  }
  return std::nullopt;
}

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A name the "use=" of a terminfo source holds as it is.
bool IsPlainTerminalName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    // A comma would end the "use=" field early, so only characters without a meaning in the source
    // pass.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' &&
        c != '_') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool WantsRgbDescription(const ColourFacts& facts) {
  constexpr int kDirectColours = 1 << 24;
  // Tested first, so that this request outweighs COLORTERM and the capabilities.
  if (facts.palette == PaletteRequest::kTerminal) return false;
  if (facts.colours < 256 || facts.colours >= kDirectColours) return false;
  if (!IsPlainTerminalName(facts.term)) return false;
  const bool says_rgb = EqualsIgnoringCase(facts.colorterm, "truecolor") ||
                        EqualsIgnoringCase(facts.colorterm, "24bit") || facts.tc || facts.rgb;
  return says_rgb || facts.palette == PaletteRequest::kRgb;
}

std::string RgbDescriptionSource(std::string_view term) {
  // %p1 is 0xRRGGBB; each of its bytes is sent in decimal.
  const std::string rgb = "2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
  // What stands before "use=" wins over the inherited entry, so the cancelled ccc@ and initc@ must
  // precede it.
  return std::string(kRgbDescriptionName) + "|" + std::string(term) + " taking RGB colours,\n" +
         "\tRGB, colors#0x1000000, pairs#0x10000, ccc@, initc@,\n" + "\tsetaf=\\E[38;" + rgb +
         ",\n" + "\tsetab=\\E[48;" + rgb + ",\n" + "\tuse=" + std::string(term) + ",\n";
}

}  // namespace tapir::platform
