#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <optional>

namespace tapir::stats {

// The x87 80-bit extended real emulated with MPFR: a 64-bit significand, round to nearest with
// ties to even, and the x87 exponent range with its subnormals, overflow to infinity and
// underflow to zero. Every operation rounds its result once, bit for bit as the x87 does. The
// significand lives inside the object, so values copy without allocating.
class MpfrExtended {
 public:
  MpfrExtended();  // +0
  explicit MpfrExtended(std::int32_t value);
  MpfrExtended(const MpfrExtended& other);
  MpfrExtended& operator=(const MpfrExtended& other);
  ~MpfrExtended() = default;  // the significand is our own array: MPFR holds nothing to free

  // (-1)^negative x significand x 2^(exponent - 63), rounded where it falls below the normal
  // range; exact otherwise.
  static MpfrExtended FromParts(bool negative, std::uint64_t significand, int exponent);

  bool IsZero() const { return mpfr_zero_p(value_) != 0; }
  bool IsNan() const { return mpfr_nan_p(value_) != 0; }
  bool IsInfinite() const { return mpfr_inf_p(value_) != 0; }
  bool Negative() const { return mpfr_signbit(value_) != 0; }
  // For a finite nonzero value 1.f x 2^e: e (subnormals too, as if normalised); meaningless for
  // zero, infinities and NaN.
  int Exponent() const;
  // For a finite nonzero value: its 64 significand bits, the leading bit (bit 63) set; 0 for zero.
  std::uint64_t Significand() const;
  // The nearest integer, an exact half to the even one; nothing when that lies outside 32 bits.
  std::optional<std::int32_t> RoundToInt32() const;

  friend MpfrExtended operator+(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended operator-(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended operator*(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended operator/(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended Sqrt(const MpfrExtended& a);
  friend bool operator==(const MpfrExtended& a, const MpfrExtended& b) {
    return mpfr_equal_p(a.value_, b.value_) != 0;
  }
  friend bool operator<(const MpfrExtended& a, const MpfrExtended& b) {
    return mpfr_less_p(a.value_, b.value_) != 0;
  }

 private:
  static constexpr int kPrecision = 64;
  static constexpr int kLimbs = (kPrecision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;

  // Brings an exactly rounded result with its ternary value down to the x87 subnormals.
  void Subnormalize(int ternary);

  mp_limb_t limbs_[kLimbs];
  mpfr_t value_;  // its significand is limbs_
};

}  // namespace tapir::stats
