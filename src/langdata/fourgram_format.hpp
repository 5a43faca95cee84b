#pragma once

// The four-gram table file, LANGUAGE.gl4: no header, n^4 records, n the alphabet's letters plus
// the space (position 0). Record ((a n + b) n + c) n + x is the count of position x after the
// context (a, b, c), a the oldest, as a signed 32-bit little-endian integer. So the n counts of
// one context are n consecutive records, and the contexts follow each other in the order of
// their numbers (a n + b) n + c. For n up to 100 every record number and byte offset fits in 31
// bits. The generator reads this format, the language builder writes it, the tests build it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tapir::langdata::fourgram {

inline constexpr std::size_t kRecordBytes = 4;

// n: the letters and the space.
constexpr std::uint32_t Positions(unsigned letters) { return letters + 1u; }

constexpr std::uint32_t ContextCount(std::uint32_t n) { return n * n * n; }
constexpr std::uint32_t RecordCount(std::uint32_t n) { return n * n * n * n; }
constexpr std::uint64_t TableBytes(std::uint32_t n) {
  return std::uint64_t{RecordCount(n)} * kRecordBytes;
}

// The number of the context (a, b, c), a the oldest.
constexpr std::uint32_t ContextNumber(std::uint32_t n, std::uint32_t a, std::uint32_t b,
                                      std::uint32_t c) {
  return (a * n + b) * n + c;
}

// The record of position x after the context numbered `context`; x = 0 is its first record.
constexpr std::uint32_t RecordNumber(std::uint32_t n, std::uint32_t context, std::uint32_t x = 0) {
  return context * n + x;
}

// The record of position x after the context (a, b, c).
constexpr std::uint32_t RecordNumber(std::uint32_t n, std::uint32_t a, std::uint32_t b,
                                     std::uint32_t c, std::uint32_t x) {
  return RecordNumber(n, ContextNumber(n, a, b, c), x);
}

constexpr std::uint64_t RecordOffset(std::uint32_t record) {
  return std::uint64_t{record} * kRecordBytes;
}

// The count held in the kRecordBytes bytes at `bytes`.
constexpr std::int32_t DecodeCount(const unsigned char* bytes) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Writes the count as the kRecordBytes bytes at `bytes`.
constexpr void EncodeCount(std::int32_t count, char* bytes) {
  const auto value = static_cast<std::uint32_t>(count);
  for (std::size_t i = 0; i < kRecordBytes; ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
  }
}

// A table of n^4 records, all 0, to be filled with EncodeCount at RecordOffset.
inline std::string ZeroTable(std::uint32_t n) {
  return std::string(static_cast<std::size_t>(TableBytes(n)), '\0');
}

}  // namespace tapir::langdata::fourgram
