// Octabyte integer arithmetic: the listed edge cases, then seeded random
// comparisons against references written independently of the library:
// 32-bit schoolbook multiplication, bit-by-bit long division, bit loops
// for shifts, bit counts, byte and wyde differences and MOR/MXOR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "arith/octabyte.h"

namespace {


// Checks 64-bit integer arithmetic in two stages. Tests on this plain fixture walk through tables
// of operands with known results. Tests on octabyte_random, which derives from it, draw operands
// from a seeded source, work out the answer with a slow ref_ function or 128-bit host arithmetic,
// and stop at the first mismatch with the seed in the message. The references have narrower
// preconditions than the library, so a test must sort out its operands first: ref_div, for
// instance, is called only when the high half of the dividend is below the divisor.
class octabyte_arith : public ::testing::Test {
 protected:
};

// ---------------------------------------------------------------------------
// Edge cases.

struct binary_case {
  octabyte y, z, expected;
};

// Results wrap modulo 2^64 without any report, so 2^63 + 2^63 is 0 and 0 - 1 is all ones.
TEST_F(octabyte_arith, add_sub_incr_wrap_and_carry) {
  const binary_case adds[] = {
      {0xFFFFFFFFFFFFFFFF, 1, 0},
      {0x00000000FFFFFFFF, 1, 0x0000000100000000},  // carry between the tetras
      {0x7FFFFFFFFFFFFFFF, 1, 0x8000000000000000},
      {0x8000000000000000, 0x8000000000000000, 0},
  };
  for (const binary_case& c : adds) EXPECT_EQ(oct_add(c.y, c.z), c.expected) << std::hex << c.y;
  const binary_case subs[] = {
      {0, 1, 0xFFFFFFFFFFFFFFFF},
      {0x0000000100000000, 1, 0x00000000FFFFFFFF},  // borrow between the tetras
      {0x8000000000000000, 1, 0x7FFFFFFFFFFFFFFF},
      {5, 5, 0},
  };
  for (const binary_case& c : subs) EXPECT_EQ(oct_sub(c.y, c.z), c.expected) << std::hex << c.y;
  // The step is a signed 32-bit number that has to be sign-extended before it is added. If -1 were
  // taken as #FFFFFFFF, the first row would give #00000001FFFFFFFF in place of #00000000FFFFFFFF.
  struct incr_case {
    octabyte y;
    std::int32_t delta;
    octabyte expected;
  };
  const incr_case incrs[] = {
      {0x0000000100000000, -1, 0x00000000FFFFFFFF},
      {0x00000000FFFFFFFC, 4, 0x0000000100000000},
      {0, -4, 0xFFFFFFFFFFFFFFFC},
      {0xFFFFFFFFFFFFFFF8, 8, 0},
      {0x2000000000000000, INT32_MIN, 0x1FFFFFFF80000000},
      {0x1FFFFFFF80000000, INT32_MAX, 0x1FFFFFFFFFFFFFFF},
  };
  for (const incr_case& c : incrs)
    EXPECT_EQ(oct_incr(c.y, c.delta), c.expected) << std::hex << c.y << " " << std::dec << c.delta;
}

// Counts of 64 and more must give a defined result, whereas the C++ shift operators are undefined
// there. A left shift then yields 0.
TEST_F(octabyte_arith, shifts_at_the_tetra_boundary_and_beyond) {
  const octabyte y = 0x0123456789ABCDEF;
  struct left_case {
    int s;
    octabyte expected;
  };
  const left_case lefts[] = {
      {0, y}, {4, 0x123456789ABCDEF0}, {32, 0x89ABCDEF00000000}, {36, 0x9ABCDEF000000000},
      {63, 0x8000000000000000}, {64, 0}, {65, 0}, {1000, 0},
  };
  for (const left_case& c : lefts) EXPECT_EQ(oct_shift_left(y, c.s), c.expected) << c.s;
  // A nonzero u asks for zero fill and u = 0 for copies of the sign bit. Shifting
  // #8000000000000000 by 64 therefore gives 0 with u = 1 but all ones with u = 0.
  struct right_case {
    octabyte y;
    int s, u;
    octabyte expected;
  };
  const right_case rights[] = {
      {0x8000000000000000, 63, 0, 0xFFFFFFFFFFFFFFFF},
      {0x8000000000000000, 64, 0, 0xFFFFFFFFFFFFFFFF},
      {0x8000000000000000, 200, 0, 0xFFFFFFFFFFFFFFFF},
      {0x8000000000000000, 64, 1, 0},
      {0x8000000000000000, 63, 1, 1},
      {0x7FFFFFFFFFFFFFFF, 64, 0, 0},
      {0x89ABCDEF01234567, 32, 1, 0x0000000089ABCDEF},
      {0x89ABCDEF01234567, 32, 0, 0xFFFFFFFF89ABCDEF},
      {0x89ABCDEF01234567, 36, 0, 0xFFFFFFFFF89ABCDE},
      {0x89ABCDEF01234567, 4, 0, 0xF89ABCDEF0123456},
      {0x89ABCDEF01234567, 4, 1, 0x089ABCDEF0123456},
      {0x89ABCDEF01234567, 0, 0, 0x89ABCDEF01234567},
  };
  for (const right_case& c : rights)
    EXPECT_EQ(oct_shift_right(c.y, c.s, c.u), c.expected)
        << std::hex << c.y << std::dec << " s=" << c.s << " u=" << c.u;
}

struct mult_case {
  const char* name;
  octabyte y, z;
  octabyte low, high;
  tetra overflow;  // signed cases only
};

// The digit_carry_chain row can be checked by hand: #FFFF * (2^64 - 1) is #FFFF * 2^64 - #FFFF, so
// the subtraction borrows one from the high half, leaving #FFFE, and the low half is 2^64 - #FFFF.
TEST_F(octabyte_arith, unsigned_multiply_edges) {
  const mult_case cases[] = {
      {"all_ones_squared", 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 1, 0xFFFFFFFFFFFFFFFE, 0},
      {"zero", 0, 0x123456789, 0, 0, 0},
      {"two_to_32_squared", 0x100000000, 0x100000000, 0, 1, 0},
      {"digit_carry_chain", 0xFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFF0001, 0xFFFE, 0},
  };
  for (const mult_case& c : cases) {
    SCOPED_TRACE(c.name);
    const octa_product p = oct_mult(c.y, c.z);
    EXPECT_EQ(p.lo, c.low);
    EXPECT_EQ(p.hi, c.high);
  }
}

// The product fits when the high half is just the sign of the low half repeated. 2^62 * 2 has low
// half #8000000000000000, which reads as negative, but high half 0, so it overflows; -2^62 * 2 has
// the same low half with a high half of all ones and fits. The last row is -2^32 * 2^32 = -2^64,
// where low half 0 would need high half 0.
TEST_F(octabyte_arith, signed_multiply_edges) {
  const mult_case cases[] = {
      {"minus_one_squared", neg_one_octa, neg_one_octa, 1, 0, 0},
      {"two_62_times_2", octabyte(1) << 62, 2, 0x8000000000000000, 0, 1},
      {"minus_two_62_times_2", 0xC000000000000000, 2, 0x8000000000000000, neg_one_octa, 0},
      {"minus_two_63_times_minus_1", 0x8000000000000000, neg_one_octa, 0x8000000000000000, 0, 1},
      {"minus_two_63_times_1", 0x8000000000000000, 1, 0x8000000000000000, neg_one_octa, 0},
      {"minus_3_times_5", octabyte(-3), 5, octabyte(-15), neg_one_octa, 0},
      {"high_half_all_ones_low_positive", 0xFFFFFFFF00000000, 0x0000000100000000, 0, neg_one_octa, 1},
  };
  for (const mult_case& c : cases) {
    SCOPED_TRACE(c.name);
    const octa_product p = oct_signed_mult(c.y, c.z);
    EXPECT_EQ(p.lo, c.low);
    EXPECT_EQ(p.hi, c.high);
    EXPECT_EQ(p.overflow, c.overflow != 0);
  }
}

// The dividend is the 128-bit number x * 2^64 + y. Its quotient by z fits in 64 bits exactly when
// x < z.
struct div_case {
  const char* name;
  octabyte x, y, z;
  octabyte quotient, remainder;
};

// The single_digit_8000 row is a division by 2^15 and can be done with shifts: x contributes #7FFF
// * 2^49 = #FFFE000000000000, y >> 15 contributes #0001FFFE00000001, and their sum is the
// quotient. The remainder is the low 15 bits of y, #7FFF.
TEST_F(octabyte_arith, unsigned_divide_edges) {
  const div_case cases[] = {
      // x >= z: the result is x and the remainder y, a zero divisor included.
      {"x_equals_z", 5, 77, 5, 5, 77},
      {"x_above_z", 9, 0xABCDEF, 3, 9, 0xABCDEF},
      {"zero_divisor", 0, 1234, 0, 0, 1234},
      {"zero_divisor_x_nonzero", 0x42, 1234, 0, 0x42, 1234},
      // Top digit #8000, next digit #FFFF: normalisation does nothing and
      // the quotient estimate needs its corrections.
      {"top_digit_8000_next_ffff", 0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x8000FFFF00000000,
       0xFFFE0005FFF0002B, 0x7FC5002AFFFFFFFF},
      {"four_digits_top_8000_next_ffff", 0x8000FFFEFFFFFFFF, 0, 0x8000FFFFFFFFFFFF,
       0xFFFFFFFE0003FFF8, 0x0007FFFE0003FFF8},
      {"single_digit_divisor", 0x3, 0x56789ABCDEF01234, 0x7, 0x7A113AAD446B7050, 0x4},
      {"single_digit_ffff", 0xFFFE, 0xFFFFFFFFFFFFFFFF, 0xFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFE},
      {"single_digit_8000", 0x7FFF, 0xFFFF00000000FFFF, 0x8000, 0xFFFFFFFE00000001, 0x7FFF},
      // Dividend's upper digits equal to the divisor's.
      {"upper_digits_equal_divisor", 0x0000ABCD0000ABCC, 0xABCD0000ABCD0000, 0x0000ABCD0000ABCD,
       0xFFFFFFFFFFFF8288, 0x0000A1190000A118},
      {"plain_64_bit", 0, 100, 7, 14, 2},
      {"divide_by_one", 0, 0xFEDCBA9876543210, 1, 0xFEDCBA9876543210, 0},
  };
  for (const div_case& c : cases) {
    SCOPED_TRACE(c.name);
    const octa_quotient q = oct_div(c.x, c.y, c.z);
    EXPECT_EQ(q.quotient, c.quotient);
    EXPECT_EQ(q.remainder, c.remainder);
  }
}

// The quotient is rounded towards minus infinity and the remainder takes the divisor's sign,
// unlike C++ division, which truncates: -7 / 2 is -4 with remainder 1 here, but -3 with remainder
// -1 in C++. The only overflow is -2^63 / -1, whose quotient 2^63 wraps back to -2^63.
TEST_F(octabyte_arith, signed_divide_floors) {
  struct case_row {
    std::int64_t y, z, quotient, remainder;
    tetra overflow;
  };
  const case_row cases[] = {
      {-7, 2, -4, 1, 0},
      {7, -2, -4, -1, 0},
      {-7, -2, 3, -1, 0},
      {7, 2, 3, 1, 0},
      {-8, 2, -4, 0, 0},
      {8, -2, -4, 0, 0},
      {INT64_MIN, -1, INT64_MIN, 0, 1},
      {INT64_MIN, 1, INT64_MIN, 0, 0},
      {INT64_MIN, 3, -3074457345618258603, 1, 0},
      {INT64_MAX, INT64_MIN, -1, -1, 0},
      {0, -5, 0, 0, 0},
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + " / " + std::to_string(c.z));
    const octa_quotient q = oct_signed_div(octabyte(c.y), octabyte(c.z));
    EXPECT_EQ(std::int64_t(q.quotient), c.quotient);
    EXPECT_EQ(std::int64_t(q.remainder), c.remainder);
    EXPECT_EQ(q.overflow, c.overflow != 0);
  }
}

