#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/short_string.hpp"

namespace tapir::langdata {

// Reads a text data file: lines end at CR (an LF right after it belongs to the line end), a byte
// 26 or the physical end ends the data. Device errors and invalid numbers end the program through
// the fatal I/O error stop.
class TextFileReader {
 public:
  TextFileReader() = default;
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  ~TextFileReader();

  // Returns true iff the file could be opened for reading; reports nothing to the user.
  bool Open(const std::string& file_name);
  // Releases the file; a failure of the device is the fatal I/O error stop.
  void Close();

  ShortString ReadLine();
  std::int32_t ReadNumber();
  std::uint8_t ReadChar();
  void SkipLine();
  bool AtEnd();

 private:
  // Implementation's choice of buffering.
  int Peek();  // next byte, or -1 at the physical end
  void Advance();
  void Fill();

  std::FILE* file_ = nullptr;
  std::string name_;
  unsigned char buffer_[4096];
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_len_ = 0;
  bool eof_ = false;
};

}  // namespace tapir::langdata
