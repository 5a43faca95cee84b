#include "langdata/layouts.hpp"

#include <cstdint>

namespace tapir::langdata {

namespace {

constexpr KeyLayout kLayouts[] = {
    {"qwerty", "US QWERTY", {U"qwertyuiop[]", U"asdfghjkl;'", U"zxcvbnm,./"}},
    {"dvorak", "Dvorak", {U"',.pyfgcrl/=", U"aoeuidhtns-", U";qjkxbmwvz"}},
    {"colemak", "Colemak", {U"qwfpgjluy;[]", U"arstdhneio'", U"zxcvbkm,./"}},
    {"colemak-dh", "Colemak-DH", {U"qwfpbjluy;[]", U"arstgmneio'", U"zxcdvkh,./"}},
    {"de", "German QWERTZ", {U"qwertzuiopü+", U"asdfghjklöä", U"yxcvbnm,.-"}},
    {"fr", "French AZERTY", {U"azertyuiop^$", U"qsdfghjklmù", U"wxcvbn,;:!"}},
    {"es", "Spanish QWERTY", {U"qwertyuiop`+", U"asdfghjklñ'", U"zxcvbnm,.-"}},
    {"it", "Italian QWERTY", {U"qwertyuiopè+", U"asdfghjklòà", U"zxcvbnm,.-"}},
    {"br", "Brazilian ABNT2", {U"qwertyuiop´[", U"asdfghjklç~", U"zxcvbnm,.;"}},
    {"pl", "Polish programmers' QWERTY", {U"qwertyuiop[]", U"asdfghjkl;'", U"zxcvbnm,./"}},
    {"ru", "Russian JCUKEN", {U"йцукенгшщзхъ", U"фывапролджэ", U"ячсмитьбю."}},
};

// Decodes UTF-8; false on a malformed sequence.
bool DecodeUtf8(std::string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<std::uint8_t>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = c << 6 | (b & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return true;
}

}  // namespace

std::span<const KeyLayout> BuiltInLayouts() { return kLayouts; }

const KeyLayout* FindLayout(std::string_view name) {
  for (const KeyLayout& layout : kLayouts) {
    if (layout.name == name) return &layout;
  }
  return nullptr;
}

std::optional<std::array<std::u32string, 3>> ParseLayoutFile(std::string_view text,
                                                             std::string& error) {
  std::array<std::u32string, 3> rows;
  std::size_t found = 0;
  int line_number = 0;
  while (!text.empty() && found < 3) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!DecodeUtf8(line, rows[found])) {
      error = "line " + std::to_string(line_number) + " is not valid UTF-8";
      return std::nullopt;
    }
    if (rows[found].size() != kKeysPerRow[found]) {
      error = "line " + std::to_string(line_number) + " holds " +
              std::to_string(rows[found].size()) + " keys; letter row " +
              std::to_string(found + 1) + " has " + std::to_string(kKeysPerRow[found]);
      return std::nullopt;
    }
    ++found;
  }
  if (found < 3) {
    error = "it holds " + std::to_string(found) + " of the three letter rows";
    return std::nullopt;
  }
  return rows;
}

}  // namespace tapir::langdata
