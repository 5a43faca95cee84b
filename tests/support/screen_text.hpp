#pragma once

// Screen text in tests: rows of the video memory, and code page 437 to and from UTF-8 through
// the product's own code page table.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/utf8.hpp"
#include "platform/video_memory.hpp"

namespace tapir::support {

inline std::string Utf8(char32_t c) {
  std::string s;
  platform::AppendUtf8(s, c);
  return s;
}

inline std::string Utf8(std::u32string_view text) { return platform::EncodeUtf8(text); }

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
    const platform::Utf8Decoded decoded = platform::DecodeUtf8(utf8.substr(i));
    if (decoded.status != platform::Utf8Decoded::Status::kOk) {
      throw std::invalid_argument("not UTF-8");
    }
    const char32_t c = decoded.code_point;
    const int byte = platform::UnicodeToCp437(c);
    if (byte < 0) throw std::invalid_argument("no code page 437 byte for this character");
    out.push_back(static_cast<char>(byte));
    i += decoded.length;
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
