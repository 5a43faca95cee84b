/*
 * Turns the bytes of a data file into characters, lines and numbers. The reading methods all go
 * through Peek and Advance, so the end of the data and the size limits are decided in one place,
 * while Fill renews the buffer behind them. Open must come first, as it resets the position and
 * the counters; with no file open the data are simply at their end. A failed open is only
 * returned, but errors on reading or closing and bad numbers stop the program.
 */
#include "langdata/text_file_reader.hpp"

#include <string_view>

#include "platform/program_exit.hpp"
#include "platform/stop_request.hpp"

namespace tapir::langdata {

namespace {

// The longest decimal number without padding, "-2147483648", has 11 characters, so this leaves
// ample room while bounding what is collected.
constexpr std::size_t kMaxTokenLength = 32;

[[noreturn]] void InvalidNumber(const std::string& file_name) {
  IoErrorStop(kInvalidNumericFormat, file_name);
}

int DigitValue(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  // A hexadecimal letter gets its value first and is then held against the base: 'a' is 10, which
  // is refused in base 10 and accepted in base 16.
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// Parses a whole token; returns false unless it is a valid integer of 32 bits.
bool ParseInteger(std::string_view token, std::int32_t& result) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  // A sign, a "$" or both with no digit behind them are no number.
  if (i == token.size()) return false;
  // Decimal may reach 2^31 (for the negative end); hexadecimal may use all 32 bits.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  std::uint64_t value = 0;
  for (; i < token.size(); ++i) {
    const int digit = DigitValue(token[i], base);
    if (digit < 0) return false;
    value = value * base + static_cast<unsigned>(digit);
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit arithmetic cannot overflow however long the token is.
    if (value > limit) return false;
  }
  // Two's complement in unsigned arithmetic: a hexadecimal value is reinterpreted, then negated.
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1; "-2147483648" has the bits 0x80000000, which
  // negation leaves as they are.
  if (negative) bits = 0u - bits;
  result = static_cast<std::int32_t>(bits);
  return true;
}

}  // namespace

bool TextFileReader::Open(const std::string& file_name) {
  name_ = file_name;
  buffer_pos_ = 0;
  buffer_len_ = 0;
  eof_ = false;
  line_ends_ = 0;
  line_bytes_ = 0;
  file_.reset();
  return files_.Open(file_name, file_) == 0;
}

void TextFileReader::Close() {
  if (file_ == nullptr) return;
  const int code = file_->Close();
  // The file is let go before the stop is raised, and a second Close finds nothing to do.
  file_.reset();
  if (code != 0) IoErrorStop(code, name_);
}

void TextFileReader::Fill() {
  platform::ThrowIfStopRequested();  // a huge file must not hold up a signal
  buffer_pos_ = 0;
  buffer_len_ = 0;
  if (eof_ || file_ == nullptr) {
    eof_ = true;
    return;
  }
  std::size_t got = 0;
  const int code = file_->Read(buffer_, sizeof buffer_, got);
  if (code != 0) IoErrorStop(code, name_);
  buffer_len_ = got;
  // Only a read of 0 bytes is the end; a short read is not. Once set, the flag spares further
  // reads of the device.
  eof_ = got == 0;
}

int TextFileReader::Peek() {
  if (line_ends_ == kMaxLines) return -1;
  if (buffer_pos_ == buffer_len_) Fill();
  if (buffer_pos_ == buffer_len_) return -1;
  const int c = buffer_[buffer_pos_];
  // A line that has reached the byte limit may still end with its CR, so one of exactly 4096 bytes
  // is read normally. Any other byte there gives -1, and since Advance does not move on -1, the
  // end is final.
  return line_bytes_ < kMaxLineBytes || c == kCarriageReturn ? c : -1;
}

void TextFileReader::Advance() {
  const int c = Peek();
  if (c < 0) return;
  ++buffer_pos_;
  if (c == kCarriageReturn) {
    // The LF of a CR LF pair is passed after this reset and so counts as the first byte of the
    // next line.
    ++line_ends_;
    line_bytes_ = 0;
  } else {
    ++line_bytes_;
  }
}

ShortString TextFileReader::ReadLine() {
  ShortString line;
  for (int c = Peek(); c >= 0 && c != kCarriageReturn && c != kEndOfData; c = Peek()) {
    line.push_back(static_cast<std::uint8_t>(c));  // beyond the 255th character nothing is kept
    Advance();
  }
  // Also passes over what ShortString did not keep; in front of a byte 26 it moves nothing.
  SkipLine();
  return line;
}

std::int32_t TextFileReader::ReadNumber() {
  // CR and LF are skipped too, so a number may be found some lines further on. Byte 26 is below
  // the space and needs its own test, or the end of the data would be passed.
  for (int c = Peek(); c >= 0 && c <= ' ' && c != kEndOfData; c = Peek()) Advance();
  std::string token;
  // One comparison ends the token at a blank, a CR, a byte 26 or the -1 of Peek.
  for (int c = Peek(); c > ' ' && token.size() < kMaxTokenLength; c = Peek()) {
    token.push_back(static_cast<char>(c));
    Advance();
  }
  if (token.empty()) return 0;
  std::int32_t value = 0;
  if (!ParseInteger(token, value)) InvalidNumber(name_);
  return value;
}

std::uint8_t TextFileReader::ReadChar() {
  const int c = Peek();
  if (c < 0) return kEndOfData;
  Advance();
  return static_cast<std::uint8_t>(c);
}

void TextFileReader::SkipLine() {
  for (int c = Peek(); c >= 0 && c != kEndOfData; c = Peek()) {
    Advance();
    if (c == kCarriageReturn) {
      if (Peek() == kLineFeed) Advance();
      return;
    }
  }
}

bool TextFileReader::AtEnd() {
  const int c = Peek();
  return c < 0 || c == kEndOfData;
}

}  // namespace tapir::langdata
