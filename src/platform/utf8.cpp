/*
 * Converts whole texts between UTF-8 and code points. Decoding is strict and gives up at the first
 * malformed or cut-off sequence, while encoding has no failure result, since AppendUtf8 replaces
 * what UTF-8 cannot hold.
 */
#include "platform/utf8.hpp"

namespace tapir::platform {

std::optional<std::u32string> DecodeUtf8Text(std::string_view text, std::size_t* bad_offset) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Decoded decoded = DecodeUtf8(text.substr(i));
    if (decoded.status != Utf8Decoded::Status::kOk) {
      if (bad_offset != nullptr) *bad_offset = i;
      return std::nullopt;
    }
    out.push_back(decoded.code_point);
    // A kOk result is at least one byte long, so the loop moves on at each turn.
    i += decoded.length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  const char32_t c = code_point > kMaxCodePoint || (code_point >= 0xD800 && code_point <= 0xDFFF)
                         ? kReplacementCharacter
                         : code_point;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC gives 0xE0 | 0x02, 0x80 | 0x02 and 0x80 | 0x2C, the bytes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

}  // namespace tapir::platform
