#pragma once

#include <cstdint>

#include "stats/extended.hpp"

namespace tapir::stats {

// A 6-byte real: sign, power-of-two exponent and a 40-bit significand with its leading bit 1;
// magnitudes from 2^-128 up to 2^127, and zero. Widening to extended is exact; narrowing keeps
// the 40 leading bits and adds one unit when the next bit is 1 (halves away from zero).
class Real6 {
 public:
  constexpr Real6() = default;
  static Real6 FromExtended(const Extended& value);
  // Narrows the finite value (-1)^negative x significand x 2^(exponent - 63) whose 64-bit
  // significand has its leading bit set, or is 0 for zero.
  static Real6 Narrow(bool negative, int exponent, std::uint64_t significand);
  Extended ToExtended() const;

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
