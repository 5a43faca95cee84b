#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ports.hpp"
#include "platform/short_string.hpp"

namespace tapir::langdata {

// Reads a text data file: lines end at CR (an LF right after it belongs to the line end), a byte
// 26 or the physical end ends the data. Device errors and invalid numbers end the program through
// the fatal I/O error stop.
//
// A file is read no further than its readers can use, so that a huge one (a line without an end,
// endless blank lines) costs neither time nor memory: the data also end behind the kMaxLines-th
// line end, and behind the kMaxLineBytes-th byte of a line that is longer, as at the physical end.
class TextFileReader {
 public:
  // Far more than any of the files has: an alphabet of 99 letters takes at most 200 lines, the
  // key translation 200, the screen texts 12 and the colours 18, besides the blank lines in
  // front of numbers and the lines of a code page or a number row behind them.
  static constexpr std::size_t kMaxLines = 1000;
  // Far more than the 255 characters that ReadLine keeps of a line.
  static constexpr std::size_t kMaxLineBytes = 4096;

  explicit TextFileReader(platform::FileService& files) : files_(files) {}
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  ~TextFileReader() = default;

  // Returns true iff the file could be opened for reading; reports nothing to the user. A file
  // still open is released first, without a report.
  bool Open(const std::string& file_name);
  // Releases the file; a failure of the device is the fatal I/O error stop.
  void Close();

  // The characters up to the line end, at most 255; the position moves past the line end.
  ShortString ReadLine();
  // Passes over bytes of value 32 or less (except 26), then reads one integer token: decimal or
  // $hex, optionally signed. No token gives 0; an invalid one is the stop with code 106.
  std::int32_t ReadNumber();
  // The byte at the position, whatever it is; 26 at the physical end.
  std::uint8_t ReadChar();
  // Moves past the next CR and one LF right after it; stops in front of 26 or the physical end.
  void SkipLine();
  // True at the physical end or in front of a byte 26.
  bool AtEnd();
  // The line the position is on, from 1: the carriage returns passed, plus one.
  std::size_t Line() const { return line_ends_ + 1; }

 private:
  static constexpr int kEndOfData = 26;
  static constexpr int kCarriageReturn = 13;
  static constexpr int kLineFeed = 10;

  int Peek();  // next byte, or -1 at the physical end or at a limit
  void Advance();
  void Fill();

  platform::FileService& files_;
  std::unique_ptr<platform::File> file_;
  std::string name_;
  unsigned char buffer_[4096];
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_len_ = 0;
  bool eof_ = false;
  std::size_t line_ends_ = 0;   // carriage returns passed
  std::size_t line_bytes_ = 0;  // bytes passed since the last one
};

}  // namespace tapir::langdata
