// Comparisons, rounding to integral values and the conversions between
// floats and integers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "arith/float.h"
#include "float_oracle.h"

namespace {

// Checks float comparison, comparison within an epsilon, rounding to an integral float and the
// conversions to and from 64-bit integers. Tables of chosen operands pin the edge cases to literal
// results, and loops over generated operands compare the same routines with answers worked out on
// the host. Float results are compared as bit patterns, so a wrong zero sign or a changed NaN
// payload fails a test where a comparison of doubles would not show it. Where a routine returns
// exception flags, they are checked along with the value.
constexpr octabyte plus_zero = 0, minus_zero = 0x8000000000000000;
constexpr octabyte one = 0x3FF0000000000000;
constexpr octabyte two_63 = 0x43E0000000000000;    // 2^63
constexpr int all_modes[] = {round_off, round_up, round_down, round_near};

octabyte bits_of(double d) { return std::bit_cast<octabyte>(d); }
double value_of(octabyte x) { return std::bit_cast<double>(x); }

class float_convert_test : public ::testing::Test {
 protected:
};

TEST_F(float_convert_test, compare_cases) {
  const struct {
    octabyte y, z;
    // -1, 0 and 1 mean y is less than, equal to or greater than z, and 2 means unordered. The two
    // zeros are equal although their bits differ, and a NaN is unordered even against itself.
    int result;
  } cases[] = {
      {minus_zero, plus_zero, 0},
      {plus_zero, minus_zero, 0},
      {bits_of(-1.0), bits_of(-2.0), 1},
      {bits_of(-2.0), bits_of(-1.0), -1},
      {bits_of(1.0), bits_of(2.0), -1},
      {bits_of(-1.0), bits_of(1.0), -1},
      {plus_zero, bits_of(-1.0), 1},
      {minus_zero, 0x0000000000000001, -1},
      {minus_infinity, plus_infinity, -1},
      {plus_infinity, plus_infinity, 0},
      {default_nan, default_nan, 2},
      {one, 0x7FF0000000000001, 2},
      {0xFFF8000000000000, minus_infinity, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_compare(c.y, c.z), c.result) << std::hex << c.y << " " << c.z;
  }
}

TEST_F(float_convert_test, compare_matches_host) {
  // The seed is fixed, so a failing operand pair comes up again on the next run with the same
  // iteration count.
  bit_source bits(700);
  const int n = float_iterations(100000);
  for (int i = 0; i < n; i++) {
    octabyte y = bits.any_float();
    // One z in four differs from y in a single bit, the sign or the lowest, because independent
    // draws would seldom give close neighbours or exact opposites. Flipping the lowest bit of an
    // infinity makes a NaN, so that case is reached this way too.
    octabyte z = bits.below(4) == 0 ? y ^ (bits.below(2) ? float_sign_bit : 1) : bits.any_float();
    double a = value_of(y), b = value_of(z);
    // The unordered test has to come first: with a NaN both a < b and a > b are false, and the
    // chain would end in 0, equal.
    int want = std::isunordered(a, b) ? 2 : a < b ? -1 : a > b ? 1 : 0;
    ASSERT_EQ(float_compare(y, z), want) << std::hex << y << " " << z;
  }
}

TEST_F(float_convert_test, compare_with_epsilon_cases) {
  const octabyte eps_tenth = bits_of(0.1);
  const struct {
    octabyte y, z, eps;
    // A result of 1 means within the tolerance and 0 outside it; 2 is given for a NaN operand and
    // for an epsilon that is negative, -0 or NaN. Many rows come in pairs around the exact limit:
    // for 1.0 and 2.5 with s = 1, 0.375 * 2^2 = 1.5 just accepts and 0.374 does not, while with s
    // = 0 it takes 0.75 * 2^1 = 1.5.
    int s, result;
  } cases[] = {
      {one, one, bits_of(-0.5), 1, 2},          // negative epsilon
      {one, one, minus_zero, 1, 2},             // even -0
      {one, one, 0x7FF8000000000000, 0, 2},     // NaN epsilon
      {one, default_nan, eps_tenth, 1, 2},
      {bits_of(1e300), bits_of(-1e-300), plus_infinity, 1, 1},
      {bits_of(1e300), bits_of(-1e-300), plus_infinity, 0, 1},
      {plus_zero, bits_of(1e-300), plus_infinity, 0, 0},   // s = 0: zero against a number
      {bits_of(-5.0), plus_zero, plus_infinity, 0, 0},
      // s = 1: relative to the number; |y| < 2^E, so epsilon 1 accepts.
      {plus_zero, bits_of(1e-300), one, 1, 1},
      {plus_zero, bits_of(1e-300), eps_tenth, 1, 0},
      {plus_zero, minus_zero, plus_zero, 0, 1},
      {one, one, plus_zero, 1, 1},                           // epsilon 0: equal values only
      {one, one + 1, plus_zero, 1, 0},
      {one, one + 1, plus_zero, 0, 0},
      {plus_infinity, plus_infinity, plus_zero, 1, 1},
      {plus_infinity, minus_infinity, bits_of(1.5), 1, 0},
      {plus_infinity, minus_infinity, bits_of(2.0), 1, 1},
      {plus_infinity, one, bits_of(0.75), 1, 0},
      {plus_infinity, one, one, 1, 1},
      {one, plus_infinity, one, 0, 0},
      // |y - z| against eps times 2^E, E from the larger operand (s = 1)
      // or from the smaller (s = 0): 1.0 and 1.25, E = 1 for both.
      {one, bits_of(1.25), bits_of(0.125), 1, 1},
      {one, bits_of(1.25), bits_of(0.124), 1, 0},
      // 1.0 and 2.5: E = 2 for the larger, 1 for the smaller; |y - z| = 1.5.
      {one, bits_of(2.5), bits_of(0.375), 1, 1},
      {one, bits_of(2.5), bits_of(0.374), 1, 0},
      {one, bits_of(2.5), bits_of(0.75), 0, 1},
      {one, bits_of(2.5), bits_of(0.74), 0, 0},
      // An inexact alignment counts one unit against acceptance: z =
      // (1 + 2^-52) * 2^-10 loses a bit when aligned to 1.0, and |y - z| is
      // 1 - 2^-10 - 2^-62; epsilon 0.5 - 2^-11 gives exactly 1 - 2^-10, yet
      // is not enough, one unit of the last place more is.
      {one, 0x3F50000000000001, 0x3FDFF80000000000, 1, 0},
      {one, 0x3F50000000000001, 0x3FDFF80000000001, 1, 1},
      // Opposite signs: |y - z| = 1 + 2^-10 + 2^-62 against epsilon
      // 0.5 + 2^-11 (and one unit more), relative to 2^1.
      {one, 0xBF50000000000001, 0x3FE0040000000000, 1, 0},
      {one, 0xBF50000000000001, 0x3FE0040000000001, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_compare_eps(c.y, c.z, c.eps, c.s), c.result)
        << std::hex << c.y << " " << c.z << " eps " << c.eps << " s=" << c.s;
  }
}

// With operands within a factor 4 of each other every alignment is exact,
// and the test is exactly |y - z| <= eps * 2^E, computed on the host in
// extended precision where both sides are exact.
TEST_F(float_convert_test, compare_with_epsilon_matches_its_definition) {
  // With a long double no wider than double, ly - lz could round and the expected answer itself
  // would be wrong, so the build stops instead.
  static_assert(sizeof(long double) > sizeof(double), "needs a wider host format");
  bit_source bits(710);
  const int n = float_iterations(100000);
  int accepted = 0;
  for (int i = 0; i < n; i++) {
    // Exponent fields 400 to 1599 stay far from both ends of the range, so the product below can
    // neither overflow nor become subnormal.
    octabyte y = bits.with_exponent(int(bits.below(1200)) + 400);
    // Field 1022 without the sign is a value in [0.5, 1), which makes the ratio at least 1.125 and
    // less than 2.
    double ratio = 0.25 + value_of(bits.with_exponent(1022) & ~float_sign_bit) * 1.75;
    double zd = value_of(y) * ratio * (bits.below(4) == 0 ? -1 : 1);
    // The neighbour of y towards zero makes y the larger operand and the difference a single unit.
    // When y is a power of two the neighbour has a smaller exponent, so s matters: for y = 1.0, E
    // is 1 from the larger and 0 from the smaller.
    if (bits.below(4) == 0) zd = std::nextafter(value_of(y), 0.0);
    octabyte z = bits_of(zd);
    // Epsilon runs from 2^-60 to just under 2^4, so that it can fall below or above the
    // difference. The sign is cleared because a negative epsilon would give 2, which the expected
    // value below does not cover.
    octabyte eps = bits.with_exponent(int(bits.below(64)) + 1023 - 60) & ~float_sign_bit;
    int s = int(bits.below(2));
    long double ly = value_of(y), lz = value_of(z);
    long double larger = std::fabs(ly) > std::fabs(lz) ? ly : lz;
    long double smaller = std::fabs(ly) > std::fabs(lz) ? lz : ly;
    // ilogb rounds the binary logarithm down, so adding 1 gives the E with |x| < 2^E: for 1.25 it
    // returns 0 and E is 1.
    int E = std::ilogb(s == 1 ? larger : smaller) + 1;
    bool within = std::fabs(ly - lz) <= std::ldexp((long double)value_of(eps), E);
    ASSERT_EQ(float_compare_eps(y, z, eps, s), within ? 1 : 0)
        << std::hex << y << " " << z << " eps " << eps << " s=" << s;
    accepted += within;
  }
  // The cases must land on both sides of the tolerance.
  EXPECT_GT(accepted, n / 10);
  EXPECT_LT(accepted, n - n / 10);
}

TEST_F(float_convert_test, integerize_cases) {
  // Ties go to the even neighbour when rounding to nearest: 2.5 gives 2 but 3.5 gives 4, and 2^52
  // - 0.5 lies half way between the odd 2^52 - 1 and 2^52, so it gives 2^52. A result of zero
  // keeps the operand's sign.
  const struct {
    double z;
    int mode;
    double result;
  } cases[] = {
      {2.5, round_near, 2.0}, {3.5, round_near, 4.0}, {-0.5, round_near, -0.0},
      {0.5, round_near, 0.0}, {0.3, round_up, 1.0},   {-0.3, round_up, -0.0},
      {-0.3, round_down, -1.0}, {0.7, round_off, 0.0}, {-1.5, round_off, -1.0},
      {0x1p60 + 0x1p8, round_near, 0x1p60 + 0x1p8}, {0x1p51 + 0.5, round_up, 0x1p51 + 1},
      {0x1p52 - 0.5, round_near, 0x1p52}, {-0x1p52 + 0.5, round_near, -0x1p52},
      {0.9999999999999999, round_near, 1.0}, {-0.0, round_up, -0.0},
  };
  for (const auto& c : cases) {
    const float_result r = float_integerize(bits_of(c.z), rounding(c.mode));
    // Comparing the doubles would accept +0 where -0 is due, as for -0.3 rounded up.
    EXPECT_EQ(r.value, bits_of(c.result)) << c.z << " mode " << c.mode;
    EXPECT_EQ(r.exceptions, 0u) << "no inexact: " << c.z;
  }
  EXPECT_EQ(float_integerize(plus_infinity, round_near).value, plus_infinity);
  // A signalling NaN comes back with its quiet bit set, its sign and payload kept, and I_BIT
  // raised; a quiet NaN passes unchanged and raises nothing.
  const float_result signalling = float_integerize(0xFFF0000000000003, round_near);
  EXPECT_EQ(signalling.value, 0xFFF8000000000003u);
  EXPECT_EQ(signalling.exceptions, tetra(I_BIT));
  const float_result quiet = float_integerize(0x7FF8000000000003, round_near);
  EXPECT_EQ(quiet.value, 0x7FF8000000000003u);
  EXPECT_EQ(quiet.exceptions, 0u);
}

TEST_F(float_convert_test, integerize_matches_nearbyint) {
  bit_source bits(720);
  const int n = float_iterations(50000);
  for (int i = 0; i < n; i++) {
    // Seven draws in eight have magnitudes from 2^-4 to below 2^56, which crosses 2^52, the point
    // from which every double is already an integer.
    octabyte z = bits.below(8) == 0 ? bits.any_float()
                                    : bits.with_exponent(int(bits.below(60)) + 1023 - 4);
    // Every sixteenth operand is an odd multiple of 1/2, 1/4 or 1/8; those of 1/2, such as 2.5,
    // are exact ties that random fractions would seldom hit.
    if (i % 16 == 0) z = bits_of(std::ldexp(double(bits.below(64)) + 0.5, -int(bits.below(3))));
    // A signalling NaN raises I_BIT, which would fail the check for no flags below.
    if (is_nan_bits(z)) continue;
    for (int mode : all_modes) {
      const float_result r = float_integerize(z, rounding(mode));
      ASSERT_EQ(r.value, host_nearbyint(z, mode)) << std::hex << z << " mode " << mode;
      ASSERT_EQ(r.exceptions, 0u);
    }
  }
}

TEST_F(float_convert_test, fix_cases) {
  const struct {
    octabyte z;
    int mode;
    // A value outside the signed range gives its integer part modulo 2^64 with W_BIT. So -2^63 and
    // 2^63 give the same bits, but only the second raises the flag. Infinities and NaNs return
    // their own bits with I_BIT.
    octabyte result;
    tetra flags;
  } cases[] = {
      {0xC3E0000000000000, round_near, 0x8000000000000000, 0},        // -2^63
      {two_63, round_near, 0x8000000000000000, W_BIT},                 // 2^63
      {0x43F0000000000001, round_near, octabyte(1) << 12, W_BIT},      // 2^64 + 2^12
      {0xC3F0000000000001, round_near, ~(octabyte(1) << 12) + 1, W_BIT},
      {0x43DFFFFFFFFFFFFF, round_near, 0x7FFFFFFFFFFFFC00, 0},         // largest below 2^63
      {0x4460000000000000, round_near, 0, W_BIT},                      // 2^71
      {0x7FE0000000000000, round_near, 0, W_BIT},
      {bits_of(-1.5), round_near, octabyte(-2), 0},
      {bits_of(-1.5), round_off, octabyte(-1), 0},
      {bits_of(-1.5), round_up, octabyte(-1), 0},
      {bits_of(2.5), round_near, 2, 0},
      {bits_of(0.4), round_up, 1, 0},
      {minus_zero, round_near, 0, 0},
      {plus_infinity, round_near, plus_infinity, I_BIT},
      {0xFFF0000000000001, round_near, 0xFFF0000000000001, I_BIT},     // not made quiet
      {0x7FF8000000000000, round_near, 0x7FF8000000000000, I_BIT},
  };
  for (const auto& c : cases) {
    const float_result r = float_to_fixed(c.z, rounding(c.mode));
    EXPECT_EQ(r.value, c.result) << std::hex << c.z << " mode " << c.mode;
    EXPECT_EQ(r.exceptions, c.flags) << std::hex << c.z;
  }
}

TEST_F(float_convert_test, fix_matches_host) {
  bit_source bits(730);
  const int n = float_iterations(50000);
  for (int i = 0; i < n; i++) {
    octabyte z = bits.below(8) == 0 ? bits.any_float()
                                    : bits.with_exponent(int(bits.below(80)) + 1023 - 4);
    // The expected values below hold for finite numbers only: an infinity would be taken for a
    // large integer and given W_BIT instead of I_BIT.
    if (!is_finite_nonzero_bits(z)) continue;
    for (int mode : all_modes) {
      octabyte want;
      tetra flags = 0;
      if (magnitude_of(z) >= two_63) {
        // From 2^63 on every double is an integer, so the mode has no effect. The helper shifts
        // the significand left by the exponent field less 1075, which is at least 11 here. For
        // 0x43F0000000000001 the shift is 12, and (2^52 + 1) * 2^12 leaves 2^12 in the low 64
        // bits.
        want = integer_modulo_2_64(z);
        // -2^63 is the one value in this branch that a signed 64-bit integer can hold.
        if (z != 0xC3E0000000000000) flags = W_BIT;
      } else {
        // The largest double below 2^63 is 2^63 - 1024, itself an integer, so rounding cannot
        // reach 2^63 and the cast stays in range.
        want = octabyte(std::int64_t(value_of(host_nearbyint(z, mode))));
      }
      const float_result r = float_to_fixed(z, rounding(mode));
      ASSERT_EQ(r.value, want) << std::hex << z << " mode " << mode;
      ASSERT_EQ(r.exceptions, flags) << std::hex << z << " mode " << mode;
    }
  }
}

TEST_F(float_convert_test, fixed_to_float_cases) {
  const struct {
    octabyte z;
    int mode, u, is_short;
    // A short conversion rounds to the 24 significant bits of a 32-bit float, but the result is
    // still written as a 64-bit one. 2^24 + 1 needs 25 bits: to nearest it ties to 2^24, and
    // rounding up gives 2^24 + 2, which is 0x4170000020000000.
    octabyte result;
    tetra flags;
  } cases[] = {
      {~octabyte(0), round_near, 0, 0, bits_of(-1.0), 0},
      {~octabyte(0), round_near, 1, 0, 0x43F0000000000000, X_BIT},      // 2^64
      {~octabyte(0), round_off, 1, 0, 0x43EFFFFFFFFFFFFF, X_BIT},
      {0x8000000000000000, round_near, 0, 0, 0xC3E0000000000000, 0},    // -2^63
      {0x8000000000000000, round_near, 1, 0, 0x43E0000000000000, 0},    // 2^63
      {(octabyte(1) << 53) + 1, round_near, 0, 0, 0x4340000000000000, X_BIT},
      {(octabyte(1) << 53) + 1, round_up, 0, 0, 0x4340000000000001, X_BIT},
      {(octabyte(1) << 53) + 3, round_near, 0, 0, 0x4340000000000002, X_BIT},
      {16777217, round_near, 0, 1, 0x4170000000000000, X_BIT},           // 2^24
      {16777217, round_up, 0, 1, 0x4170000020000000, X_BIT},
      {octabyte(-16777217), round_down, 0, 1, 0xC170000020000000, X_BIT},
      {0, round_near, 0, 0, plus_zero, 0},
      {0, round_down, 1, 1, plus_zero, 0},
      {5, round_near, 0, 1, bits_of(5.0), 0},
  };
  for (const auto& c : cases) {
    const float_result r = fixed_to_float(c.z, rounding(c.mode), c.u != 0, c.is_short != 0);
    EXPECT_EQ(r.value, c.result)
        << std::hex << c.z << " mode " << c.mode << " u " << c.u << " short " << c.is_short;
    EXPECT_EQ(r.exceptions, c.flags) << std::hex << c.z;
  }
}

TEST_F(float_convert_test, fixed_to_float_matches_host) {
  bit_source bits(740);
  const int n = float_iterations(50000);
  for (int i = 0; i < n; i++) {
    // The random shift yields integers of all lengths; without it nearly all would need more than
    // 53 bits, and exact conversions would be rare.
    octabyte z = bits.next() >> bits.below(64);
    // Negation in unsigned arithmetic is defined for every z, and 0 stays 0. The unsigned forms
    // read the same bits as a large positive integer.
    if (bits.below(2)) z = ~z + 1;
    for (int form = 0; form < 4; form++) {
      // Bit 0 of form selects unsigned and bit 1 short, so the four values cover each combination.
      bool u = form & 1, is_short = form & 2;
      for (int mode : all_modes) {
        // For the short forms the host rounds once, from integer to float, and then widens
        // exactly. Going through double first could round twice and give a different answer.
        float_outcome want = host_from_integer(z, mode, u, is_short);
        const float_result r = fixed_to_float(z, rounding(mode), u, is_short);
        float_outcome got{r.value, r.exceptions};
        ASSERT_EQ(got, want) << std::hex << z << std::dec << " mode " << mode << " u " << u
                             << " short " << is_short << ": got " << describe(got) << ", want "
                             << describe(want);
      }
    }
  }
}

}  // namespace
