// The UTF-8 unit on any bytes: every code point it decodes is the shortest form of a valid one,
// an invalid start and a cut-off sequence are told apart exactly, and a text decodes whole only
// when each of its code points does.
//
// Input: the bytes to decode.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tapir::platform::Utf8Decoded;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u32string decoded;
  bool whole = true;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::string_view rest = bytes.substr(i);
    const Utf8Decoded d = tapir::platform::DecodeUtf8(rest);
    if (d.length == 0 || d.length > 4 || d.length > rest.size()) std::abort();
    if (d.status == Utf8Decoded::Status::kOk) {
      if (d.code_point > tapir::platform::kMaxCodePoint) std::abort();
      if (d.code_point >= 0xD800 && d.code_point <= 0xDFFF) std::abort();
      std::string encoded;
      tapir::platform::AppendUtf8(encoded, d.code_point);
      if (encoded != rest.substr(0, d.length)) std::abort();
      decoded.push_back(d.code_point);
    } else {
      whole = false;
      // Cut off only by the end of the bytes, and then every prefix is cut off too.
      if (d.status == Utf8Decoded::Status::kTruncated) {
        if (d.length != rest.size()) std::abort();
        for (std::size_t k = 1; k < d.length; ++k) {
          if (tapir::platform::DecodeUtf8(rest.substr(0, k)).status != d.status) std::abort();
        }
      }
      // An invalid start is invalid whatever follows it.
      if (d.status == Utf8Decoded::Status::kInvalid && d.length < rest.size()) {
        const Utf8Decoded alone = tapir::platform::DecodeUtf8(rest.substr(0, d.length + 1));
        if (alone.status != Utf8Decoded::Status::kInvalid || alone.length != d.length) {
          std::abort();
        }
      }
    }
    i += d.length;
  }
  std::size_t bad = 0;
  const auto text = tapir::platform::DecodeUtf8Text(bytes, &bad);
  if (text.has_value() != whole) std::abort();
  if (text && (*text != decoded || tapir::platform::EncodeUtf8(*text) != bytes)) std::abort();
  if (!text && bad >= bytes.size()) std::abort();
  return 0;
}
