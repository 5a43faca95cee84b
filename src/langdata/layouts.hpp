#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tapir::langdata {

// The letters of the three letter rows of a keyboard, left to right, as the keyboard picture
// shows them: 12, 11 and 10 keys, in UTF-8.
struct KeyLayout {
  std::string_view name;
  std::string_view title;
  std::array<std::u32string_view, 3> rows;
  std::u32string_view number_row;  // the 14 keys from the one left of 1 to the one left of
                                   // Backspace
};

inline constexpr std::size_t kNumberRowKeys = 14;

// A layout read from a file.
struct ParsedLayout {
  std::u32string number_row;  // empty when the file gives none
  std::array<std::u32string, 3> rows;
};

inline constexpr std::array<std::size_t, 3> kKeysPerRow = {12, 11, 10};

// The layouts that come with the program: the US QWERTY rows, the three alternative English
// layouts and the national layouts of the shipped languages.
std::span<const KeyLayout> BuiltInLayouts();

// The built-in layout of that name, or nullptr.
const KeyLayout* FindLayout(std::string_view name);

// A layout file: UTF-8 text whose lines that are neither blank nor begin with '#' are the rows:
// three (the letter rows, 12, 11 and 10 keys) or four (the number row of 14 keys first). Returns
// the rows, or nullopt with `error` set to a message naming the line at fault.
std::optional<ParsedLayout> ParseLayoutFile(std::string_view text, std::string& error);

}  // namespace tapir::langdata