// The differences work lane by lane and stop at 0 instead of borrowing from the next lane. In the
// first byte row the lanes are 01-02, FF-01, 7F-7F and 80-7F, which give 00, FE, 00 and 01.
TEST_F(octabyte_arith, bit_count_and_differences) {
  EXPECT_EQ(tetra_bit_count(0xFFFFFFFF), 32u);
  EXPECT_EQ(tetra_bit_count(0), 0u);
  EXPECT_EQ(tetra_bit_count(0x80000001), 2u);
  EXPECT_EQ(tetra_byte_diff(0x01FF7F80, 0x02017F7F), 0x00FE0001u);
  EXPECT_EQ(tetra_byte_diff(0xFF00FF00, 0x00FF00FF), 0xFF00FF00u);
  EXPECT_EQ(tetra_wyde_diff(0x00018000, 0x00027FFF), 0x00000001u);
  EXPECT_EQ(tetra_wyde_diff(0xFFFF0000, 0x0001FFFF), 0xFFFE0000u);
  EXPECT_EQ(tetra_wyde_diff(0x12345678, 0x12345678), 0u);
}

// Byte i of z selects the bytes of y that make up byte i of the result, with bit j standing for
// byte j. They are joined by OR when the last argument is 0 and by exclusive OR when it is 1. With
// one bit in each byte of z there is nothing to join, so both forms agree.
TEST_F(octabyte_arith, matrix_multiply_identities) {
  const octabyte identity = 0x8040201008040201;  // byte i has only bit i
  const octabyte reversal = 0x0102040810204080;  // byte i has only bit 7-i
  const octabyte ys[] = {0x0123456789ABCDEF, 0xFF00000000000001, 0x8000000000000000, 1};
  for (octabyte y : ys) {
    EXPECT_EQ(bool_matrix_mult(y, identity, 0), y);
    EXPECT_EQ(bool_matrix_mult(y, identity, 1), y);
    octabyte reversed = 0;
    for (int k = 0; k < 8; k++) reversed |= ((y >> (8 * k)) & 0xFF) << (8 * (7 - k));
    EXPECT_EQ(bool_matrix_mult(y, reversal, 0), reversed) << std::hex << y;
  }
  EXPECT_EQ(bool_matrix_mult(0, 0xFFFFFFFFFFFFFFFF, 0), 0u);
  EXPECT_EQ(bool_matrix_mult(0, 0xFFFFFFFFFFFFFFFF, 1), 0u);
  // All of z's bits: every result byte combines all bytes of y.
  EXPECT_EQ(bool_matrix_mult(0x0102040810204080, neg_one_octa, 0), neg_one_octa);
  EXPECT_EQ(bool_matrix_mult(0x0303000000000000, neg_one_octa, 1), 0u);
  EXPECT_EQ(bool_matrix_mult(0x0103000000000000, neg_one_octa, 1), 0x0202020202020202u);
}

