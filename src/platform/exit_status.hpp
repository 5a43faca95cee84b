#pragma once

// The program's exit statuses besides 0 (the farewell screen) and 1 (a fatal data error), and
// the I/O error codes of its own.
namespace tapir {

inline constexpr int kInvalidNumericFormat = 106;
inline constexpr int kOutOfMemoryStatus = 203;
inline constexpr int kArithmeticOverflowStatus = 215;
inline constexpr int kBreakStatus = 255;
inline constexpr const char* kOutOfMemoryMessage = "Tapir: out of memory (error 203)";

}  // namespace tapir
