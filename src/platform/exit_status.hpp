#pragma once

// The program's exit statuses besides 0 (the farewell screen) and 1 (a fatal data error), and
// the I/O error codes of its own.
namespace tapir {

inline constexpr int kInvalidNumericFormat = 106;
// The session's sound recording cannot be made, or it stopped short: sysexits' "cannot create
// an output file". As an error number, 73 (EDOTDOT) is none that Linux's file systems return.
inline constexpr int kRecordingStatus = 73;
inline constexpr int kOutOfMemoryStatus = 203;
inline constexpr int kArithmeticOverflowStatus = 215;
inline constexpr int kBreakStatus = 255;
inline constexpr const char* kOutOfMemoryMessage = "Tapir: out of memory (error 203)";

}  // namespace tapir
