/*
 * Narrows 64-bit extended values to the 40-bit Real6 and widens them back, comparing sign,
 * exponent and significand with expected values. The tables cover the rounding on the first
 * dropped bit, the carry into the exponent, the lower end of the range where values become zero,
 * the single form of zero, and that a second narrowing changes nothing.
 */
#include "stats/real6.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tapir::stats {
namespace {

// The extended value (-1)^negative x mantissa x 2^(exponent - 63): a 64-bit significand whose
// leading bit stands for 2^exponent.
Extended Value(std::uint64_t mantissa, int exponent, bool negative = false) {
  return Extended::FromParts(negative, mantissa, exponent);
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
  // The low 24 bits are dropped and 0x800000 is the highest of them: 0x8000000001800000 keeps
  // 0x8000000001 and goes up to 0x8000000002. Values with exponent -129 become zero, even all
  // ones, whose carry would have reached 2^-128.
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
    const Real6 r = Real6::FromExtended(Value(c.mantissa, c.exponent, c.negative));
    EXPECT_EQ(r.IsZero(), c.zero);
    EXPECT_EQ(r.Significand(), c.significand);
    if (!c.zero) {
      EXPECT_EQ(r.Exponent(), c.result_exponent);
      EXPECT_EQ(r.Negative(), c.negative);
      const Extended back = Value(c.significand << 24, c.result_exponent, c.negative);
      EXPECT_EQ(r.ToExtended(), back);
    } else {
      EXPECT_TRUE(r.ToExtended().IsZero());
    }
  }
}

TEST(Real6Test, ZeroHasOneForm) {
  const Real6 plus = Real6::FromExtended(Extended());
  // Asks for a zero with the sign set; narrowing must drop the sign.
  const Real6 minus = Real6::FromExtended(Value(0, 0, true));
  EXPECT_TRUE(plus.IsZero());
  EXPECT_EQ(plus, minus);
  EXPECT_EQ(plus, Real6());
  EXPECT_FALSE(minus.ToExtended().Negative());
}

TEST(Real6Test, WideningThenNarrowingGivesTheSameValue) {
  struct Case {
    const char* name;
    Extended value;
  };
  const Case kCases[] = {
      {"1", Extended(1)},
      {"-0.75", Extended(-3) / Extended(4)},
      {"0.1", Extended(1) / Extended(10)},
      {"5/91", Extended(5) / Extended(91)},
      {"86430.76923", Extended(86430) + Extended(76923) / Extended(100000)},
      {"about 1e30", Value(0xC9F2C9CD04674EDEu, 99)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Real6 r = Real6::FromExtended(c.value);
    // Widening adds only zero bits, so narrowing again finds nothing to round.
    EXPECT_EQ(Real6::FromExtended(r.ToExtended()), r);
    // The narrowed value lies within half a unit of the 40th bit of the original.
    const Extended error = r.ToExtended() - c.value;
    // 1 and -0.75 fit in 40 bits and leave no error, and a zero has no exponent to compare.
    // Otherwise, with e the exponent of the original, the last kept bit is worth 2^(e - 39) and
    // half of it 2^(e - 40), so the error's exponent is at most e - 40.
    if (!error.IsZero()) {
      EXPECT_LE(error.Exponent(), c.value.Exponent() - 40);
    }
  }
}

}  // namespace
}  // namespace tapir::stats