// ---------------------------------------------------------------------------
// Independent references.

octabyte ref_mult(octabyte y, octabyte z, octabyte* high) {
  // Schoolbook on 32-bit digits, accumulated in 64-bit words.
  std::uint64_t yd[2] = {y & 0xFFFFFFFF, y >> 32}, zd[2] = {z & 0xFFFFFFFF, z >> 32};
  // Holds the product as four 32-bit digits, the lowest first, each in a 64-bit word.
  std::uint64_t p[4] = {0, 0, 0, 0};
  for (int j = 0; j < 2; j++) {
    std::uint64_t carry = 0;
    for (int i = 0; i < 2; i++) {
      // This sum cannot overflow. At worst it is (2^32 - 1)^2 + 2 * (2^32 - 1), which is exactly
      // 2^64 - 1.
      std::uint64_t t = yd[i] * zd[j] + p[i + j] + carry;
      p[i + j] = t & 0xFFFFFFFF;
      carry = t >> 32;
    }
    // Plain assignment is enough, because no earlier row has reached this digit: row 0 ends by
    // setting p[2] and row 1 by setting p[3].
    p[j + 2] = carry;
  }
  *high = (p[3] << 32) | p[2];
  return (p[1] << 32) | p[0];
}

// Restoring division, one bit at a time, of x*2^64 + y by z (x < z).
octabyte ref_div(octabyte x, octabyte y, octabyte z, octabyte* remainder) {
  // Starting with x as the remainder stands for having already brought down the upper 64 dividend
  // bits. That is valid only for x < z, as those steps would then yield nothing but zero quotient
  // bits.
  octabyte r = x, q = 0;
  for (int k = 63; k >= 0; k--) {
    // The remainder is below z before the shift, but twice that plus one can need 65 bits. The bit
    // about to fall out is saved, as a set bit means that the true value exceeds any z. The
    // subtraction then wraps to the right answer, since the new remainder is below z again.
    bool carry = r >> 63;
    r = (r << 1) | ((y >> k) & 1);
    q <<= 1;
    if (carry || r >= z) {
      r -= z;
      q |= 1;
    }
  }
  *remainder = r;
  return q;
}

