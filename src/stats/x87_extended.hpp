#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381,
              "X87Extended needs a long double in the x87 80-bit extended format");

namespace tapir::stats {

// The x87 80-bit extended real on the hardware's own long double: a 64-bit significand, round to
// nearest with ties to even. Every operation rounds its result once.
class X87Extended {
 public:
  constexpr X87Extended() = default;
  constexpr explicit X87Extended(std::int32_t value) : value_(value) {}
  // (-1)^negative x significand x 2^(exponent - 63), rounded where it falls below the normal
  // range; exact otherwise.
  static X87Extended FromParts(bool negative, std::uint64_t significand, int exponent) {
    const long double magnitude = std::ldexp(static_cast<long double>(significand), exponent - 63);
    return X87Extended(negative ? -magnitude : magnitude);
  }

  bool IsZero() const { return value_ == 0.0L; }
  bool IsNan() const { return std::isnan(value_); }
  bool IsInfinite() const { return std::isinf(value_); }
  bool Negative() const { return std::signbit(value_); }
  // For a finite nonzero value 1.f x 2^e: e (subnormals too, as if normalised); meaningless for
  // zero, infinities and NaN.
  int Exponent() const {
    int exponent;
    (void)std::frexp(value_, &exponent);
    return exponent - 1;
  }
  // For a finite nonzero value: its 64 significand bits, the leading bit (bit 63) set; 0 for zero.
  std::uint64_t Significand() const {
    if (!std::isfinite(value_)) return 0;
    int exponent;
    const long double fraction = std::fabs(std::frexp(value_, &exponent));
    return static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  }
  // The nearest integer, an exact half to the even one; nothing when that lies outside 32 bits.
  std::optional<std::int32_t> RoundToInt32() const {
    const long double rounded = std::nearbyint(value_);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
  }

  friend X87Extended operator+(X87Extended a, X87Extended b) {
    return X87Extended(a.value_ + b.value_);
  }
  friend X87Extended operator-(X87Extended a, X87Extended b) {
    return X87Extended(a.value_ - b.value_);
  }
  friend X87Extended operator*(X87Extended a, X87Extended b) {
    return X87Extended(a.value_ * b.value_);
  }
  friend X87Extended operator/(X87Extended a, X87Extended b) {
    return X87Extended(a.value_ / b.value_);
  }
  friend X87Extended Sqrt(X87Extended a) { return X87Extended(std::sqrt(a.value_)); }
  friend bool operator==(X87Extended a, X87Extended b) { return a.value_ == b.value_; }
  friend bool operator<(X87Extended a, X87Extended b) { return a.value_ < b.value_; }

 private:
  constexpr explicit X87Extended(long double value) : value_(value) {}

  long double value_ = 0.0L;
};

}  // namespace tapir::stats
