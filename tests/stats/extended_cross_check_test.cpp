// The MPFR form of the extended real against the x87 hardware, bit for bit: random operations
// of every kind, the rounding cases where a wider format rounded twice would differ, every tick
// interval, and the statistics' own chains of operations on the worked lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stats/mpfr_extended.hpp"
#include "stats/real6.hpp"
#include "stats/x87_extended.hpp"

namespace tapir::stats {
namespace {

// What identifies an extended value, NaN payloads aside.
struct Bits {
  enum Kind { kNan, kInfinite, kZero, kFinite } kind;
  bool negative;
  int exponent;
  std::uint64_t significand;

  friend bool operator==(const Bits&, const Bits&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Bits& b) {
    if (b.kind == kNan) return out << "NaN";
    out << (b.negative ? '-' : '+');
    if (b.kind == kInfinite) return out << "inf";
    if (b.kind == kZero) return out << "0";
    return out << "0x" << std::hex << b.significand << std::dec << "p" << b.exponent;
  }
};

// Reads the kind before the exponent and significand, and leaves the unused fields at zero, so
// that the defaulted == compares only what counts. A NaN loses its sign here and equals any other
// NaN, while +0 and -0 stay different.
template <class T>
Bits BitsOf(const T& v) {
  if (v.IsNan()) return {Bits::kNan, false, 0, 0};
  if (v.IsInfinite()) return {Bits::kInfinite, v.Negative(), 0, 0};
  if (v.IsZero()) return {Bits::kZero, v.Negative(), 0, 0};
  return {Bits::kFinite, v.Negative(), v.Exponent(), v.Significand()};
}

// One value in both forms.
struct Pair {
  X87Extended x87;
  MpfrExtended mpfr;

  static Pair FromParts(bool negative, std::uint64_t significand, int exponent) {
    return {X87Extended::FromParts(negative, significand, exponent),
            MpfrExtended::FromParts(negative, significand, exponent)};
  }
  static Pair Integer(std::int32_t value) { return {X87Extended(value), MpfrExtended(value)}; }
};

Pair operator+(const Pair& a, const Pair& b) { return {a.x87 + b.x87, a.mpfr + b.mpfr}; }
Pair operator-(const Pair& a, const Pair& b) { return {a.x87 - b.x87, a.mpfr - b.mpfr}; }
Pair operator*(const Pair& a, const Pair& b) { return {a.x87 * b.x87, a.mpfr * b.mpfr}; }
Pair operator/(const Pair& a, const Pair& b) { return {a.x87 / b.x87, a.mpfr / b.mpfr}; }
Pair Sqrt(const Pair& a) { return {Sqrt(a.x87), Sqrt(a.mpfr)}; }

// Counts the operations whose two results differ; reports the first few of them.
class Checker {
 public:
  explicit Checker(std::string what) : what_(std::move(what)) {}
  // The verdict falls when the checker goes out of scope at the end of its test, and it gives the
  // full count, including the mismatches past the fifth that were not printed.
  ~Checker() {
    EXPECT_EQ(mismatches_, 0) << what_ << ": " << mismatches_ << " of " << checked_ << " differ";
  }

  void Expect(const Pair& result, const Pair& a, const Pair& b) {
    ++checked_;
    const Bits x87 = BitsOf(result.x87);
    const Bits mpfr = BitsOf(result.mpfr);
    if (x87 == mpfr) return;
    // Counting comes before the comparison, so mismatches 1 to 5 are printed and the sixth onwards
    // only counted; otherwise a broken operation could print two million lines.
    if (++mismatches_ <= 5) {
      ADD_FAILURE() << what_ << " of " << BitsOf(a.x87) << " and " << BitsOf(b.x87) << ": x87 "
                    << x87 << ", MPFR " << mpfr;
    }
  }
  void Expect(const Pair& result, const Pair& a) { Expect(result, a, Pair()); }
  void ExpectInteger(const Pair& a) {
    ++checked_;
    const std::optional<std::int32_t> x87 = a.x87.RoundToInt32();
    const std::optional<std::int32_t> mpfr = a.mpfr.RoundToInt32();
    if (x87 == mpfr) return;
    if (++mismatches_ <= 5) {
      ADD_FAILURE() << what_ << " of " << BitsOf(a.x87) << ": x87 "
                    << (x87 ? std::to_string(*x87) : "none") << ", MPFR "
                    << (mpfr ? std::to_string(*mpfr) : "none");
    }
  }

