#pragma once

// The contents of small language files for tests: text lines, alphabets and four-gram tables.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/fourgram_format.hpp"

namespace tapir::support {

// Text file lines joined with CR LF, each line ended.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& line : lines) s += line + "\r\n";
  return s;
}

// An alphabet file named "Test letters" of the given letters, each on its own line after its
// upper-case form.
inline std::string AlphabetFile(std::string_view letters) {
  std::vector<std::string> lines = {"Test letters", std::to_string(letters.size())};
  for (char c : letters) {
    lines.push_back({static_cast<char>(std::toupper(static_cast<unsigned char>(c))), c});
  }
  return CrLf(lines);
}

// Count of position x after the context (a, b, c), a the oldest.
using CountFunction = std::function<std::int32_t(unsigned a, unsigned b, unsigned c, unsigned x)>;

// Every context continues with the same counts, one per position.
inline CountFunction Everywhere(std::vector<std::int32_t> counts) {
  return
      [counts = std::move(counts)](unsigned, unsigned, unsigned, unsigned x) { return counts[x]; };
}

// A four-gram table of n positions, cut to `records` records when given.
inline std::string FourGramTable(unsigned n, const CountFunction& count,
                                 std::size_t records = SIZE_MAX) {
  namespace fourgram = langdata::fourgram;
  std::string bytes = fourgram::ZeroTable(n);
  for (unsigned a = 0; a < n; ++a) {
    for (unsigned b = 0; b < n; ++b) {
      for (unsigned c = 0; c < n; ++c) {
        for (unsigned x = 0; x < n; ++x) {
          fourgram::EncodeCount(
              count(a, b, c, x),
              &bytes[fourgram::RecordOffset(fourgram::RecordNumber(n, a, b, c, x))]);
        }
      }
    }
  }
  if (records != SIZE_MAX) bytes.resize(records * fourgram::kRecordBytes);
  return bytes;
}

// A table for `letter_count` letters in which every context continues with each letter once and
// never with a space, so lines hold letters only and never stall.
inline std::string FourGramFile(int letter_count) {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(letter_count) + 1, 1);
  counts[0] = 0;
  return FourGramTable(static_cast<unsigned>(letter_count) + 1, Everywhere(counts));
}

}  // namespace tapir::support
