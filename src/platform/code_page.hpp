#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_pages.hpp"
#include "platform/cp437.hpp"

namespace tapir::platform {

// A DOS code page: the glyph every byte shows on the screen. All pages share code page 437's
// lower half (ASCII and the PC glyphs of the control range) and the bytes of the box-drawing
// characters that frames and the keyboard picture are drawn with, so these look the same in
// every page.
struct CodePage {
  int number;
  std::string_view letters;  // whose letters it holds, for a list of the pages
  std::array<char32_t, 256> glyphs;

  constexpr char32_t ToUnicode(std::uint8_t byte) const { return glyphs[byte]; }

  // The byte showing c, or -1 when the page has none. ASCII, control characters included, maps
  // to itself; the glyphs of the control range and of 0x7F map to their bytes, unless the upper
  // half holds the same character (such as the pilcrow and the section sign of page 850).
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

constexpr CodePage MakeCodePage(int number, std::string_view letters,
                                const std::array<char32_t, 128>& upper) {
  CodePage page{number, letters, kCp437Glyphs};
  for (int i = 0; i < 128; ++i) page.glyphs[128 + i] = upper[i];
  return page;
}

// In the order of their numbers.
inline constexpr std::array<CodePage, 9> kCodePages = {
    CodePage{437, "English, German, French, Spanish, Italian", kCp437Glyphs},
    MakeCodePage(737, "Greek", kCp737Upper),
    MakeCodePage(775, "Baltic: Estonian, Latvian, Lithuanian", kCp775Upper),
    MakeCodePage(850, "Western European, Portuguese and Icelandic included", kCp850Upper),
    MakeCodePage(852, "Central European: Polish, Czech, Slovak, Hungarian", kCp852Upper),
    MakeCodePage(857, "Turkish", kCp857Upper),
    MakeCodePage(865, "Nordic: Danish, Norwegian", kCp865Upper),
    MakeCodePage(866, "Russian", kCp866Upper),
    MakeCodePage(1125, "Ukrainian, Russian", kCp1125Upper),
};

}  // namespace detail

// Code page 437, the page of every language that names none.
inline constexpr const CodePage& kCodePage437 = detail::kCodePages[0];

// The supported pages.
inline constexpr const std::array<CodePage, 9>& kCodePages = detail::kCodePages;

// The supported pages' numbers for a message: "437, 737, ... and 1125".
inline std::string SupportedCodePages() {
  std::string list;
  for (std::size_t i = 0; i < kCodePages.size(); ++i) {
    if (i > 0) list += i + 1 == kCodePages.size() ? " and " : ", ";
    list += std::to_string(kCodePages[i].number);
  }
  return list;
}

// The page of that number, or nullptr when it is not supported.
constexpr const CodePage* FindCodePage(int number) {
  for (const CodePage& page : detail::kCodePages) {
    if (page.number == number) return &page;
  }
  return nullptr;
}

}  // namespace tapir::platform
