// Unpacking, packing with rounding, and the short-float load and store.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "arith/float.h"
#include "float_oracle.h"

namespace {

constexpr octabyte two_54 = octabyte(1) << 54;

class float_pack_test : public ::testing::Test {
 protected:
};

// For a normal number e is one less than the exponent field: 1.0 has field 1023 and e = 1022. A
// zero has no leading bit to place, so its rows expect f = 0 with e = -1000.
struct unpack_case {
  octabyte x;
  float_kind kind;
  char sign;
  int e;
  octabyte f;
};

// Subnormals come out normalised, with the leading bit at 2^54 and e lowered to match. The
// smallest is 2^-1074 = 2^54 * 2^(-52 - 1076), hence e = -52. Infinities and NaNs have field 2047
// and so e = 2046.
TEST_F(float_pack_test, unpack_gives_kind_sign_exponent_and_fraction) {
  const unpack_case cases[] = {
      {0x0000000000000001, kind_number, '+', -52, two_54},           // smallest subnormal
      {0x000FFFFFFFFFFFFF, kind_number, '+', -1, (octabyte(1) << 55) - 8},
      {0x8000000000000000, kind_zero, '-', -1000, 0},
      {0x0000000000000000, kind_zero, '+', -1000, 0},
      {0x3FF0000000000000, kind_number, '+', 1022, two_54},          // 1.0
      {0xC008000000000000, kind_number, '-', 1023, two_54 | two_54 >> 1},  // -3.0
      {0x0010000000000000, kind_number, '+', 0, two_54},             // smallest normal
      {0x7FEFFFFFFFFFFFFF, kind_number, '+', 2045, (octabyte(1) << 55) - 4},
      {0x7FF0000000000000, kind_infinity, '+', 2046, two_54},
      {0xFFF0000000000000, kind_infinity, '-', 2046, two_54},
      {0x7FF8000000000000, kind_nan, '+', 2046, two_54 | octabyte(1) << 53},
      {0xFFF0000000000001, kind_nan, '-', 2046, two_54 | 4},
  };
  for (const auto& c : cases) {
    const unpacked_float u = float_unpack(c.x);
    EXPECT_EQ(u.kind, c.kind) << std::hex << c.x;
    EXPECT_EQ(u.negative, c.sign == '-') << std::hex << c.x;
    EXPECT_EQ(u.e, c.e) << std::hex << c.x;
    EXPECT_EQ(u.f, c.f) << std::hex << c.x;
  }
}

// The unpacked form keeps the value: f * 2^(e - 1076) for every binade.
TEST_F(float_pack_test, unpacked_value_matches_host_for_every_binade) {
  bit_source bits(11);
  // Field 2047 is left out because infinities and NaNs have no value to compare. Field 0 brings
  // subnormals, or a zero when the random fraction is 0, and a zero is checked by kind alone.
  for (int E = 0; E < 2047; E++) {
    for (int i = 0; i < 4; i++) {
      octabyte x = bits.with_exponent(E);
      const auto [f, e, negative, k] = float_unpack(x);
      if (is_zero_bits(x)) {
        EXPECT_EQ(k, kind_zero);
        continue;
      }
      ASSERT_EQ(k, kind_number);
      EXPECT_GE(f, two_54);
      EXPECT_LT(f, two_54 << 1);
      // The 52 fraction bits sit two places up, which leaves two clear bits below them for
      // rounding. With f below 2^55 this also means that f >> 2 loses nothing and has at most 53
      // bits, so its conversion to double is exact.
      EXPECT_EQ(f & 3, 0u);
      // value = f * 2^(e - 1076), compared through the host's exact ldexp.
      double value = std::ldexp(double(f >> 2), e - 1074);
      EXPECT_EQ(std::bit_cast<octabyte>(value), magnitude_of(x)) << std::hex << x;
      EXPECT_EQ(negative, is_negative(x));
    }
  }
}

// The short bias is 127 and the long one 1023, so a short exponent is moved up by 896. A short
// infinity has field 255 and gives 255 - 1 + 896 = 1150, while 1.0 gives the same 1022 as a long
// 1.0.
TEST_F(float_pack_test, short_unpack_uses_long_scale) {
  struct short_case {
    tetra x;
    float_kind kind;
    char sign;
    int e;
    octabyte f;
  } cases[] = {
      {0x3F800000, kind_number, '+', 1022, two_54},     // 1.0
      {0x00000001, kind_number, '+', 896 - 23, two_54},  // smallest short subnormal
      {0x00400000, kind_number, '+', 896 - 1, two_54},   // 2^-127
      {0x80000000, kind_zero, '-', -1000, 0},
      {0x7F800000, kind_infinity, '+', 1150, two_54},
      {0xFFC00000, kind_nan, '-', 1150, two_54 | octabyte(1) << 53},
  };
  for (const auto& c : cases) {
    const unpacked_float u = short_float_unpack(c.x);
    EXPECT_EQ(u.kind, c.kind) << std::hex << c.x;
    EXPECT_EQ(u.negative, c.sign == '-');
    EXPECT_EQ(u.e, c.e) << std::hex << c.x;
    EXPECT_EQ(u.f, c.f) << std::hex << c.x;
  }
}

// Serves both the long and the short packing table. The result is an octabyte for both, so the
// short test narrows it to a tetra before comparing.
struct pack_case {
  octabyte f;
  int e;
  char s;
  int mode;
  octabyte result;
  tetra flags;
};

TEST_F(float_pack_test, pack_rounds_and_flags) {
  // The largest fraction, all ones including the two rounding bits. One unit in the last place of
  // a long float is 4 in f, so low bits of 2 are exactly half a unit: two_54 | 6 is one and a half
  // units above 1.0 and goes to the even 2.
  const octabyte top = (octabyte(1) << 55) - 1;
  const pack_case cases[] = {
      // 2 - tiny rounds up to 2.0 in mode 4, carrying into the exponent.
      {top, 1022, '+', round_near, 0x4000000000000000, X_BIT},
      {top, 1022, '+', round_off, 0x3FFFFFFFFFFFFFFF, X_BIT},
      {top, 1022, '-', round_down, 0xC000000000000000, X_BIT},
      {top, 1022, '-', round_up, 0xBFFFFFFFFFFFFFFF, X_BIT},
      // Ties go to the even neighbour.
      {two_54 | 2, 1022, '+', round_near, 0x3FF0000000000000, X_BIT},
      {two_54 | 6, 1022, '+', round_near, 0x3FF0000000000002, X_BIT},
      {two_54 | 3, 1022, '+', round_near, 0x3FF0000000000001, X_BIT},
      {two_54 | 1, 1022, '+', round_near, 0x3FF0000000000000, X_BIT},
      {two_54 | 1, 1022, '+', round_up, 0x3FF0000000000001, X_BIT},
      {two_54 | 1, 1022, '+', round_down, 0x3FF0000000000000, X_BIT},
      {two_54, 1022, '+', round_up, 0x3FF0000000000000, 0},
      // A mode out of range truncates.
      {two_54 | 3, 1022, '+', 7, 0x3FF0000000000000, X_BIT},
      // Overflow gives an infinity in every mode.
      {two_54, 2046, '+', round_off, plus_infinity, O_BIT | X_BIT},
      {two_54, 2046, '+', round_down, plus_infinity, O_BIT | X_BIT},
      {two_54, 2046, '-', round_up, minus_infinity, O_BIT | X_BIT},
      {two_54, 3000, '-', round_near, minus_infinity, O_BIT | X_BIT},
      {top, 2045, '+', round_near, plus_infinity, O_BIT | X_BIT},   // by rounding
      {top, 2045, '+', round_off, 0x7FEFFFFFFFFFFFFF, X_BIT},
      // Below the subnormal range only a sticky bit is left.
      {two_54, -55, '+', round_near, 0, X_BIT | U_BIT},
      {two_54, -55, '+', round_off, 0, X_BIT | U_BIT},
      {two_54, -55, '+', round_down, 0, X_BIT | U_BIT},
      {two_54, -55, '+', round_up, 1, X_BIT | U_BIT},
      {two_54, -55, '-', round_down, 0x8000000000000001, X_BIT | U_BIT},
      {two_54, -2000, '-', round_near, 0x8000000000000000, X_BIT | U_BIT},
      // Half of the smallest subnormal: a tie, to the even neighbour 0.
      {two_54, -53, '+', round_near, 0, X_BIT | U_BIT},
      {two_54 | 4, -53, '+', round_near, 1, X_BIT | U_BIT},
      // Exact subnormals raise underflow without inexact.
      {two_54, -52, '+', round_near, 1, U_BIT},
      {two_54, -1, '-', round_near, 0x8008000000000000, U_BIT},
      // The largest subnormal rounding up becomes the smallest normal.
      {top, -1, '+', round_near, 0x0010000000000000, X_BIT},
      {two_54, 0, '+', round_near, 0x0010000000000000, 0},
  };
  // Flags are compared for equality, so a surplus flag fails as much as a lacking one. Underflow
  // goes by the packed result: top at e = -1 rounds up to a normal number and expects inexact
  // alone.
  for (const auto& c : cases) {
    const float_result r = float_pack(c.f, c.e, c.s == '-', rounding(c.mode));
    EXPECT_EQ(r.value, c.result)
        << std::hex << c.f << " e=" << std::dec << c.e << " " << c.s << " mode " << c.mode;
    EXPECT_EQ(r.exceptions, c.flags)
        << std::hex << c.f << " e=" << std::dec << c.e << " " << c.s << " mode " << c.mode;
  }
}

TEST_F(float_pack_test, short_pack_rounds_and_flags) {
  // 1 + 2^-24 is a tie between 1 and 1 + 2^-23.
  const octabyte one_plus_half_ulp = two_54 | octabyte(1) << 30;
  // A short float keeps 23 fraction bits, so its last one is bit 54 - 23 = 31 of f and bit 30 is
  // the half. The bits below 30 can only break a tie or make the result inexact: adding 1 to
  // one_plus_half_ulp turns the tie into a round up.
  const pack_case cases[] = {
      {two_54, 1022, '+', round_near, 0x3F800000, 0},
      {one_plus_half_ulp, 1022, '+', round_near, 0x3F800000, X_BIT},
      {one_plus_half_ulp | 1, 1022, '+', round_near, 0x3F800001, X_BIT},
      {one_plus_half_ulp, 1022, '+', round_up, 0x3F800001, X_BIT},
      {one_plus_half_ulp, 1022, '-', round_up, 0xBF800000, X_BIT},
      // Low bits beyond the short fraction count as sticky.
      {two_54 | 1, 1022, '+', round_up, 0x3F800001, X_BIT},
      {two_54, 1150, '+', round_off, 0x7F800000, O_BIT | X_BIT},
      {two_54, 1150, '-', round_near, 0xFF800000, O_BIT | X_BIT},
      {(octabyte(1) << 55) - 1, 1149, '+', round_near, 0x7F800000, O_BIT | X_BIT},
      {two_54, 895, '+', round_near, 0x00400000, U_BIT},           // 2^-127
      {two_54, 870, '+', round_near, 0, U_BIT | X_BIT},
      {two_54, 870, '+', round_up, 1, U_BIT | X_BIT},
      {two_54, 873, '-', round_near, 0x80000001, U_BIT},           // -2^-149
  };
  for (const auto& c : cases) {
    const short_float_result r = short_float_pack(c.f, c.e, c.s == '-', rounding(c.mode));
    EXPECT_EQ(r.value, tetra(c.result))
        << std::hex << c.f << " e=" << std::dec << c.e << " mode " << c.mode;
    EXPECT_EQ(r.exceptions, c.flags) << std::hex << c.f << " e=" << std::dec << c.e;
  }
}

// A NaN keeps the top 23 of its fraction bits and gains the quiet bit. In #FFF4000020000000 bit 50
// moves to bit 21 and bit 29 to bit 0, which with the quiet bit and sign gives #FFE00001. Without
// the quiet bit #7FF0000000000001 would lose its whole payload and turn into an infinity.
TEST_F(float_pack_test, store_short_float_cases) {
  struct store_case {
    octabyte x;
    int mode;
    tetra result;
    tetra flags;
  } cases[] = {
      {0x3FF0000000000000, round_near, 0x3F800000, 0},
      {0x8000000000000000, round_near, 0x80000000, 0},
      {0xFFF0000000000000, round_off, 0xFF800000, 0},
      {0x7FF0000000000001, round_near, 0x7FC00000, I_BIT},   // signalling NaN
      {0x7FF8000000000000, round_near, 0x7FC00000, 0},
      {0xFFF4000020000000, round_near, 0xFFE00001, I_BIT},   // payload kept, low bits dropped
      {0x7FF80000000FFFFF, round_near, 0x7FC00000, 0},
      {0x3800000000000000, round_near, 0x00400000, U_BIT},   // 2^-127, exact
      {0x3800000000000001, round_near, 0x00400000, U_BIT | X_BIT},  // 2^-127 + 2^-179
      {0x3800000000000000 | octabyte(1) << 19, round_near, 0x00400000, U_BIT | X_BIT},  // + 2^-160
      {0x47F0000000000000, round_near, 0x7F800000, O_BIT | X_BIT},  // 2^128
      {0x47F0000000000000, round_off, 0x7F800000, O_BIT | X_BIT},
      {0xC7F0000000000000, round_up, 0xFF800000, O_BIT | X_BIT},
      {0x0000000000000001, round_up, 0x00000001, U_BIT | X_BIT},    // long subnormal
      {0x8000000000000001, round_near, 0x80000000, U_BIT | X_BIT},
  };
  for (const auto& c : cases) {
    const short_float_result r = store_short_float(c.x, rounding(c.mode));
    EXPECT_EQ(r.value, c.result) << std::hex << c.x;
    EXPECT_EQ(r.exceptions, c.flags) << std::hex << c.x;
  }
}

// Widening needs neither a rounding mode nor flags, since a long float holds each short value
// exactly. The fraction moves up 29 places, so payload 1 becomes #20000000. A short subnormal
// becomes a normal long float: 2^-149 has field 1023 - 149 = 874, which is #36A.
TEST_F(float_pack_test, load_short_float_cases) {
  struct load_case {
    tetra t;
    octabyte result;
  } cases[] = {
      {0x7F800001, 0x7FF0000020000000},  // signalling stays signalling
      {0xFFC00000, 0xFFF8000000000000},
      {0x00000001, 0x36A0000000000000},  // 2^-149
      {0x80000000, 0x8000000000000000},
      {0xFF800000, 0xFFF0000000000000},
      {0x3F800000, 0x3FF0000000000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load_short_float(c.t), c.result) << std::hex << c.t;
  }
}

// Every non-NaN short float widens exactly (the host's conversion is the
// oracle) and narrows back to itself without a flag, in every mode; every
// NaN widens with its payload and comes back quiet.
TEST_F(float_pack_test, short_float_round_trips) {
  bit_source bits(5);
  const int n = float_iterations(200000);
  for (int i = 0; i < n; i++) {
    tetra t = tetra(bits.next());
    // The first 512 rounds step through each pairing of sign and exponent field, since i fills the
    // top nine bits. One time in four the fraction is 0, which brings in zeros, infinities and
    // exact powers of two that random patterns would rarely hit.
    if (i < 512) t = (tetra(i) << 23) | tetra(bits.below(4) ? bits.next() & 0x7FFFFF : 0);
    int mode = int(bits.below(4)) + 1;
    octabyte wide = load_short_float(t);
    bool nan = (t & 0x7FFFFFFF) > short_infinity;
    // The host is not asked about NaNs: an IEEE 754 conversion quiets a signalling NaN, while this
    // load leaves it signalling.
    if (!nan) {
      ASSERT_EQ(wide, host_from_short(t)) << std::hex << t;
    }
    const short_float_result back = store_short_float(wide, rounding(mode));
    if (nan) {
      // The load keeps the signalling state, so it is the store that sets the quiet bit and raises
      // invalid, and only when that bit was clear in t.
      ASSERT_EQ(back.value, t | 0x00400000) << std::hex << t;
      ASSERT_EQ(back.exceptions, (t & 0x00400000) ? 0u : tetra(I_BIT)) << std::hex << t;
    } else {
      ASSERT_EQ(back.value, t) << std::hex << t;
      // A subnormal comes back exactly yet still raises underflow, without inexact. Zeros also
      // have a zero exponent field, so the fraction test is needed to keep them free of flags.
      bool subnormal = (t & 0x7F800000) == 0 && (t & 0x7FFFFF) != 0;
      ASSERT_EQ(back.exceptions, subnormal ? tetra(U_BIT) : 0u) << std::hex << t;
    }
  }
}

// The store against the host's narrowing in all four modes, on random
// doubles around the short range; overflow and underflow follow the
// machine's rules, NaNs its own table (checked above).
TEST_F(float_pack_test, store_short_float_matches_host) {
  bit_source bits(6);
  const int n = float_iterations(100000);
  for (int i = 0; i < n; i++) {
    // Fields run from 853 to 1192, that is from 2^-170 to 2^169. Short floats reach from 2^-149 to
    // just under 2^128, so both ends are crossed and results vanish, go subnormal or overflow
    // often.
    octabyte x = bits.below(8) == 0 ? bits.any_float()
                                    : bits.with_exponent(int(bits.below(340)) + 1023 - 170);
    if (is_nan_bits(x)) continue;
    int mode = int(bits.below(4)) + 1;
    // The host's outcome needs adjusting because IEEE 754 may give the largest finite number on
    // overflow in a directed mode, and by default does not flag an exact subnormal.
    float_outcome want = machine_short_rules(host_to_short(x, mode));
    const short_float_result r = store_short_float(x, rounding(mode));
    float_outcome got{r.value, r.exceptions};
    ASSERT_EQ(got, want) << std::hex << x << " mode " << mode << ": got " << describe(got)
                         << ", want " << describe(want);
  }
}

}  // namespace
