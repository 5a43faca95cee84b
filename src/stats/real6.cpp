#include "stats/real6.hpp"

#include <cmath>
#include <cstring>

namespace tapir::stats {

namespace {

constexpr int kSignificandBits = 40;
constexpr int kMinExponent = -128;  // 2^-128 is the smallest magnitude held
constexpr int kExtendedBias = 16383;

}  // namespace

Real6 Real6::FromExtended(long double value) {
  // The x87 extended format: a 64-bit significand with an explicit leading bit, then 15 bits of
  // biased exponent and the sign bit, little-endian in the first 10 bytes.
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t mantissa;
  std::memcpy(&mantissa, bytes, sizeof mantissa);
  const unsigned sign_exponent = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
  const int biased = static_cast<int>(sign_exponent & 0x7FFFu);

  Real6 result;
  // Zero and the extended subnormals lie far below 2^-128.
  if (biased == 0 || (mantissa >> 63) == 0) return result;
  int exponent = biased - kExtendedBias;
  if (exponent < kMinExponent) return result;

  constexpr int kDropped = 64 - kSignificandBits;
  std::uint64_t significand = mantissa >> kDropped;
  // Only the first bit below the kept ones decides: an exact half goes away from zero.
  if ((mantissa >> (kDropped - 1)) & 1u) {
    ++significand;
    if (significand >> kSignificandBits) {
      significand >>= 1;
      ++exponent;
    }
  }
  result.negative_ = (sign_exponent & 0x8000u) != 0;
  result.exponent_ = exponent;
  result.significand_ = significand;
  return result;
}

long double Real6::ToExtended() const {
  if (IsZero()) return 0.0L;
  const long double magnitude =
      std::ldexp(static_cast<long double>(significand_), exponent_ - (kSignificandBits - 1));
  return negative_ ? -magnitude : magnitude;
}

}  // namespace tapir::stats
