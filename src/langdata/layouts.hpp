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
};

inline constexpr std::array<std::size_t, 3> kKeysPerRow = {12, 11, 10};

// The layouts that come with the program: the US QWERTY rows, the three alternative English
// layouts and the national layouts of the shipped languages.
std::span<const KeyLayout> BuiltInLayouts();

// The built-in layout of that name, or nullptr.
const KeyLayout* FindLayout(std::string_view name);

// A layout file: UTF-8 text whose first three lines that are neither blank nor begin with '#'
// are the rows, 12, 11 and 10 characters long. Returns the rows, or nullopt with `error` set to
// a message naming the line at fault.
std::optional<std::array<std::u32string, 3>> ParseLayoutFile(std::string_view text,
                                                             std::string& error);

}  // namespace tapir::langdata
