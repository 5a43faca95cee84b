// The text file reader against an independent model of its rules: the fuzzer's bytes are a list
// of operations and a file; every result and every stop must agree.
//
// Input: byte 0 sets how many bytes each read hands over (0: all it asks for); then operation
// bytes up to a byte 0xFE (at most 256), each one of ReadLine, ReadNumber, ReadChar, SkipLine and
// AtEnd; the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "langdata/text_file_reader.hpp"
#include "platform/program_exit.hpp"
#include "support/memory_files.hpp"

namespace {

constexpr int kEndOfData = 26;

// The file as far as it is read: up to the kMaxLines-th carriage return, and up to the
// kMaxLineBytes-th byte of a longer line.
std::string_view ReadPart(std::string_view file) {
  using tapir::langdata::TextFileReader;
  std::size_t line_ends = 0;
  std::size_t line_bytes = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r') {
      if (++line_ends == TextFileReader::kMaxLines) return file.substr(0, i + 1);
      line_bytes = 0;
    } else if (line_bytes++ == TextFileReader::kMaxLineBytes) {
      return file.substr(0, i);
    }
  }
  return file;
}

// The rules as written, over the whole file in memory: lines end at CR (an LF right after it
// belongs to the line end), a byte 26 or the physical end ends the data, numbers are decimal or
// $hex tokens of at most 32 bytes above 32.
class ReaderModel {
 public:
  explicit ReaderModel(std::string_view file) : data_(ReadPart(file)) {}

  bool AtEnd() const { return pos_ >= data_.size() || Byte(pos_) == kEndOfData; }

  std::string ReadLine() {
    std::string line;
    for (std::size_t i = pos_; i < data_.size() && Byte(i) != 13 && Byte(i) != kEndOfData; ++i) {
      if (line.size() < 255) line += data_[i];
    }
    SkipLine();
    return line;
  }

  void SkipLine() {
    while (pos_ < data_.size() && Byte(pos_) != 13 && Byte(pos_) != kEndOfData) ++pos_;
    if (pos_ < data_.size() && Byte(pos_) == 13) {
      ++pos_;
      if (pos_ < data_.size() && Byte(pos_) == 10) ++pos_;
    }
  }

  int ReadChar() {
    if (pos_ >= data_.size()) return kEndOfData;
    return Byte(pos_++);
  }

  // false: the token is no integer (the stop with code 106).
  bool ReadNumber(std::int32_t& value) {
    while (pos_ < data_.size() && Byte(pos_) <= 32 && Byte(pos_) != kEndOfData) ++pos_;
    std::string token;
    while (pos_ < data_.size() && Byte(pos_) > 32 && token.size() < 32) token += data_[pos_++];
    value = 0;
    if (token.empty()) return true;
    std::size_t i = 0;
    const bool minus = token[0] == '-';
    if (token[0] == '+' || token[0] == '-') i = 1;
    const bool hex = i < token.size() && token[i] == '$';
    if (hex) ++i;
    if (i == token.size()) return false;
    long long magnitude = 0;
    for (; i < token.size(); ++i) {
      const char c = token[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      magnitude = magnitude * (hex ? 16 : 10) + digit;
      if (magnitude > 0xFFFFFFFFLL) return false;
    }
    if (hex) {
      // The 32 bits are a two's-complement value, which a minus sign negates.
      long long signed_value = magnitude >= 0x80000000LL ? magnitude - 0x100000000LL : magnitude;
      if (minus) signed_value = -signed_value;
      if (signed_value > 0x7FFFFFFFLL) signed_value -= 0x100000000LL;  // -(-2^31) wraps
      value = static_cast<std::int32_t>(signed_value);
      return true;
    }
    const long long signed_value = minus ? -magnitude : magnitude;
    if (signed_value < -0x80000000LL || signed_value > 0x7FFFFFFFLL) return false;
    value = static_cast<std::int32_t>(signed_value);
    return true;
  }

 private:
  int Byte(std::size_t i) const { return static_cast<unsigned char>(data_[i]); }

  std::string_view data_;
  std::size_t pos_ = 0;
};

[[noreturn]] void Disagree(const char* what, std::size_t op) {
  std::fprintf(stderr, "reader and model disagree on %s at operation %zu\n", what, op);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using tapir::ProgramExit;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  std::size_t ops_end = input.find('\xFE', 1);
  if (ops_end == std::string_view::npos || ops_end > 257) ops_end = std::min<std::size_t>(size, 1);
  const std::string_view ops = input.substr(1, ops_end - 1);
  const std::string_view file = ops_end < size ? input.substr(ops_end + 1) : std::string_view();

  tapir::fakes::MemoryFileService files;
  files.Write("f.txt", file);
  if (bytes[0] != 0) files.read_limit = bytes[0];
  tapir::langdata::TextFileReader reader(files);
  if (!reader.Open("f.txt")) Disagree("opening", 0);
  ReaderModel model(file);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    switch (static_cast<unsigned char>(ops[i]) % 5) {
      case 0:
        if (reader.ReadLine().str() != model.ReadLine()) Disagree("ReadLine", i);
        break;
      case 1: {
        std::int32_t expected = 0;
        const bool valid = model.ReadNumber(expected);
        try {
          const std::int32_t got = reader.ReadNumber();
          if (!valid || got != expected) Disagree("ReadNumber", i);
        } catch (const ProgramExit& stop) {
          if (valid || stop.status() != tapir::kInvalidNumericFormat)
            Disagree("a number's stop", i);
          return 0;  // the program ends here
        }
        break;
      }
      case 2:
        if (reader.ReadChar() != model.ReadChar()) Disagree("ReadChar", i);
        break;
      case 3:
        reader.SkipLine();
        model.SkipLine();
        break;
      case 4:
        if (reader.AtEnd() != model.AtEnd()) Disagree("AtEnd", i);
        break;
    }
  }
  reader.Close();
  return 0;
}