octabyte ref_shift(octabyte y, int s, bool left, bool sign_fill) {
  // After 64 steps the result no longer changes, being 0 or all copies of the sign, so the loop
  // can stop there for larger counts.
  for (int k = 0; k < s && k < 64; k++) {
    if (left) y <<= 1;
    else y = (y >> 1) | (sign_fill ? (y & 0x8000000000000000) : 0);
  }
  return y;
}

tetra ref_bit_count(tetra t) {
  tetra n = 0;
  for (int k = 0; k < 32; k++) n += (t >> k) & 1;
  return n;
}

// Width must divide 32 and be less than it, since the mask shifts a 32-bit one by that amount. A
// lane with a <= b stays 0, and a - b otherwise fits its lane, so lanes cannot disturb each other.
tetra ref_lane_diff(tetra y, tetra z, int width) {
  tetra result = 0, mask = (tetra(1) << width) - 1;
  for (int s = 0; s < 32; s += width) {
    tetra a = (y >> s) & mask, b = (z >> s) & mask;
    if (a > b) result |= (a - b) << s;
  }
  return result;
}

octabyte ref_mor(octabyte y, octabyte z, bool exclusive) {
  octabyte result = 0;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      // Bit 8 * i + j of z decides whether byte j of y goes into byte i of the result.
      int zbit = (z >> (8 * i + j)) & 1;
      if (!zbit) continue;
      for (int b = 0; b < 8; b++) {
        octabyte ybit = (y >> (8 * j + b)) & 1;
        if (exclusive) result ^= ybit << (8 * i + b);
        else result |= ybit << (8 * i + b);
      }
    }
  return result;
}

