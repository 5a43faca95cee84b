#pragma once

#include <array>
#include <cstdint>

#include "platform/code_pages.hpp"
#include "platform/cp437.hpp"

namespace tapir::platform {

// A DOS code page: the glyph every byte shows on the screen. All pages share code page 437's
// lower half (ASCII and the PC glyphs of the control range) and its single and double
// box-drawing characters, so frames and the keyboard picture look the same in every page.
struct CodePage {
  int number;
  std::array<char32_t, 256> glyphs;

  constexpr char32_t ToUnicode(std::uint8_t byte) const { return glyphs[byte]; }

  // The byte showing c, or -1 when the page has none. ASCII, control characters included, maps
  // to itself; the glyphs of the control range and of 0x7F map to their bytes, unless the upper
  // half holds the same character (the pilcrow and the section sign of pages 850 and 852).
  constexpr int FromUnicode(char32_t c) const {
    if (c < 0x80) return static_cast<int>(c);
    for (int byte = 0x80; byte < 256; ++byte) {
      if (glyphs[byte] == c) return byte;
    }
    for (int byte = 1; byte < 0x80; ++byte) {
      if ((byte < 0x20 || byte == 0x7F) && glyphs[byte] == c) return byte;
    }
    return -1;
  }
};

namespace detail {

constexpr CodePage MakeCodePage(int number, const std::array<char32_t, 128>& upper) {
  CodePage page{number, kCp437Glyphs};
  for (int i = 0; i < 128; ++i) page.glyphs[128 + i] = upper[i];
  return page;
}

inline constexpr std::array<CodePage, 4> kCodePages = {
    CodePage{437, kCp437Glyphs},
    MakeCodePage(850, kCp850Upper),
    MakeCodePage(852, kCp852Upper),
    MakeCodePage(866, kCp866Upper),
};

}  // namespace detail

// Code page 437, the page of every language that names none.
inline constexpr const CodePage& kCodePage437 = detail::kCodePages[0];

// The supported pages: 437, 850, 852 and 866.
inline constexpr const std::array<CodePage, 4>& kCodePages = detail::kCodePages;

// The page of that number, or nullptr when it is not supported.
constexpr const CodePage* FindCodePage(int number) {
  for (const CodePage& page : detail::kCodePages) {
    if (page.number == number) return &page;
  }
  return nullptr;
}

}  // namespace tapir::platform
