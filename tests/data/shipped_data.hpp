#pragma once

// Access to the data files shipped in the source tree and to four-gram tables on disk.

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/fourgram_format.hpp"

namespace tapir::data_testing {

using langdata::fourgram::RecordNumber;
using langdata::fourgram::TableBytes;

// The project root, from the test environment.
inline std::string SourceDir() {
  const char* dir = std::getenv("TAPIR_SOURCE_DIR");
  EXPECT_NE(dir, nullptr) << "TAPIR_SOURCE_DIR is not set";
  return dir == nullptr ? std::string(".") : std::string(dir);
}

// The data folder of the build: the shipped files with the tables unpacked.
inline std::string DataDir() { return TAPIR_DATA_DIR; }

inline std::u32string FromUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

inline std::string ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Unicode lower case, from the C.UTF-8 locale.
inline std::u32string Lower(std::u32string text) {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  for (char32_t& c : text) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
  return text;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << "cannot open " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table's counts by record number; a record cut off at the end is dropped.
inline std::vector<std::int32_t> DecodeCounts(const std::string& bytes) {
  namespace fourgram = langdata::fourgram;
  std::vector<std::int32_t> counts(bytes.size() / fourgram::kRecordBytes);
  for (std::uint32_t r = 0; r < counts.size(); ++r) {
    counts[r] = fourgram::DecodeCount(
        reinterpret_cast<const unsigned char*>(bytes.data() + fourgram::RecordOffset(r)));
  }
  return counts;
}

}  // namespace tapir::data_testing