// Operands that reach the carries and corrections: zero and all-ones
// digits, single bits, small numbers and plain random ones.
struct operand_source {
  std::mt19937_64 rng;
  explicit operand_source(std::uint64_t seed) : rng(seed) {}
  // One of six kinds is chosen with about equal chance. Zero can come up, so a caller that divides
  // must handle it.
  octabyte next() {
    switch (rng() % 6) {
      case 0: return rng();
      case 1: return rng() % 1000;
      case 2: return octabyte(1) << (rng() % 64);
      case 3: {
        octabyte v = 0;
        const wyde digits[] = {0, 0xFFFF, 0x8000, 0x0001, 0x7FFF};
        // Each 16-bit digit takes one of the listed patterns two times out of three and is random
        // otherwise, so boundary digits often stand next to each other or next to ordinary ones.
        for (int k = 0; k < 4; k++) v = (v << 16) | (rng() % 3 ? digits[rng() % 5] : wyde(rng()));
        return v;
      }
      // A random shift varies the length of the number, where plain random values nearly always
      // use the topmost bits.
      case 4: return rng() >> (rng() % 64);
      default: return ~(rng() % 1000);
    }
  }
};

// Base 0 lets the variable hold decimal or #-style hexadecimal written with a 0x prefix. When it
// is unset or empty the seed differs from run to run, which is why the tests print it.
std::uint64_t random_seed() {
  const char* text = std::getenv("RARIZAV_OCTA_SEED");
  if (text && *text) return std::strtoull(text, nullptr, 0);
  return std::random_device{}();
}

