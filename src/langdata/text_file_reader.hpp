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
class TextFileReader {
 public:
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

 private:
  static constexpr int kEndOfData = 26;
  static constexpr int kCarriageReturn = 13;
  static constexpr int kLineFeed = 10;

  int Peek();  // next byte, or -1 at the physical end
  void Advance();
  void Fill();

  platform::FileService& files_;
  std::unique_ptr<platform::File> file_;
  std::string name_;
  unsigned char buffer_[4096];
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_len_ = 0;
  bool eof_ = false;
};

}  // namespace tapir::langdata