 private:
  std::string what_;
  long checked_ = 0;
  long mismatches_ = 0;
};

constexpr int kMaxExponent = 16383;    // largest finite: just below 2^16384
constexpr int kMinNormal = -16382;     // smallest normal: 2^-16382
constexpr int kMinSubnormal = -16445;  // smallest subnormal: 2^-16445
// Operations of each kind on random operands: two million, or one million pairs.
constexpr long kRandomOperations = 2'000'000;

class Random {
 public:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool Coin() { return engine_() & 1u; }
  bool OneIn(unsigned n) { return engine_() % n == 0; }
  std::uint64_t Bits64() { return engine_(); }
  // A random 64-bit significand with its leading bit set, now and then one of the edge ones.
  std::uint64_t Significand() {
    // Three draws in sixteen give an edge: a power of two, all ones, or one unit above a power of
    // two. Uniform bits would practically never produce these, though carries and changes of
    // binade depend on them.
    switch (engine_() % 16) {
      case 0:
        return std::uint64_t{1} << 63;
      case 1:
        return ~std::uint64_t{0};
      case 2:
        return (std::uint64_t{1} << 63) | 1u;
      default:
        return engine_() | (std::uint64_t{1} << 63);
    }
  }
  // The leading bit is set, so the magnitude lies from 2^exponent up to 2^(exponent + 1), unless
  // it is rounded below the normal range. C++ leaves open whether Coin or Significand draws first,
  // so the values may differ between compilers.
  Pair Value(int exponent) { return Pair::FromParts(Coin(), Significand(), exponent); }