// An unset, unreadable, zero or negative count falls back to 20000, so the loops cannot end up
// running no cases.
long random_iterations() {
  const char* text = std::getenv("RARIZAV_OCTA_ITERATIONS");
  long n = text ? std::strtol(text, nullptr, 10) : 0;
  return n > 0 ? n : 20000;
}

class octabyte_random : public octabyte_arith {
 protected:
  // Must stay ahead of source, since members are initialised in the order of declaration and
  // source is built from the seed. GoogleTest makes a new fixture for each test, so each starts
  // its own sequence and one test can be rerun alone with the printed seed.
  std::uint64_t seed = random_seed();
  long iterations = random_iterations();
  operand_source source{seed};
  std::string trace() const {
    return "seed " + std::to_string(seed) + " (rerun with RARIZAV_OCTA_SEED=" +
           std::to_string(seed) + ")";
  }
};

TEST_F(octabyte_random, multiply_against_schoolbook) {
  SCOPED_TRACE(trace());
  for (long n = 0; n < iterations; n++) {
    octabyte y = source.next(), z = source.next();
    octabyte high;
    octabyte low = ref_mult(y, z, &high);
    const octa_product u = oct_mult(y, z);
    ASSERT_EQ(u.lo, low) << std::hex << y << " * " << z;
    ASSERT_EQ(u.hi, high) << std::hex << y << " * " << z;
    // Signed: the unsigned high half, corrected for negative operands.
    octabyte shigh = high - (is_negative(y) ? z : 0) - (is_negative(z) ? y : 0);
    // For y = z = -1 the unsigned high half is 2^64 - 2, and taking off 2^64 - 1 twice leaves 0
    // modulo 2^64. The low half is 1, not negative, so 0 is the expected high half and nothing
    // overflows.
    bool overflow = shigh != (is_negative(low) ? neg_one_octa : 0);
    const octa_product s = oct_signed_mult(y, z);
    ASSERT_EQ(s.lo, low) << std::hex << y << " * " << z;
    ASSERT_EQ(s.hi, shigh) << std::hex << y << " * " << z;
    ASSERT_EQ(s.overflow, overflow) << std::hex << y << " * " << z;
    // And against the host's signed 128-bit product: overflow exactly when
    // the product lies outside the signed 64-bit range.
    __int128 p = (__int128)std::int64_t(y) * std::int64_t(z);
    ASSERT_EQ(s.lo, octabyte(p)) << std::hex << y << " * " << z;
    ASSERT_EQ(s.hi, octabyte((unsigned __int128)p >> 64)) << std::hex << y << " * " << z;
    ASSERT_EQ(s.overflow, p < INT64_MIN || p > INT64_MAX) << std::hex << y << " * " << z;
  }
}

