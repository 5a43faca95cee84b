#pragma once

// Helpers for the screen tests: a screen where every cell differs from its neighbours, rows read
// back as strings, and expected rows written in UTF-8 box drawing turned into code page 437.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/video_memory.hpp"

namespace tapir::screen_test {

// Characters 'A'..'Z' and attributes 40h..5Fh, so that the test attributes stand out.
inline void FillPattern(platform::VideoMemory& video) {
  for (int row = 1; row <= platform::VideoMemory::kRows; ++row) {
    for (int column = 1; column <= platform::VideoMemory::kColumns; ++column) {
      video.SetChar(column, row, static_cast<std::uint8_t>('A' + (column + 3 * row) % 26));
      video.SetAttr(column, row, static_cast<std::uint8_t>(0x40 + (column + row) % 32));
    }
  }
}

// The characters of columns first to last of a row.
inline std::string RowText(const platform::VideoMemory& video, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(video.Char(column, row)));
  }
  return text;
}

// Maps the box-drawing characters used in expected rows to code page 437; ASCII stays.
inline std::string Cp437(std::string_view utf8) {
  struct Box {
    std::string_view glyph;
    char byte;
  };
  static constexpr Box kBoxes[] = {
      {"─", '\xC4'}, {"│", '\xB3'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'},
      {"├", '\xC3'}, {"┤", '\xB4'}, {"┬", '\xC2'}, {"┴", '\xC1'}, {"┼", '\xC5'}, {"═", '\xCD'},
      {"║", '\xBA'}, {"╔", '\xC9'}, {"╗", '\xBB'}, {"╚", '\xC8'}, {"╝", '\xBC'}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    bool found = false;
    for (const Box& box : kBoxes) {
      if (utf8.substr(i, box.glyph.size()) == box.glyph) {
        out.push_back(box.byte);
        i += box.glyph.size();
        found = true;
        break;
      }
    }
    if (!found) throw std::invalid_argument("no code page 437 byte for this character");
  }
  return out;
}

}  // namespace tapir::screen_test
