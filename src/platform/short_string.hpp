#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tapir {

// A text of at most 255 single-byte characters; longer input is cut.
class ShortString {
 public:
  static constexpr std::size_t kMaxLength = 255;

  ShortString() = default;
  ShortString(std::string_view text)  // NOLINT(google-explicit-constructor): texts convert freely
      : text_(text.substr(0, kMaxLength)) {}
  ShortString(const char* text) : ShortString(std::string_view(text)) {}  // NOLINT

  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  // Zero-based byte access.
  std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(text_[i]); }
  // Appends one byte; a byte beyond the 255th is dropped.
  void push_back(std::uint8_t c) {
    if (text_.size() < kMaxLength) text_.push_back(static_cast<char>(c));
  }
  void clear() { text_.clear(); }
  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }

  friend bool operator==(const ShortString& a, const ShortString& b) = default;

 private:
  std::string text_;
};

}  // namespace tapir