TEST_F(octabyte_random, unsigned_divide_against_long_division) {
  SCOPED_TRACE(trace());
  for (long n = 0; n < iterations; n++) {
    octabyte z = source.next();
    octabyte x = source.next();
    octabyte y = source.next();
    // Reducing x modulo z makes the quotient fit, so the real division gets tested. Every fourth
    // round keeps x as drawn, which lets x >= z come up as well. A zero z skips the reduction and
    // always lands in the branch below, so ref_div is not called with it.
    if (n % 4 != 0 && z != 0) x %= z;  // mostly the x < z case
    if (x >= z) {
      ASSERT_EQ(oct_div(x, y, z).quotient, x);
      ASSERT_EQ(oct_div(x, y, z).remainder, y);
      continue;
    }
    octabyte r;
    octabyte q = ref_div(x, y, z, &r);
    const octa_quotient d = oct_div(x, y, z);
    ASSERT_EQ(d.quotient, q) << std::hex << x << ":" << y << " / " << z;
    ASSERT_EQ(d.remainder, r) << std::hex << x << ":" << y << " / " << z;
  }
}

TEST_F(octabyte_random, signed_divide_against_floor_definition) {
  SCOPED_TRACE(trace());
  for (long n = 0; n < iterations; n++) {
    octabyte y = source.next(), z = source.next();
    // The host's own division below is undefined for a zero divisor.
    if (z == 0) continue;
    // Floor quotient: q*z + r = y, with r zero or of z's sign, |r| < |z|;
    // computed on 128-bit numbers so -2^63 / -1 gives 2^63, which the
    // machine reports as overflow and wraps to -2^63.
    __int128 yy = std::int64_t(y), zz = std::int64_t(z);
    __int128 q = yy / zz, r = yy % zz;
    // C++ truncates towards zero, so a nonzero remainder whose sign differs from the divisor's
    // needs one step down. For -7 / 2 the host gives q = -3 and r = -1, which become q = -4 and r
    // = 1.
    if (r != 0 && ((r < 0) != (zz < 0))) {
      q -= 1;
      r += zz;
    }
    // One bound is enough: no quotient falls below -2^63, and only -2^63 / -1 rises above the
    // signed range.
    bool overflow = q > INT64_MAX;
    const octa_quotient d = oct_signed_div(y, z);
    ASSERT_EQ(d.quotient, octabyte(q)) << std::hex << y << " / " << z;
    ASSERT_EQ(d.remainder, octabyte(r)) << std::hex << y << " / " << z;
    ASSERT_EQ(d.overflow, overflow) << std::hex << y << " / " << z;
  }
}

TEST_F(octabyte_random, shifts_against_bit_loops) {
  SCOPED_TRACE(trace());
  for (long n = 0; n < iterations; n++) {
    octabyte y = source.next();
    // Counts from 0 to 69 take in 64 and a few beyond it.
    int s = int(source.rng() % 70);
    ASSERT_EQ(oct_shift_left(y, s), ref_shift(y, s, true, false)) << std::hex << y << " " << s;
    ASSERT_EQ(oct_shift_right(y, s, 1), ref_shift(y, s, false, false)) << std::hex << y << " " << s;
    ASSERT_EQ(oct_shift_right(y, s, 0), ref_shift(y, s, false, true)) << std::hex << y << " " << s;
  }
}

TEST_F(octabyte_random, bit_byte_wyde_and_matrix_against_bit_loops) {
  SCOPED_TRACE(trace());
  for (long n = 0; n < iterations; n++) {
    octabyte y = source.next(), z = source.next();
    // The two tetras come from different operands and opposite halves, so a and b are drawn
    // independently of each other.
    tetra a = tetra(y), b = tetra(z >> 32);
    ASSERT_EQ(tetra_bit_count(a), ref_bit_count(a)) << std::hex << a;
    ASSERT_EQ(tetra_byte_diff(a, b), ref_lane_diff(a, b, 8)) << std::hex << a << " " << b;
    ASSERT_EQ(tetra_wyde_diff(a, b), ref_lane_diff(a, b, 16)) << std::hex << a << " " << b;
    ASSERT_EQ(bool_matrix_mult(y, z, 0), ref_mor(y, z, false)) << std::hex << y << " " << z;
    ASSERT_EQ(bool_matrix_mult(y, z, 1), ref_mor(y, z, true)) << std::hex << y << " " << z;
  }
}

}  // namespace
