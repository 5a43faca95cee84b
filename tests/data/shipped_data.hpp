#pragma once

// Access to the data files shipped in the source tree and to four-gram tables on disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tapir::data_testing {

// The project root, from the test environment.
inline std::string SourceDir() {
  const char* dir = std::getenv("TAPIR_SOURCE_DIR");
  EXPECT_NE(dir, nullptr) << "TAPIR_SOURCE_DIR is not set";
  return dir == nullptr ? std::string(".") : std::string(dir);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << "cannot open " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table's records as signed 32-bit little-endian counts; trailing odd bytes are dropped.
inline std::vector<std::int32_t> DecodeCounts(const std::string& bytes) {
  std::vector<std::int32_t> counts(bytes.size() / 4);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<std::uint8_t>(bytes[4 * i + b]);
    counts[i] = static_cast<std::int32_t>(v);
  }
  return counts;
}

inline std::size_t Record(unsigned n, unsigned a, unsigned b, unsigned c, unsigned x) {
  return ((std::size_t{a} * n + b) * n + c) * n + x;
}

}  // namespace tapir::data_testing
