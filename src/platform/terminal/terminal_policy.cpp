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

}  // namespace tapir::platform
