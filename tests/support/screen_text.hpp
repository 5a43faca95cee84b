#pragma once

// Screen text in tests: rows of the video memory, and code page 437 to and from UTF-8 through
// the product's own code page table.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/video_memory.hpp"

namespace tapir::support {

inline std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

inline std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out += Utf8(c);
  return out;
}

// Code page 437 bytes as the PC screen shows them, in UTF-8.
inline std::string Utf8FromCp437(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) out += Utf8(platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
  return out;
}

// UTF-8 text (box drawing, for instance) as code page 437 bytes; ASCII stays. A character the
// code page lacks, or text that is not UTF-8, is a fault in the test.
inline std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead >= 0x80 && lead < 0xC0) throw std::invalid_argument("not UTF-8");
    if (i + length > utf8.size()) throw std::invalid_argument("UTF-8 cut short");
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    const int byte = platform::UnicodeToCp437(c);
    if (byte < 0) throw std::invalid_argument("no code page 437 byte for this character");
    out.push_back(static_cast<char>(byte));
    i += length;
  }
  return out;
}

// The characters (code page 437 bytes) of columns first to last of a row.
inline std::string RowText(const platform::VideoMemory& video, int row, int first = 1,
                           int last = platform::VideoMemory::kColumns) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(video.Char(column, row)));
  }
  return text;
}

}  // namespace tapir::support
