#pragma once

// UTF-8, the one place that knows it: a code point decoded from the front of some bytes, or why
// they hold none; a code point encoded. Well-formed means the shortest form of a code point up to
// U+10FFFF that is no surrogate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tapir::platform {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Decoded {
  enum class Status {
    kOk,         // code_point is the first character, `length` bytes long
    kInvalid,    // the first `length` bytes (one or more) begin no well-formed sequence
    kTruncated,  // all `length` bytes begin a sequence, but it needs more of them
  };
  Status status = Status::kTruncated;
  char32_t code_point = 0;
  std::size_t length = 0;
};

// Decodes the first code point of `bytes`. An invalid start is as long as the longest prefix
// of a well-formed sequence it begins (at least one byte); no bytes give kTruncated, length 0.
constexpr Utf8Decoded DecodeUtf8(std::string_view bytes) {
  using Status = Utf8Decoded::Status;
  if (bytes.empty()) return {Status::kTruncated, 0, 0};
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Status::kOk, lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  // The range the second byte must lie in: narrower after the leads whose sequences would
  // otherwise hold overlong forms, surrogates or values beyond U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Status::kInvalid, 0, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == bytes.size()) return {Status::kTruncated, 0, k};
    const auto byte = static_cast<std::uint8_t>(bytes[k]);
    if (byte < low || byte > high) return {Status::kInvalid, 0, k};
    low = 0x80;
    high = 0xBF;
    code_point = code_point << 6 | (byte & 0x3Fu);
  }
  return {Status::kOk, code_point, length};
}

// The whole text's code points, or nullopt at its first byte that starts no well-formed
// sequence (a sequence cut off at the end included), whose offset goes to *bad_offset if given.
std::optional<std::u32string> DecodeUtf8Text(std::string_view text,
                                             std::size_t* bad_offset = nullptr);

// Appends the code point in UTF-8; a surrogate or a value beyond U+10FFFF, which have no UTF-8
// form, is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace tapir::platform