 private:
  // A fixed seed: a new Random starts the same engine sequence on each run, whichever tests ran
  // before it.
  std::mt19937_64 engine_{20261222};
};

TEST(ExtendedCrossCheckTest, ConstructionAndReadingAgree) {
  Random random;
  Checker parts("FromParts");
  for (long i = 0; i < kRandomOperations / 2; ++i) {
    // Normal values are exact; below the normal range the significand is rounded.
    const int exponent = random.OneIn(4) ? random.Between(kMinSubnormal - 2, kMinNormal)
                                         : random.Between(kMinNormal, kMaxExponent);
    // Unlike Random::Value this leaves the leading bit to chance, so about half the significands
    // arrive with it clear, and the exponents reach two below the smallest subnormal.
    const Pair v = Pair::FromParts(random.Coin(), random.Bits64(), exponent);
    parts.Expect(v, v);
  }
  Checker integers("from int32");
  for (long i = 0; i < kRandomOperations / 2; ++i) {
    const auto n = static_cast<std::int32_t>(random.Bits64());
    const Pair v = Pair::Integer(n);
    integers.Expect(v, v);
  }
  for (std::int32_t n : {0, 1, -1, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max()}) {
    const Pair v = Pair::Integer(n);
    integers.Expect(v, v);
  }
}

TEST(ExtendedCrossCheckTest, RandomSumsAndDifferencesAgree) {
  Random random;
  Checker sums("+");
  Checker differences("-");
  for (long i = 0; i < kRandomOperations; ++i) {
    // Exponents near each other, now and then far apart, at the top or in the subnormals.
    int ea = random.Between(-80, 80);
    // One draw in 64 goes to the ends of the range: with exponents 16381 to 16383 a sum can
    // overflow, and with -16382 to -16380 a difference can fall among the subnormals.
    if (random.OneIn(64))
      ea = random.Coin() ? kMaxExponent - random.Between(0, 2) : kMinNormal + random.Between(0, 2);
    const int eb = ea + (random.OneIn(4) ? random.Between(-70, 70) : random.Between(-3, 3));
    const Pair a = random.Value(ea);
    // Only the top is capped. At the bottom eb may reach -16382 - 70 = -16452, below the smallest
    // subnormal, so that b itself is rounded when it is built.
    const Pair b = random.Value(std::min(eb, kMaxExponent));
    sums.Expect(a + b, a, b);
    differences.Expect(a - b, a, b);
  }
}

TEST(ExtendedCrossCheckTest, RandomProductsAndQuotientsAgree) {
  Random random;
  Checker products("*");
  Checker quotients("/");
  for (long i = 0; i < kRandomOperations; ++i) {
    int ea = random.Between(-80, 80);
    int eb = random.Between(-80, 80);
    if (random.OneIn(16)) {  // results that overflow, or land among the subnormals or below
      const bool top = random.Coin();
      ea = top ? random.Between(16300, kMaxExponent) : random.Between(kMinSubnormal, -16300);
      eb = random.Between(0, 90);
      if (!top) eb = -eb;
    }
    const Pair a = random.Value(ea);
    const Pair b = random.Value(eb);
    // With the exponent negated, a / c lands near the same power of two as a * b: for ea = 16350
    // and eb = 60 both come near 2^16410 and overflow.
    const Pair c = random.Value(-eb);
    products.Expect(a * b, a, b);
    quotients.Expect(a / c, a, c);
  }
}

TEST(ExtendedCrossCheckTest, RandomSquareRootsAgree) {
  Random random;
  Checker roots("sqrt");
  for (long i = 0; i < kRandomOperations; ++i) {
    const int e =
        random.Coin() ? random.Between(-80, 80) : random.Between(kMinSubnormal, kMaxExponent);
    const Pair a = Pair::FromParts(false, random.Significand(), e);
    roots.Expect(Sqrt(a), a);
  }
}

// Only agreement is checked, with no expected values. By the IEEE rules these cases pass through
// infinity, through NaN from 0/0, from infinity minus infinity and from a negative root, and
// through zeros, whose sign counts.
TEST(ExtendedCrossCheckTest, SpecialValuesAgree) {
  Checker special("special values");
  const Pair zero;
  const Pair one = Pair::Integer(1);
  const Pair huge = Pair::FromParts(false, ~std::uint64_t{0}, kMaxExponent);
  const Pair negative = Pair::Integer(-4);
  special.Expect(one / zero, one, zero);
  special.Expect(zero / zero, zero, zero);
  special.Expect(huge + huge, huge, huge);
  special.Expect((huge + huge) - (huge + huge), huge, huge);
  special.Expect(Sqrt(negative), negative);
  special.Expect(one - one, one, one);
  special.Expect(zero - one + one, zero, one);
  special.Expect(Pair::Integer(-1) * zero, one, zero);
}

TEST(ExtendedCrossCheckTest, RoundingToIntegersAgrees) {
  Random random;
  Checker integers("RoundToInt32");
  for (long i = 0; i < kRandomOperations; ++i) {
    integers.ExpectInteger(random.Value(random.Between(-3, 34)));
  }
  const Pair half = Pair::Integer(1) / Pair::Integer(2);
  for (long i = 0; i < kRandomOperations / 4; ++i) {
    const Pair n = Pair::Integer(static_cast<std::int32_t>(random.Bits64()));
    // A 32-bit integer and a half fit exactly in 64 bits, so these are true ties: n = 7 gives 7.5
    // and 6.5.
    integers.ExpectInteger(n + half);
    integers.ExpectInteger(n - half);
  }
  const Pair max = Pair::Integer(std::numeric_limits<std::int32_t>::max());
  const Pair min = Pair::Integer(std::numeric_limits<std::int32_t>::min());
  const Pair tenth = Pair::Integer(1) / Pair::Integer(10);
  for (const Pair& edge : {max, min}) {
    // At the upper end 2147483647.5 is a tie with one neighbour inside the 32-bit range and one
    // outside, while 2147483647.1 is nearer the one inside; the last two values go a further unit
    // up and down. The lower end mirrors this.
    for (const Pair& v : {edge + half, edge - half, edge + tenth, edge - tenth,
                          edge + half + Pair::Integer(1), edge - half - Pair::Integer(1)}) {
      integers.ExpectInteger(v);
    }
  }
  integers.ExpectInteger(Pair::Integer(0) / Pair::Integer(0));
  integers.ExpectInteger(Pair::Integer(1) / Pair::Integer(0));
}

TEST(ExtendedCrossCheckTest, HalfWayAdditionsRoundToEvenInBoth) {
  Random random;
  Checker halves("half-way addition");
  for (long i = 0; i < kRandomOperations / 2; ++i) {
    // b is an odd number of halves of a's last unit, so a + b lies half-way between two values
    // unless the sum leaves a's binade.
    const int ea = random.Between(-60, 60);
    const Pair a = random.Value(ea);
    // The shift leaves 1 to 41 random bits, doubled and made odd, so b stays below 2^(ea - 22) and
    // rarely moves the sum out of a's binade. A shift of 63 gives 1 or 3: half a unit or one and a
    // half.
    const std::uint64_t odd = ((random.Bits64() >> random.Between(23, 63)) << 1) | 1u;
    const Pair b = Pair::FromParts(random.Coin(), odd, ea - 1);
    halves.Expect(a + b, a, b);
    halves.Expect(a - b, a, b);
  }
}

TEST(ExtendedCrossCheckTest, AdditionsWithExponents64To66ApartAgree) {
  Random random;
  Checker apart("addition with exponents 64 to 66 apart");
  for (long i = 0; i < kRandomOperations / 2; ++i) {
    const int ea = random.Between(-60, 60);
    const Pair a = random.Value(ea);
    // The last unit of a is 2^(ea - 63), so at distance 64 b is worth at least half of it and at
    // 65 less than half. Just below a power of two the units are half as large, which moves the
    // deciding distance for a subtraction to 65.
    const Pair b = random.Value(ea - random.Between(64, 66));
    apart.Expect(a + b, a, b);
    apart.Expect(a - b, a, b);
  }
}

TEST(ExtendedCrossCheckTest, SumThatAWiderFormatRoundsTwiceIsRoundedOnce) {
  // 2^63 + (0.5 + 2^-60): above the half-way point, so up to 2^63 + 1; a wider format rounded
  // first to its own precision lands on the exact half, and then to even, down to 2^63.
  const Pair m = Pair::FromParts(false, std::uint64_t{1} << 63, 63);
  const Pair b = Pair::FromParts(false, (std::uint64_t{1} << 63) | 16u, -1);
  const Pair sum = m + b;
  const Bits expected{Bits::kFinite, false, 63, (std::uint64_t{1} << 63) | 1u};
  EXPECT_EQ(BitsOf(sum.x87), expected);
  EXPECT_EQ(BitsOf(sum.mpfr), expected);
}

TEST(ExtendedCrossCheckTest, EveryTickIntervalAndItsSpeedAgree) {
  const Pair ticks_per_second = Pair::Integer(91) / Pair::Integer(5);
  // 18.2 rounded to the extended format, as the compiler writes 18.2L.
  int exponent;
  // frexp gives a fraction from 0.5 up to 1, so 18.2 becomes 0.56875 x 2^5. Bits counts from the
  // leading bit, hence exponent 4, and scaling by 2^64 turns the fraction into the full
  // significand.
  const long double fraction = std::frexp(18.2L, &exponent);
  const Bits rate{Bits::kFinite, false, exponent - 1,
                  static_cast<std::uint64_t>(std::ldexp(fraction, 64))};
  EXPECT_EQ(BitsOf(ticks_per_second.x87), rate);
  EXPECT_EQ(BitsOf(ticks_per_second.mpfr), rate);

  Checker seconds("ticks / 18.2");
  Checker speeds("60 / seconds");
  const Pair sixty = Pair::Integer(60);
  for (std::int32_t t = -100000; t <= 100000; ++t) {
    const Pair ticks = Pair::Integer(t);
    const Pair s = ticks / ticks_per_second;
    seconds.Expect(s, ticks, ticks_per_second);
    if (t == 0) continue;
    const Pair speed = sixty / s;
    speeds.Expect(speed, sixty, s);
    speeds.ExpectInteger(speed);
  }
}

// The statistics' chains of operations on one form: the sums, the Real6 mean and deviation, and
// the panel's speed and rhythm before rounding.
template <class T>
Real6 Narrowed(const T& v) {
  // Zero has no leading bit to place, so it goes to the default Real6 and its sign is dropped.
  return v.IsZero() ? Real6() : Real6::Narrow(v.Negative(), v.Exponent(), v.Significand());
}

template <class T>
T Widened(Real6 r) {
  // The 40 bits move to the top of the 64-bit significand, 0x8000000000 becoming
  // 0x8000000000000000, so widening is exact.
  return r.IsZero() ? T() : T::FromParts(r.Negative(), r.Significand() << 24, r.Exponent());
}

// Narrows the mean to Real6 and widens it again before squaring, so the 40-bit rounding enters the
// deviation, speed and rhythm. For sum 80, squares 3202 and count 2: mean 40, 1601 - 1600 = 1,
// deviation 1, speed 1.5, rhythm 2.5. The count must not be zero.
template <class T>
std::string Figures(T sum, T sum_of_squares, std::int32_t count) {
  const Real6 mean = Narrowed(sum / T(count));
  const T wide_mean = Widened<T>(mean);
  const T difference = sum_of_squares / T(count) - wide_mean * wide_mean;
  // With equal samples rounding can leave the difference slightly below zero, and its root would
  // be NaN.
  const Real6 deviation = difference < T() ? Real6() : Narrowed(Sqrt(difference));
  std::ostringstream out;
  out << "sum " << BitsOf(sum) << " squares " << BitsOf(sum_of_squares) << " mean "
      << BitsOf(wide_mean) << " deviation " << BitsOf(Widened<T>(deviation));
  if (!wide_mean.IsZero()) {
    const T speed = T(60) / wide_mean;
    const T rhythm = Widened<T>(deviation) * T(100) / wide_mean;
    out << " speed " << BitsOf(speed) << " rhythm " << BitsOf(rhythm);
  }
  return out.str();
}

template <class T>
std::string LineFigures(const std::vector<std::int32_t>& ticks) {
  const T rate = T(91) / T(5);
  T sum;
  T sum_of_squares;
  for (std::int32_t t : ticks) {
    // Each wait is narrowed to 40 bits before it is added, while its square and both sums keep 64.
    const T x = Widened<T>(Narrowed(T(t) / rate));
    sum = sum + x;
    sum_of_squares = sum_of_squares + x * x;
  }
  return Figures(sum, sum_of_squares, static_cast<std::int32_t>(ticks.size()));
}

TEST(ExtendedCrossCheckTest, WorkedLinesGiveTheSameFigures) {
  const std::vector<std::vector<std::int32_t>> kLines = {
      {1, 3},    {4, 5, 6}, {0, 2}, {2},  {3, 3, 3},  {1},         {7},       {0},
      {0, 0, 0}, {91, -91}, {121},  {-1}, {1, 2, -3}, {40, 1, 17}, {1573040}, {1, 1, 1, 1, 2}};
  for (const auto& ticks : kLines) {
    SCOPED_TRACE(::testing::PrintToString(ticks));
    EXPECT_EQ(LineFigures<X87Extended>(ticks), LineFigures<MpfrExtended>(ticks));
  }
  struct Sums {
    std::int32_t sum;
    std::int32_t count;
    std::int32_t sum_of_squares;
  };
  // Sums given directly in whole seconds, so that speed or rhythm falls on an exact half: 60 / 24
  // = 2.5, and for {48, 2, 1170} a deviation of 3 over a mean of 24 makes 12.5.
  const Sums kHalves[] = {{24, 1, 576},  {40, 1, 1600}, {120, 1, 14400},
                          {-24, 1, 576}, {80, 2, 3202}, {48, 2, 1170}};
  for (const Sums& s : kHalves) {
    SCOPED_TRACE(s.sum);
    EXPECT_EQ(Figures(X87Extended(s.sum), X87Extended(s.sum_of_squares), s.count),
              Figures(MpfrExtended(s.sum), MpfrExtended(s.sum_of_squares), s.count));
  }
}

}  // namespace
}  // namespace tapir::stats
