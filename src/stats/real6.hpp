#pragma once

#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");

namespace tapir::stats {

// A 6-byte real: sign, power-of-two exponent and a 40-bit significand with its leading bit 1;
// magnitudes from 2^-128 up to 2^127, and zero. Widening to long double is exact; narrowing
// keeps the 40 leading bits and adds one unit when the next bit is 1 (halves away from zero).
class Real6 {
 public:
  constexpr Real6() = default;
  static Real6 FromExtended(long double value);
  long double ToExtended() const;

  bool IsZero() const { return significand_ == 0; }
  bool Negative() const { return negative_; }
  // Unbiased exponent e of the value 1.f x 2^e; meaningless for zero.
  int Exponent() const { return exponent_; }
  // The 40 significand bits, leading bit included (bit 39); 0 for zero.
  std::uint64_t Significand() const { return significand_; }

  friend bool operator==(const Real6&, const Real6&) = default;

 private:
  bool negative_ = false;
  int exponent_ = 0;
  std::uint64_t significand_ = 0;
};

}  // namespace tapir::stats
