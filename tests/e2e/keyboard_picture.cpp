#include "e2e/keyboard_picture.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "e2e/trainer_fixture.hpp"

namespace tapir::e2e {
namespace {

constexpr std::u32string_view kPicture[kPictureRows] = {
    U"┌───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┬───┐",
    U"│ ~ │ 1 │ 2 │ 3 │ 4 │ 5 │ 6 │ 7 │ 8 │ 9 │ 0 │ - │ = │ \\ │<──│",
    U"├───┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴───┤",
    U"│ Tab │ q │ w │ e │ r │ t │ y │ u │ i │ o │ p │ [ │ ] │     │",
    U"├─────┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┴┬──┘     │",
    U"│ Caps │ a │ s │ d │ f │ g │ h │ j │ k │ l │ ; │ ' │    <──┘│",
    U"├──────┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴─┬─┴────────┤",
    U"│ Shift  │ z │ x │ c │ v │ b │ n │ m │ , │ . │ / │ Shift    │",
    U"├────┬───┴─┬─┴──┬┴───┴───┴───┴───┴───┴──┬┴───┼───┴┬────┬────┤",
    U"│Ctrl│     │Alt │                       │ Alt│    │    │Ctrl│",
    U"└────┴─────┴────┴───────────────────────┴────┴────┴────┴────┘",
};

// A run of three cells coloured for one finger (1-8): picture row, offset of its first cell.
struct Run {
  int finger;
  int row;
  int offset;
  bool home;
};
constexpr Run kRuns[] = {
    {1, 1, 5, false},  {1, 1, 9, false},  {1, 3, 7, false},  {1, 7, 10, false}, {1, 5, 8, true},
    {2, 1, 13, false}, {2, 3, 11, false}, {2, 7, 14, false}, {2, 5, 12, true},  {3, 1, 17, false},
    {3, 3, 15, false}, {3, 7, 18, false}, {3, 5, 16, true},  {4, 1, 21, false}, {4, 1, 25, false},
    {4, 3, 19, false}, {4, 3, 23, false}, {4, 5, 24, false}, {4, 7, 22, false}, {4, 7, 26, false},
    {4, 5, 20, true},  {5, 1, 29, false}, {5, 1, 33, false}, {5, 3, 27, false}, {5, 3, 31, false},
    {5, 5, 28, false}, {5, 7, 30, false}, {5, 7, 34, false}, {5, 5, 32, true},  {6, 1, 37, false},
    {6, 3, 35, false}, {6, 7, 38, false}, {6, 5, 36, true},  {7, 1, 41, false}, {7, 3, 39, false},
    {7, 7, 42, false}, {7, 5, 40, true},  {8, 1, 45, false}, {8, 1, 49, false}, {8, 1, 53, false},
    {8, 3, 43, false}, {8, 3, 47, false}, {8, 3, 51, false}, {8, 5, 48, false}, {8, 7, 46, false},
    {8, 5, 44, true},
};

// Letter k (one-based) of key row i stands at this offset of picture row 3, 5 or 7.
struct LetterRow {
  int picture_row;
  int first_offset;
  int keys;
};
constexpr LetterRow kLetterRows[3] = {{3, 8, 12}, {5, 9, 11}, {7, 11, 10}};

}  // namespace

KeyRowTexts DefaultKeyRows() { return {"qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"}; }

KeyboardColors DefaultKeyboardColors() {
  return {1, {10, 11, 10, 11, 10, 11, 10, 11}, {10, 11, 10, 139, 138, 11, 10, 11}};
}

std::u32string PictureRow(int picture_row, const KeyRowTexts& key_rows) {
  std::u32string row(kPicture[picture_row]);
  for (int i = 0; i < 3; ++i) {
    const LetterRow& l = kLetterRows[i];
    if (l.picture_row != picture_row) continue;
    for (int k = 0; k < l.keys && k < static_cast<int>(key_rows[i].size()); ++k) {
      row[static_cast<std::size_t>(l.first_offset + 4 * k)] =
          static_cast<unsigned char>(key_rows[i][static_cast<std::size_t>(k)]);
    }
  }
  return row;
}

int PictureAttribute(const KeyboardColors& colors, int offset, int picture_row) {
  for (const Run& r : kRuns) {
    if (r.row == picture_row && offset >= r.offset && offset < r.offset + 3) {
      return (r.home ? colors.home : colors.finger)[static_cast<std::size_t>(r.finger - 1)];
    }
  }
  return colors.keyboard;
}

bool PictureShown(const PtySession& s, const KeyRowTexts& key_rows) {
  for (int i = 0; i < kPictureRows; ++i) {
    if (s.RowChars(kPictureRow + i).substr(kPictureColumn - 1, kPictureWidth) !=
        PictureRow(i, key_rows)) {
      return false;
    }
  }
  return true;
}

void ExpectPictureColors(const PtySession& s, const KeyboardColors& colors) {
  int wrong = 0;
  std::ostringstream first;
  for (int i = 0; i < kPictureRows; ++i) {
    for (int offset = 0; offset < kPictureWidth; ++offset) {
      const Cell cell = s.At(kPictureColumn + offset, kPictureRow + i);
      const Cell expected = CellOf(cell.ch, PictureAttribute(colors, offset, i));
      if (cell != expected && wrong++ < 10) {
        first << "  picture row " << i << ", offset " << offset << ": " << cell << ", expected "
              << expected << "\n";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "cells in the wrong colours, the first of them:\n" << first.str();
}

}  // namespace tapir::e2e
