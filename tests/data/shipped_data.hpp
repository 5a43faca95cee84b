#pragma once

// Access to the data files shipped in the source tree and to four-gram tables on disk.

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/fourgram_format.hpp"
#include "platform/utf8.hpp"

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

// The text's characters; text that is not UTF-8 is a fault of the data.
inline std::u32string FromUtf8(std::string_view text) {
  std::optional<std::u32string> decoded = platform::DecodeUtf8Text(text);
  EXPECT_TRUE(decoded.has_value()) << "not UTF-8: " << text;
  return decoded.value_or(std::u32string());
}

inline std::string ToUtf8(std::u32string_view text) { return platform::EncodeUtf8(text); }

// Unicode lower case, from the C.UTF-8 locale.
inline std::u32string Lower(std::u32string text) {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  for (char32_t& c : text) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
  return text;
}

// Unicode upper case, from the C.UTF-8 locale.
inline char32_t Upper(char32_t c) {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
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
