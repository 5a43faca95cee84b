#include "stats/mpfr_extended.hpp"

// Once more, now that <cstdint> is in: the part of mpfr.h that declares its intmax_t functions.
#include <mpfr.h>

#include <cstdint>
#include <limits>

namespace tapir::stats {

namespace {

// MPFR writes a value as 0.1f x 2^e. The largest x87 value is just below 2^16384; the smallest
// subnormal is 2^-16445 = 0.1 x 2^-16444.
constexpr mpfr_exp_t kEmin = -16444;
constexpr mpfr_exp_t kEmax = 16384;

// Sets MPFR's exponent range (its own per thread) to the x87 one for the life of an operation.
class X87Range {
 public:
  X87Range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(kEmin);
    mpfr_set_emax(kEmax);
  }
  ~X87Range() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  X87Range(const X87Range&) = delete;
  X87Range& operator=(const X87Range&) = delete;

 private:
  const mpfr_exp_t emin_;
  const mpfr_exp_t emax_;
};

}  // namespace

MpfrExtended::MpfrExtended() : limbs_{} {
  mpfr_custom_init(limbs_, kPrecision);
  mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, kPrecision, limbs_);
}

MpfrExtended::MpfrExtended(std::int32_t value) : MpfrExtended() {
  mpfr_set_si(value_, value, MPFR_RNDN);  // exact: 32 bits fit in 64
}

MpfrExtended::MpfrExtended(const MpfrExtended& other) : MpfrExtended() {
  mpfr_set(value_, other.value_, MPFR_RNDN);
}

MpfrExtended& MpfrExtended::operator=(const MpfrExtended& other) {
  mpfr_set(value_, other.value_, MPFR_RNDN);
  return *this;
}

void MpfrExtended::Subnormalize(int ternary) { mpfr_subnormalize(value_, ternary, MPFR_RNDN); }

MpfrExtended MpfrExtended::FromParts(bool negative, std::uint64_t significand, int exponent) {
  const X87Range range;
  MpfrExtended result;
  result.Subnormalize(mpfr_set_uj_2exp(result.value_, significand, exponent - 63, MPFR_RNDN));
  if (negative) mpfr_neg(result.value_, result.value_, MPFR_RNDN);
  return result;
}

int MpfrExtended::Exponent() const {
  if (!mpfr_regular_p(value_)) return 0;
  return static_cast<int>(mpfr_get_exp(value_)) - 1;
}

std::uint64_t MpfrExtended::Significand() const {
  if (!mpfr_regular_p(value_)) return 0;
  // The same bits as an integer in [2^63, 2^64): exact at 64 bits of precision.
  MpfrExtended integer;
  mpfr_abs(integer.value_, value_, MPFR_RNDN);
  mpfr_set_exp(integer.value_, kPrecision);
  return mpfr_get_uj(integer.value_, MPFR_RNDN);
}

std::optional<std::int32_t> MpfrExtended::RoundToInt32() const {
  if (mpfr_nan_p(value_)) return std::nullopt;
  MpfrExtended rounded;
  mpfr_rint(rounded.value_, value_, MPFR_RNDN);  // an exact half goes to the even integer
  if (mpfr_cmp_si(rounded.value_, std::numeric_limits<std::int32_t>::min()) < 0 ||
      mpfr_cmp_si(rounded.value_, std::numeric_limits<std::int32_t>::max()) > 0) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(mpfr_get_si(rounded.value_, MPFR_RNDN));
}

// Each operation rounds to 64 bits within the x87 exponent range, then to a subnormal's fewer
// bits where the result lies there, without rounding twice.
MpfrExtended operator+(const MpfrExtended& a, const MpfrExtended& b) {
  const X87Range range;
  MpfrExtended result;
  result.Subnormalize(mpfr_add(result.value_, a.value_, b.value_, MPFR_RNDN));
  return result;
}

MpfrExtended operator-(const MpfrExtended& a, const MpfrExtended& b) {
  const X87Range range;
  MpfrExtended result;
  result.Subnormalize(mpfr_sub(result.value_, a.value_, b.value_, MPFR_RNDN));
  return result;
}

MpfrExtended operator*(const MpfrExtended& a, const MpfrExtended& b) {
  const X87Range range;
  MpfrExtended result;
  result.Subnormalize(mpfr_mul(result.value_, a.value_, b.value_, MPFR_RNDN));
  return result;
}

MpfrExtended operator/(const MpfrExtended& a, const MpfrExtended& b) {
  const X87Range range;
  MpfrExtended result;
  result.Subnormalize(mpfr_div(result.value_, a.value_, b.value_, MPFR_RNDN));
  return result;
}

MpfrExtended Sqrt(const MpfrExtended& a) {
  const X87Range range;
  MpfrExtended result;
  result.Subnormalize(mpfr_sqrt(result.value_, a.value_, MPFR_RNDN));
  return result;
}

}  // namespace tapir::stats
