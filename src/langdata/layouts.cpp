/*
 * Holds the built-in keyboard layouts and reads further ones from text. FindLayout searches the
 * table by name, while ParseLayoutFile first gathers the rows of the text with their line numbers
 * and then checks how many there are and how many keys each has. Both kinds of layout keep their
 * keys as Unicode characters, one per key, so that a character's index in its row is the key's
 * place on the keyboard.
 */
#include "langdata/layouts.hpp"

#include <cstdio>
#include <vector>

#include "platform/utf8.hpp"

namespace tapir::langdata {

namespace {

// The key counts in kKeysPerRow and kNumberRowKeys are checked only for layouts read from a file,
// so count the keys of a new entry by hand: 12, 11 and 10, then 14, with an escaped backslash or
// quote as one key. A character missing in the middle of a row would shift each later key by one
// place. Names must differ, as the first match is taken.
constexpr KeyLayout kLayouts[] = {
    {"qwerty", "US QWERTY", {U"qwertyuiop[]", U"asdfghjkl;'", U"zxcvbnm,./"}, U"`1234567890-=\\"},
    {"dvorak", "Dvorak", {U"',.pyfgcrl/=", U"aoeuidhtns-", U";qjkxbmwvz"}, U"`1234567890[]\\"},
    {"colemak", "Colemak", {U"qwfpgjluy;[]", U"arstdhneio'", U"zxcvbkm,./"}, U"`1234567890-=\\"},
    {"colemak-dh",
     "Colemak-DH",
     {U"qwfpbjluy;[]", U"arstgmneio'", U"zxcdvkh,./"},
     U"`1234567890-=\\"},
    {"de", "German QWERTZ", {U"qwertzuiopü+", U"asdfghjklöä", U"yxcvbnm,.-"}, U"^1234567890ß`#"},
    {"fr", "French AZERTY", {U"azertyuiop^$", U"qsdfghjklmù", U"wxcvbn,;:!"}, U"²&é\"'(-è_çà)=*"},
    {"es", "Spanish QWERTY", {U"qwertyuiop`+", U"asdfghjklñ'", U"zxcvbnm,.-"}, U"º1234567890'¡ç"},
    {"it", "Italian QWERTY", {U"qwertyuiopè+", U"asdfghjklòà", U"zxcvbnm,.-"}, U"\\1234567890'ìù"},
    {"br", "Brazilian ABNT2", {U"qwertyuiop´[", U"asdfghjklç~", U"zxcvbnm,.;"}, U"'1234567890-=]"},
    {"pl",
     "Polish programmers' QWERTY",
     {U"qwertyuiop[]", U"asdfghjkl;'", U"zxcvbnm,./"},
     U"`1234567890-=\\"},
    {"ru", "Russian JCUKEN", {U"йцукенгшщзхъ", U"фывапролджэ", U"ячсмитьбю."}, U"ё1234567890-=\\"},
    {"nl", "Dutch QWERTY", {U"qwertyuiop¨*", U"asdfghjkl+´", U"zxcvbnm,.-"}, U"@1234567890/°<"},
    {"se", "Swedish QWERTY", {U"qwertyuiopå¨", U"asdfghjklöä", U"zxcvbnm,.-"}, U"§1234567890+´'"},
    {"dk", "Danish QWERTY", {U"qwertyuiopå¨", U"asdfghjklæø", U"zxcvbnm,.-"}, U"½1234567890+´'"},
    {"no",
     "Norwegian QWERTY",
     {U"qwertyuiopå¨", U"asdfghjkløæ", U"zxcvbnm,.-"},
     U"|1234567890+\\'"},
    {"fi", "Finnish QWERTY", {U"qwertyuiopå¨", U"asdfghjklöä", U"zxcvbnm,.-"}, U"§1234567890+´'"},
    {"cz", "Czech QWERTZ", {U"qwertzuiopú)", U"asdfghjklů§", U"yxcvbnm,.-"}, U";+ěščřžýáíé=´¨"},
    {"hu", "Hungarian QWERTZ", {U"qwertzuiopőú", U"asdfghjkléá", U"yxcvbnm,.-"}, U"0123456789öüóű"},
    // The standard Romanian layout, its ș and ț shown as the cedilla letters the DOS pages hold
    // and its „ key (which no DOS page holds) as the ` it types with AltGr.
    {"ro",
     "Romanian standard",
     {U"qwertyuiopăî", U"asdfghjklşţ", U"zxcvbnm,./"},
     U"`1234567890-=â"},
    {"tr", "Turkish Q", {U"qwertyuıopğü", U"asdfghjklşi", U"zxcvbnmöç."}, U"\"1234567890*-,"},
    // The Greek layout's accent key (a dead key) shown as ', as code page 737 has no accent sign.
    {"gr", "Greek", {U";ςερτυθιοπ[]", U"ασδφγηξκλ''", U"ζχψωβνμ,./"}, U"`1234567890-=\\"},
    {"ua", "Ukrainian JCUKEN", {U"йцукенгшщзхї", U"фівапролджє", U"ячсмитьбю."}, U"'1234567890-=ґ"},
};

}  // namespace

// The span and the views in it refer to static data, so they stay valid for the whole run.
std::span<const KeyLayout> BuiltInLayouts() { return kLayouts; }

// The match is exact and case-sensitive, and titles are not searched: "dvorak" is found, "Dvorak"
// is not.
const KeyLayout* FindLayout(std::string_view name) {
  for (const KeyLayout& layout : kLayouts) {
    if (layout.name == name) return &layout;
  }
  return nullptr;
}

std::optional<ParsedLayout> ParseLayoutFile(std::string_view text, std::string& error) {
  std::vector<std::u32string> rows;
  std::vector<int> line_numbers;
  int line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a final newline, end is npos and substr takes all that is left; the next line then
    // empties text, which ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines are counted too, so the number in a message is the line's place in
    // the file.
    ++line_number;
    // The carriage return goes before the test for a blank line, so an empty line ending in CR LF
    // is skipped as well. A line of spaces is not blank and counts as a row.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Decoding comes after the skip, so a comment line need not be valid UTF-8. It also makes the
    // later size checks count characters, not bytes: ü is one key.
    std::optional<std::u32string> row = platform::DecodeUtf8Text(line);
    if (!row) {
      error = "line " + std::to_string(line_number) + " is not valid UTF-8";
      return std::nullopt;
    }
    // A control character is no key: a tab, most likely put between keys.
    for (char32_t c : *row) {
      if (c == U'\t') {
        error = "line " + std::to_string(line_number) +
                " holds a tab; a row's keys follow each other with nothing between them";
        return std::nullopt;
      }
      if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        // Eight bytes are enough: c is below 0xA0 here, so the text is six characters, such as
        // U+007F, and the closing null.
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        error = "line " + std::to_string(line_number) + " holds the control character " + code +
                ", which is no key";
        return std::nullopt;
      }
    }
    rows.push_back(std::move(*row));
    // Kept in step with rows, so that the count checks below can still name the line a row came
    // from.
    line_numbers.push_back(line_number);
  }
  if (rows.size() < 3 || rows.size() > 4) {
    error = "it holds " + std::to_string(rows.size()) +
            " rows; a layout has the three letter rows, the number row before them if it likes";
    return std::nullopt;
  }
  ParsedLayout layout;
  // The index of the first letter row: 0 when the file has three rows, 1 when a number row comes
  // before them. The check above keeps the subtraction from wrapping around.
  const std::size_t first = rows.size() - 3;
  if (first == 1) {
    layout.number_row = rows[0];
    if (layout.number_row.size() != kNumberRowKeys) {
      error = "line " + std::to_string(line_numbers[0]) + " holds " +
              std::to_string(layout.number_row.size()) + " keys; the number row has " +
              std::to_string(kNumberRowKeys);
      return std::nullopt;
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    layout.rows[i] = rows[first + i];
    if (layout.rows[i].size() != kKeysPerRow[i]) {
      error = "line " + std::to_string(line_numbers[first + i]) + " holds " +
              std::to_string(layout.rows[i].size()) + " keys; letter row " + std::to_string(i + 1) +
              " has " + std::to_string(kKeysPerRow[i]);
      return std::nullopt;
    }
  }
  return layout;
}

}  // namespace tapir::langdata
