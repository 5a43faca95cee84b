#include "stats/real6.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tapir::stats {
namespace {

// The extended value (-1)^negative x mantissa x 2^(exponent - 63): a 64-bit significand whose
// leading bit stands for 2^exponent.
long double Extended(std::uint64_t mantissa, int exponent, bool negative = false) {
  const long double magnitude = std::ldexp(static_cast<long double>(mantissa), exponent - 63);
  return negative ? -magnitude : magnitude;
}

TEST(Real6Test, NarrowingKeepsFortyBitsAndLooksAtTheNextOneOnly) {
  struct Case {
    const char* name;
    std::uint64_t mantissa;
    int exponent;
    bool negative;
    bool zero;
    std::uint64_t significand;  // expected 40 bits
    int result_exponent;
  };
  const Case kCases[] = {
      {"exact", 0x8000000000000000u, 0, false, false, 0x8000000000u, 0},
      {"exact half goes up", 0x8000000000800000u, 3, false, false, 0x8000000001u, 3},
      {"half on odd goes up", 0x8000000001800000u, 3, false, false, 0x8000000002u, 3},
      {"next bit 0, lower bits set", 0x80000000017FFFFFu, -4, false, false, 0x8000000001u, -4},
      {"next bit 1, lower bits set", 0xABCDEF0123FFFFFFu, 10, false, false, 0xABCDEF0124u, 10},
      {"carry raises exponent", 0xFFFFFFFFFF800000u, 5, false, false, 0x8000000000u, 6},
      {"all ones below half", 0xFFFFFFFFFF7FFFFFu, 5, false, false, 0xFFFFFFFFFFu, 5},
      {"negative half away from zero", 0x8000000000800000u, 1, true, false, 0x8000000001u, 1},
      {"negative truncates", 0xC0000000007FFFFFu, -2, true, false, 0xC000000000u, -2},
      {"negative carry", 0xFFFFFFFFFFC00000u, -7, true, false, 0x8000000000u, -6},
      {"smallest magnitude", 0x8000000000000000u, -128, false, false, 0x8000000000u, -128},
      {"smallest negative", 0x8000000000000000u, -128, true, false, 0x8000000000u, -128},
      {"just below 2^-128", 0xFFFFFFFFFFFFFFFFu, -129, false, true, 0, 0},
      {"2^-129", 0x8000000000000000u, -129, true, true, 0, 0},
      {"largest exponent", 0xFFFFFFFFFF000000u, 126, false, false, 0xFFFFFFFFFFu, 126},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Real6 r = Real6::FromExtended(Extended(c.mantissa, c.exponent, c.negative));
    EXPECT_EQ(r.IsZero(), c.zero);
    EXPECT_EQ(r.Significand(), c.significand);
    if (!c.zero) {
      EXPECT_EQ(r.Exponent(), c.result_exponent);
      EXPECT_EQ(r.Negative(), c.negative);
      const long double back = Extended(c.significand << 24, c.result_exponent, c.negative);
      EXPECT_EQ(r.ToExtended(), back);
    } else {
      EXPECT_EQ(r.ToExtended(), 0.0L);
    }
  }
}

TEST(Real6Test, ZeroHasOneForm) {
  const Real6 plus = Real6::FromExtended(0.0L);
  const Real6 minus = Real6::FromExtended(-0.0L);
  EXPECT_TRUE(plus.IsZero());
  EXPECT_EQ(plus, minus);
  EXPECT_EQ(plus, Real6());
  EXPECT_FALSE(std::signbit(minus.ToExtended()));
}

TEST(Real6Test, WideningThenNarrowingGivesTheSameValue) {
  const long double kValues[] = {1.0L, -0.75L, 0.1L, 5.0L / 91.0L, 86430.76923L, 1.0e30L};
  for (long double v : kValues) {
    SCOPED_TRACE(static_cast<double>(v));
    const Real6 r = Real6::FromExtended(v);
    EXPECT_EQ(Real6::FromExtended(r.ToExtended()), r);
    // The narrowed value lies within half a unit of the 40th bit of the original.
    EXPECT_LE(std::fabs(r.ToExtended() - v), std::fabs(v) * std::ldexp(1.0L, -40));
  }
}

}  // namespace
}  // namespace tapir::stats
