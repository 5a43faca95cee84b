#pragma once

#include <array>
#include <string>
#include <string_view>

#include "e2e/pty_session.hpp"

// The keyboard picture as the user should see it, cell by cell, for comparing with the screen.
namespace tapir::e2e {

inline constexpr int kPictureColumn = 10;
inline constexpr int kPictureRow = 8;
inline constexpr int kPictureRows = 11;
inline constexpr int kPictureWidth = 61;

// The letters on the three letter rows of keys, left to right.
using KeyRowTexts = std::array<std::string, 3>;
KeyRowTexts DefaultKeyRows();

struct KeyboardColors {
  int keyboard;
  std::array<int, 8> finger;  // left little finger to right little finger
  std::array<int, 8> home;
};
KeyboardColors DefaultKeyboardColors();

// The characters of picture row 0-10 with the given letters on the keys.
std::u32string PictureRow(int picture_row, const KeyRowTexts& key_rows = DefaultKeyRows());

// The attribute of the picture cell at the offset from the picture's left column.
int PictureAttribute(const KeyboardColors& colors, int offset, int picture_row);

// Every character of the picture stands where it belongs.
bool PictureShown(const PtySession& s, const KeyRowTexts& key_rows = DefaultKeyRows());

// Checks the colours of every cell of the picture.
void ExpectPictureColors(const PtySession& s, const KeyboardColors& colors);

}  // namespace tapir::e2e
