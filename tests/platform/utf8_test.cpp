#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tapir::platform {
namespace {

using Status = Utf8Decoded::Status;

TEST(Utf8Test, DecodesTheFirstCodePointOrTellsWhyThereIsNone) {
  struct Case {
    const char* name;
    std::string bytes;
    Status status;
    char32_t code_point;  // kOk only
    std::size_t length;
  };
  const Case kCases[] = {
      {"ASCII, the rest left", "ab", Status::kOk, U'a', 1},
      {"NUL", std::string(1, '\0'), Status::kOk, 0, 1},
      {"first of two bytes", "\xC2\x80", Status::kOk, 0x80, 2},
      {"last of two bytes", "\xDF\xBF", Status::kOk, 0x7FF, 2},
      {"first of three bytes", "\xE0\xA0\x80", Status::kOk, 0x800, 3},
      {"box drawing", "\xE2\x94\x80", Status::kOk, 0x2500, 3},
      {"below the surrogates", "\xED\x9F\xBF", Status::kOk, 0xD7FF, 3},
      {"above the surrogates", "\xEE\x80\x80", Status::kOk, 0xE000, 3},
      {"last of three bytes", "\xEF\xBF\xBF", Status::kOk, 0xFFFF, 3},
      {"first of four bytes", "\xF0\x90\x80\x80", Status::kOk, 0x10000, 4},
      {"the last code point", "\xF4\x8F\xBF\xBF", Status::kOk, 0x10FFFF, 4},
      // Overlong forms: a shorter sequence holds each of these values.
      {"overlong two bytes (C0)", "\xC0\xAF", Status::kInvalid, 0, 1},
      {"overlong two bytes (C1)", "\xC1\xBF", Status::kInvalid, 0, 1},
      {"overlong three bytes", "\xE0\x9F\xBF", Status::kInvalid, 0, 1},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", Status::kInvalid, 0, 1},
      // Surrogates and values beyond U+10FFFF have no UTF-8 form.
      {"first surrogate", "\xED\xA0\x80", Status::kInvalid, 0, 1},
      {"last surrogate", "\xED\xBF\xBF", Status::kInvalid, 0, 1},
      {"U+110000", "\xF4\x90\x80\x80", Status::kInvalid, 0, 1},
      {"lead F5", "\xF5\x80\x80\x80", Status::kInvalid, 0, 1},
      {"lead FF", "\xFF", Status::kInvalid, 0, 1},
      {"a lone continuation byte", "\x80", Status::kInvalid, 0, 1},
      // A sequence broken off by a byte that cannot continue it: the prefix is the invalid part.
      {"two of three, then ASCII A", "\xE2\x94\x41", Status::kInvalid, 0, 2},
      {"three of four, then a lead", "\xF0\x9F\x98\xC3", Status::kInvalid, 0, 3},
      {"lead, then a blank", "\xC3 ", Status::kInvalid, 0, 1},
      // Cut off by the end of the bytes: more may follow.
      {"no bytes", "", Status::kTruncated, 0, 0},
      {"one of two", "\xC3", Status::kTruncated, 0, 1},
      {"two of three", "\xE2\x94", Status::kTruncated, 0, 2},
      {"three of four", "\xF0\x9F\x98", Status::kTruncated, 0, 3},
      {"E0 alone may still become U+0800", "\xE0", Status::kTruncated, 0, 1},
      {"E0 80 never can", "\xE0\x80", Status::kInvalid, 0, 1},
      {"F4 90 never can", "\xF4\x90", Status::kInvalid, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Utf8Decoded decoded = DecodeUtf8(c.bytes);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.length, c.length);
    if (c.status == Status::kOk) {
      EXPECT_EQ(decoded.code_point, c.code_point);
    }
  }
}

TEST(Utf8Test, EveryCodePointRoundTripsInItsShortestForm) {
  for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string bytes;
    AppendUtf8(bytes, c);
    const std::size_t expected_length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(bytes.size(), expected_length) << std::hex << static_cast<unsigned>(c);
    const Utf8Decoded decoded = DecodeUtf8(bytes);
    ASSERT_EQ(decoded.status, Status::kOk) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(decoded.code_point, c);
    ASSERT_EQ(decoded.length, bytes.size());
  }
  // What has no UTF-8 form is written as U+FFFD.
  EXPECT_EQ(EncodeUtf8(std::u32string{U'a', 0xD800, U'b'}), "a\xEF\xBF\xBD\x62");
  EXPECT_EQ(EncodeUtf8(std::u32string(1, char32_t{0x110000})), "\xEF\xBF\xBD");
}

TEST(Utf8Test, WhatDecodesIsExactlyTheEncodingOfItsCodePoint) {
  // Every sequence of up to three bytes that starts with a lead byte: accepted only where it is
  // the shortest form of its code point, so no overlong form or surrogate slips through.
  for (unsigned lead = 0xC0; lead <= 0xFF; ++lead) {
    for (unsigned second = 0; second <= 0xFF; ++second) {
      for (unsigned third = 0; third <= 0xFF; ++third) {
        const char bytes[] = {static_cast<char>(lead), static_cast<char>(second),
                              static_cast<char>(third)};
        const Utf8Decoded decoded = DecodeUtf8(std::string_view(bytes, 3));
        if (decoded.status != Status::kOk) continue;
        std::string encoded;
        AppendUtf8(encoded, decoded.code_point);
        ASSERT_EQ(encoded, std::string_view(bytes, decoded.length))
            << std::hex << lead << ' ' << second << ' ' << third;
      }
    }
  }
}

TEST(Utf8Test, ATextDecodesWholeOrNamesItsFirstBadByte) {
  std::size_t bad = 99;
  EXPECT_EQ(DecodeUtf8Text("a\xC3\xBC\xE2\x94\x80", &bad), U"a\u00FC\u2500");
  EXPECT_EQ(bad, 99u);
  EXPECT_EQ(DecodeUtf8Text(""), U"");
  EXPECT_EQ(DecodeUtf8Text("ab\xC0\xAF", &bad), std::nullopt);
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(DecodeUtf8Text("abc\xE2\x94", &bad), std::nullopt);  // cut off at the end
  EXPECT_EQ(bad, 3u);
}

}  // namespace
}  // namespace tapir::platform
