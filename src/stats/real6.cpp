#include "stats/real6.hpp"

namespace tapir::stats {

namespace {

constexpr int kSignificandBits = 40;
constexpr int kMinExponent = -128;  // 2^-128 is the smallest magnitude held

}  // namespace

Real6 Real6::FromExtended(const Extended& value) {
  if (value.IsZero()) return Real6();
  return Narrow(value.Negative(), value.Exponent(), value.Significand());
}

Real6 Real6::Narrow(bool negative, int exponent, std::uint64_t significand) {
  Real6 result;
  // Zero, and the magnitudes below 2^-128 (the extended subnormals among them).
  if (significand == 0 || exponent < kMinExponent) return result;

  constexpr int kDropped = 64 - kSignificandBits;
  std::uint64_t kept = significand >> kDropped;
  // Only the first bit below the kept ones decides: an exact half goes away from zero.
  if ((significand >> (kDropped - 1)) & 1u) {
    ++kept;
    if (kept >> kSignificandBits) {
      kept >>= 1;
      ++exponent;
    }
  }
  result.negative_ = negative;
  result.exponent_ = exponent;
  result.significand_ = kept;
  return result;
}

Extended Real6::ToExtended() const {
  if (IsZero()) return Extended();
  return Extended::FromParts(negative_, significand_ << (64 - kSignificandBits), exponent_);
}

}  // namespace tapir::stats
