// Multiplication, division, addition, subtraction, square root and
// remainder: the machine's tables, then differential runs against the
// host's IEEE 754 arithmetic in all four rounding modes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "arith/float.h"
#include "arith/float_operands.h"
#include "core/machine.h"
#include "core/simulator_core.h"
#include "core/cycle.h"
#include "float_oracle.h"

namespace {

// Operands and expected results are kept as bit patterns, because comparing doubles would treat +0
// and -0 as equal and a NaN as unequal to itself, while these tests must pin down the sign of zero
// and the bits of a NaN.
constexpr octabyte one = 0x3FF0000000000000, two = 0x4000000000000000;
constexpr octabyte minus_one = 0xBFF0000000000000;
constexpr octabyte plus_zero = 0, minus_zero = 0x8000000000000000;
// An invalid operation gives a NaN whose sign the tables also check. In products and quotients it
// is the exclusive-or of the operand signs, in sums it is the sign of z, and in remainders the
// sign of y: inf + -inf gives this value, while -inf + inf gives default_nan.
constexpr octabyte minus_nan = 0xFFF8000000000000;
constexpr tetra none = 0;
constexpr int all_modes[] = {round_off, round_up, round_down, round_near};

octabyte bits_of(double d) { return std::bit_cast<octabyte>(d); }

// Repacks the library's result as the type the oracle produces, so that == compares value and
// flags together and describe can print either side.
float_outcome outcome(float_result r) { return {r.value, r.exceptions}; }

// FSUB is the instruction's own rule on top of float_add, so subtraction
// goes through the instruction.
float_outcome machine_sub(octabyte y, octabyte z, int mode) {
  // A fresh core for each call keeps exceptions and the rounding mode of one subtraction from
  // reaching the next.
  simulator_core s;
  cycle_state& cycle = s.cycle;
  // The instruction takes no rounding argument here, so the mode has to be in the machine state
  // before perform_operation runs.
  s.machine.rounding_mode = rounding(mode);
  cycle.op = 0x06;
  cycle.y = y;
  cycle.z = z;
  EXPECT_EQ(cycle_steps::perform_operation(s), performed);
  return {cycle.x, cycle.instruction_exceptions};
}

// Single entry point for the tables and the differential runs. The remainder takes no rounding
// mode, so its result is the same in every mode. Its bound of 2500 is above 2097, the distance in
// binary exponents between the largest finite double and the smallest subnormal.
float_outcome machine_op(binary_op op, octabyte y, octabyte z, int mode) {
  const rounding r = rounding(mode);
  switch (op) {
    case binary_op::add: return outcome(float_add(y, z, r));
    case binary_op::sub: return machine_sub(y, z, mode);
    case binary_op::mul: return outcome(float_mult(y, z, r));
    case binary_op::div: return outcome(float_div(y, z, r));
    case binary_op::rem: return outcome(float_rem_step(y, z, 2500));
  }
  return {};
}

const char* op_name(binary_op op) {
  switch (op) {
    case binary_op::add: return "add";
    case binary_op::sub: return "sub";
    case binary_op::mul: return "mul";
    case binary_op::div: return "div";
    case binary_op::rem: return "rem";
  }
  return "?";
}

// Holds no state: each test builds its own operands and random source, so the tests can run in any
// order or alone.
class float_arith_test : public ::testing::Test {
 protected:
};

// One row of the table. The flags must match exactly, so a row with none also fails when an
// unexpected exception is raised.
struct binary_case {
  binary_op op;
  octabyte y, z;
  int mode;
  octabyte result;
  tetra flags;
};

TEST_F(float_arith_test, tables_of_special_operands) {
  const octabyte snan = 0x7FF0000000000005, snan_quiet = 0x7FF8000000000005;
  // Different payloads and signs show which NaN survives. When both operands are NaNs the result
  // is z, even if y is the signalling one, which then still raises I_BIT. A signalling NaN is
  // returned with bit 51 set, so payload 5 stays 5.
  const octabyte qnan_a = 0x7FF8000000000AAA, qnan_b = 0xFFF8000000000BBB;
  const binary_case cases[] = {
      {binary_op::mul, plus_zero, minus_infinity, round_near, minus_nan, I_BIT},
      {binary_op::mul, minus_infinity, minus_zero, round_near, default_nan, I_BIT},
      {binary_op::mul, bits_of(-2.0), bits_of(-3.0), round_near, bits_of(6.0), none},
      {binary_op::mul, minus_zero, bits_of(5.0), round_near, minus_zero, none},
      {binary_op::mul, minus_infinity, bits_of(-5.0), round_near, plus_infinity, none},
      {binary_op::mul, snan, one, round_near, snan_quiet, I_BIT},
      {binary_op::mul, one, snan, round_near, snan_quiet, I_BIT},
      {binary_op::div, one, plus_zero, round_near, plus_infinity, Z_BIT},
      {binary_op::div, one, minus_zero, round_near, minus_infinity, Z_BIT},
      {binary_op::div, plus_infinity, plus_zero, round_near, plus_infinity, none},
      {binary_op::div, plus_zero, plus_zero, round_near, default_nan, I_BIT},
      {binary_op::div, plus_infinity, minus_infinity, round_near, minus_nan, I_BIT},
      {binary_op::div, minus_one, plus_infinity, round_near, minus_zero, none},
      {binary_op::div, plus_zero, minus_infinity, round_near, minus_zero, none},
      {binary_op::add, one, minus_one, round_near, plus_zero, none},
      {binary_op::add, one, minus_one, round_down, minus_zero, none},
      {binary_op::add, one, minus_one, round_up, plus_zero, none},
      {binary_op::add, minus_zero, minus_zero, round_near, minus_zero, none},
      {binary_op::add, plus_zero, minus_zero, round_near, plus_zero, none},
      {binary_op::add, plus_zero, minus_zero, round_down, minus_zero, none},
      {binary_op::add, plus_infinity, minus_infinity, round_near, minus_nan, I_BIT},
      {binary_op::add, minus_infinity, plus_infinity, round_near, default_nan, I_BIT},
      {binary_op::add, minus_infinity, minus_infinity, round_near, minus_infinity, none},
      {binary_op::add, plus_zero, minus_infinity, round_near, minus_infinity, none},
      {binary_op::add, plus_infinity, bits_of(-7.0), round_near, plus_infinity, none},
      {binary_op::add, qnan_a, qnan_b, round_near, qnan_b, none},
      {binary_op::add, snan, qnan_b, round_near, qnan_b, I_BIT},
      {binary_op::add, qnan_a, snan, round_near, snan_quiet, I_BIT},
      {binary_op::add, plus_infinity, qnan_a, round_near, qnan_a, none},
      {binary_op::add, one, 0x0000000000000001, round_near, one, X_BIT},
      // A subnormal operand against a zero is repacked: the same octabyte,
      // with the underflow that an exact subnormal result raises.
      {binary_op::add, 0x8000000000000003, plus_zero, round_near, 0x8000000000000003, U_BIT},
      {binary_op::add, plus_zero, 0x000FFFFFFFFFFFFF, round_up, 0x000FFFFFFFFFFFFF, U_BIT},
      // FSUB flips a number's sign but passes a NaN z unchanged.
      {binary_op::sub, one, qnan_b, round_near, qnan_b, none},
      {binary_op::sub, one, 0xFFF0000000000001, round_near, 0xFFF8000000000001, I_BIT},
      {binary_op::sub, one, plus_zero, round_near, one, none},        // y + -0
      {binary_op::sub, minus_zero, plus_zero, round_near, minus_zero, none},
      {binary_op::sub, plus_zero, plus_zero, round_down, minus_zero, none},
      {binary_op::sub, plus_infinity, plus_infinity, round_near, minus_nan, I_BIT},
      {binary_op::sub, one, one, round_down, minus_zero, none},
      // Remainders: the nearest multiple, ties to the even one.
      {binary_op::rem, bits_of(5.0), two, round_near, one, none},
      {binary_op::rem, bits_of(7.0), two, round_near, minus_one, none},
      {binary_op::rem, bits_of(3.0), two, round_near, minus_one, none},
      {binary_op::rem, bits_of(4.0), two, round_near, plus_zero, none},
      {binary_op::rem, bits_of(-4.0), two, round_near, minus_zero, none},
      {binary_op::rem, bits_of(0.75), one, round_near, bits_of(-0.25), none},
      {binary_op::rem, bits_of(-7.0), bits_of(-2.0), round_near, one, none},
      {binary_op::rem, one, plus_infinity, round_near, one, none},
      {binary_op::rem, minus_zero, bits_of(3.0), round_near, minus_zero, none},
      {binary_op::rem, plus_infinity, one, round_near, default_nan, I_BIT},
      {binary_op::rem, minus_infinity, one, round_near, minus_nan, I_BIT},
      {binary_op::rem, minus_one, plus_zero, round_near, minus_nan, I_BIT},
      {binary_op::rem, plus_zero, plus_zero, round_near, default_nan, I_BIT},
      {binary_op::rem, snan, plus_zero, round_near, snan_quiet, I_BIT},
      {binary_op::rem, 0x0000000000000003, 0x0000000000000002, round_near, 0x8000000000000001, U_BIT},
  };
  for (const auto& c : cases) {
    const float_outcome got = machine_op(c.op, c.y, c.z, c.mode);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The operands are
    // printed in hex because the decimal form would hide NaN payloads.
    EXPECT_EQ(got.value, c.result) << op_name(c.op) << std::hex << " #" << c.y << " #" << c.z
                                   << " mode " << c.mode;
    EXPECT_EQ(got.flags, c.flags) << op_name(c.op) << std::hex << " #" << c.y << " #" << c.z
                                  << " mode " << c.mode;
  }
}

TEST_F(float_arith_test, sums_with_exact_and_sticky_results) {
  // 1 + 0.125 fits in 53 bits, so no mode may round it or raise a flag. 2^-60 is far below 2^-53,
  // half the spacing of doubles just above 1, so it can affect the sum through rounding alone.
  const octabyte eighth = bits_of(0.125), tiny = bits_of(std::ldexp(1.0, -60));
  for (int mode : all_modes) {
    const float_result exact = float_add(one, eighth, rounding(mode));
    EXPECT_EQ(exact.value, bits_of(1.125)) << mode;
    EXPECT_EQ(exact.exceptions, none) << mode;
    const float_result sum = float_add(one, tiny, rounding(mode));
    // For positive finite doubles, adding 1 to the bit pattern gives the next larger double, so
    // one + 1 is 1 + 2^-52.
    EXPECT_EQ(sum.value, mode == round_up ? one + 1 : one) << mode;
    EXPECT_EQ(sum.exceptions, tetra(X_BIT)) << mode;
  }
}

// The larger operand is a power of two and the exponents differ by 54:
// the smaller operand is only a sticky bit, which makes round-to-nearest
// keep 0.5 where IEEE 754 would give the float below it.
TEST_F(float_arith_test, smaller_operand_far_below_is_only_sticky) {
  const octabyte half = bits_of(0.5);
  // Doubles just below 0.5 are 2^-54 apart, so half - 1 stands for 0.5 - 2^-54. The exact sum, 0.5
  // - 0.99 * 2^-54, lies within 0.01 of a step of that value, which is why correct rounding to
  // nearest would choose it.
  const octabyte small = bits_of(-0.99 * std::ldexp(1.0, -54));
  const struct {
    int mode;
    octabyte result;
  } cases[] = {
      {round_near, half},
      {round_off, half - 1},
      {round_down, half - 1},
      {round_up, half},
  };
  for (const auto& c : cases) {
    const rounding r = rounding(c.mode);
    EXPECT_EQ(float_add(half, small, r).value, c.result) << c.mode;
    // The operands are also given in reverse, since the result must not depend on which of them is
    // the larger.
    EXPECT_EQ(float_add(small, half, r).value, c.result) << c.mode;
    EXPECT_EQ(float_add(small, half, r).exceptions, tetra(X_BIT));
  }
  // What IEEE 754 does there, so this test shows a real difference.
  EXPECT_EQ(host_add(half, small, round_near).value, half - 1);
}

TEST_F(float_arith_test, square_root_cases) {
  const struct {
    octabyte z;
    int mode;
    octabyte result;
    tetra flags;
  } cases[] = {
      {bits_of(4.0), round_near, two, none},
      {two, round_near, 0x3FF6A09E667F3BCD, X_BIT},
      {two, round_up, 0x3FF6A09E667F3BCD, X_BIT},
      {two, round_off, 0x3FF6A09E667F3BCC, X_BIT},
      {minus_zero, round_near, minus_zero, none},
      {plus_zero, round_near, plus_zero, none},
      {plus_infinity, round_near, plus_infinity, none},
      {bits_of(-4.0), round_near, minus_nan, I_BIT},
      {minus_infinity, round_near, minus_nan, I_BIT},
      {0xFFF8000000000001, round_near, minus_nan, I_BIT},   // a NaN with its sign set
      {0x7FF0000000000001, round_near, 0x7FF8000000000001, I_BIT},
      {0x7FF8000000000001, round_near, 0x7FF8000000000001, none},
      {0x0000000000000001, round_near, 0x1E60000000000000, none},  // 2^-537
      {0x0000000000000002, round_near, 0x1E66A09E667F3BCD, X_BIT},
  };
  for (const auto& c : cases) {
    const float_result root = float_sqrt(c.z, rounding(c.mode));
    EXPECT_EQ(root.value, c.result) << std::hex << c.z << " mode " << c.mode;
    EXPECT_EQ(root.exceptions, c.flags) << std::hex << c.z;
  }
}

TEST_F(float_arith_test, remainder_step_bound_leaves_a_partial_remainder) {
  // The exponents of 2^100 and 3 are 99 apart, so ten steps cannot finish the reduction, while the
  // bound of 2500 used below can.
  const octabyte y = bits_of(std::ldexp(1.0, 100)), z = bits_of(3.0);
  const float_result partial = float_rem_step(y, z, 10);
  EXPECT_EQ(partial.exceptions, remainder_incomplete_bit);
  // The partial remainder is y less a multiple of z.
  EXPECT_EQ(host_remainder(partial.value, z), host_remainder(y, z));
  // Without this check, a step that returned y untouched with the incomplete bit set would pass,
  // because y has the same remainder as itself.
  EXPECT_LT(std::bit_cast<double>(partial.value), std::bit_cast<double>(y));
  const float_result full = float_rem_step(y, z, 2500);
  EXPECT_EQ(full.value, host_remainder(y, z));
  EXPECT_EQ(full.exceptions, none);
}

// One differential run: the machine against the host with the machine's
// rules applied on top.
struct differential {
  // Caps the reports at ten for the whole run, across generators and modes. After that the checks
  // return at once, so a broken routine doesn't flood the log.
  int failures = 0;
  // Computes the host's IEEE 754 outcome, lets machine_binary turn it into what the machine must
  // give, and compares that with machine_op. A deliberate difference from IEEE 754 therefore
  // belongs in machine_binary, not here.
  void binary(binary_op op, octabyte y, octabyte z, int mode) {
    if (failures >= 10) return;
    float_outcome ieee;
    switch (op) {
      case binary_op::add: ieee = host_add(y, z, mode); break;
      case binary_op::sub: ieee = host_sub(y, z, mode); break;
      case binary_op::mul: ieee = host_mul(y, z, mode); break;
      case binary_op::div: ieee = host_div(y, z, mode); break;
      // The host supplies just a value for remainders, so the flags start at zero and any expected
      // exception has to come from machine_binary.
      case binary_op::rem: ieee = {host_remainder(y, z), 0}; break;
    }
    float_outcome want = machine_binary(op, y, z, mode, ieee);
    float_outcome got = machine_op(op, y, z, mode);
    if (got == want) return;
    failures++;
    ADD_FAILURE() << op_name(op) << std::hex << " #" << y << " #" << z << std::dec << " mode "
                  << mode << ": got " << describe(got) << ", want " << describe(want);
  }
  // The same comparison for the one-operand case, with machine_sqrt applying the machine's rules.
  void sqrt(octabyte z, int mode) {
    if (failures >= 10) return;
    float_outcome want = machine_sqrt(z, host_sqrt(z, mode));
    float_outcome got = outcome(float_sqrt(z, rounding(mode)));
    if (got == want) return;
    failures++;
    ADD_FAILURE() << "sqrt #" << std::hex << z << std::dec << " mode " << mode << ": got "
                  << describe(got) << ", want " << describe(want);
  }
};

using pair_maker = std::function<std::pair<octabyte, octabyte>(bit_source&)>;

// Operand generators for the hard places.
struct generator {
  const char* name;
  // Takes the source by reference so that each call advances the stream; a copy would yield the
  // same pair every time.
  pair_maker make;
};

// Both ends are included: 50 and 57 ask for one of 8 values. hi must not be less than lo, or the
// count becomes zero or wraps to a huge number. Callers also use it for exponent differences and
// for negative powers of two, not just exponent fields.
int random_exponent(bit_source& b, int lo, int hi) { return lo + int(b.below(std::uint64_t(hi - lo + 1))); }

// An odd integer of the given bit length.
octabyte odd_integer(bit_source& b, int length) {
  // Sets the top bit to fix the length and the low bit to make it odd, with random bits between.
  // Length 27 gives a value from 2^26 + 1 to 2^27 - 1. The length must be from 1 to 64 for the
  // shifts to be defined.
  return (octabyte(1) << (length - 1)) | (b.next() & ((octabyte(1) << (length - 1)) - 1)) | 1;
}

// The conversion to double is exact up to 53 bits, and callers stay within that. ldexp can still
// round when the scaled value falls into the subnormal range.
octabyte scaled(octabyte integer, int power, bool negative) {
  double v = std::ldexp(double(integer), power);
  return bits_of(negative ? -v : v);
}

// These serve both addition and subtraction, aimed at alignment, carry, rounding and cancellation.
const generator sum_generators[] = {
    {"any", [](bit_source& b) { return std::pair{b.any_float(), b.any_float()}; }},
    {"exponent difference 50..57",
     [](bit_source& b) {
       int d = random_exponent(b, 50, 57);
       // Starting at d + 1 keeps the smaller exponent field at 1 or more, so both operands are
       // normal and the difference is really d.
       int E = random_exponent(b, d + 1, 2046);
       octabyte y = b.with_exponent(E);
       // Below a power of two the spacing of doubles halves, which is where treating the smaller
       // operand as a sticky bit can change the rounded result.
       if (b.below(2)) y &= 0xFFF0000000000000;  // a power of two
       octabyte z = b.with_exponent(E - d);
       return b.below(2) ? std::pair{y, z} : std::pair{z, y};
     }},
    {"exponent difference 0..53",
     [](bit_source& b) {
       int d = random_exponent(b, 0, 53);
       int E = random_exponent(b, d + 1, 2046);
       return std::pair{b.with_exponent(E), b.with_exponent(E - d)};
     }},
    {"near overflow",
     [](bit_source& b) {
       return std::pair{b.with_exponent(random_exponent(b, 2040, 2046)),
                        b.with_exponent(random_exponent(b, 1990, 2046))};
     }},
    {"subnormal and normal boundary",
     [](bit_source& b) {
       return std::pair{b.with_exponent(random_exponent(b, 0, 2)),
                        b.with_exponent(random_exponent(b, 0, 3))};
     }},
    {"ties",
     [](bit_source& b) {
       octabyte y = b.with_exponent(random_exponent(b, 60, 2000));
       int L = std::ilogb(std::bit_cast<double>(y));
       // One unit in the last place of y is 2^(L-52), so an odd multiple of 2^(L-53) puts the sum
       // exactly halfway between two doubles as long as it keeps y's exponent. For y in [1,2), z =
       // 3 * 2^-53 is one and a half units. Subtracting 1 or 2 more from the power gives quarter
       // and eighth units, close to a tie.
       octabyte z = scaled(2 * b.below(64) + 1, L - 53 - int(b.below(3)), b.below(2));
       return std::pair{y, z};
     }},
    {"near cancellation",
     [](bit_source& b) {
       octabyte y = b.with_exponent(random_exponent(b, 1, 2046));
       // Takes -y and moves its bit pattern by -4 to +4, so adding leaves a few last-place units
       // or an exact zero, whose sign depends on the mode. The unsigned arithmetic may wrap
       // without harm. At the ends of the exponent range the shift can cross into subnormals or
       // infinity.
       octabyte z = (y ^ float_sign_bit) + b.below(9) - 4;
       return std::pair{y, z};
     }},
};

const generator product_generators[] = {
    {"any", [](bit_source& b) { return std::pair{b.any_float(), b.any_float()}; }},
    {"near overflow",
     [](bit_source& b) {
       int Ey = random_exponent(b, 1023, 2046);
       // The product's exponent field is Ey + Ez - 1023, here 2046 down to 2041. When the two
       // fractions multiply to 2 or more it rises by one, so results fall on both sides of
       // overflow.
       return std::pair{b.with_exponent(Ey), b.with_exponent(2046 + 1023 - Ey - int(b.below(6)))};
     }},
    {"subnormal products",
     [](bit_source& b) {
       int Ey = random_exponent(b, 1, 1022);
       // This makes the product's field 1 less the random number, so from 5 down to -59: from just
       // above the smallest normal number to below the smallest subnormal. Ez itself can come out
       // negative, so it is clamped to 0 on the next line.
       int Ez = 1023 - Ey - 1022 + 1023 - random_exponent(b, -4, 60);
       octabyte y = b.with_exponent(Ey), z = b.with_exponent(std::max(0, std::min(2046, Ez)));
       return b.below(2) ? std::pair{y, z} : std::pair{z, y};
     }},
    {"ties",
     [](bit_source& b) {
       int p = random_exponent(b, -1100, 1000);
       // Two odd 27-bit integers have an odd product of 53 or 54 bits. At 53 bits it is exact; at
       // 54 bits the last bit is half a unit, a perfect tie. A 28-bit factor can reach 55 bits,
       // which adds the quarter positions.
       return std::pair{scaled(odd_integer(b, 27), p, b.below(2)),
                        scaled(odd_integer(b, 27 + int(b.below(2))), int(b.below(40)) - 20, b.below(2))};
     }},
};

const generator quotient_generators[] = {
    {"any", [](bit_source& b) { return std::pair{b.any_float(), b.any_float()}; }},
    {"near overflow",
     [](bit_source& b) {
       int Ez = random_exponent(b, 1, 1023);
       // The quotient's field is Ey - Ez + 1023, so this choice of Ey puts it between 2040 and
       // 2046, or one lower when y has the smaller fraction.
       return std::pair{b.with_exponent(random_exponent(b, 2040, 2046) - 1023 + Ez), b.with_exponent(Ez)};
     }},
    {"subnormal quotients",
     [](bit_source& b) {
       int Ez = random_exponent(b, 1023, 2046);
       // The quotient's field becomes the random number negated, from 3 down to -60, which spans
       // the subnormal range and goes past its end. Ey is clamped to 0 where this would make it
       // negative.
       int Ey = Ez - 1023 - random_exponent(b, -3, 60);
       return std::pair{b.with_exponent(std::max(0, Ey)), b.with_exponent(Ez)};
     }},
    {"exact and halving",
     [](bit_source& b) {
       // Clearing the fraction leaves a signed power of two, so dividing just rescales y. Bits are
       // lost only when the quotient becomes subnormal, which makes exact results and exact halves
       // common.
       octabyte z = b.with_exponent(random_exponent(b, 900, 1100)) & 0xFFF0000000000000;
       return std::pair{b.with_exponent(random_exponent(b, 0, 80)), z};
     }},
};

// Runs every generator in turn through one shared check. The arrays decay to pointers, so the
// caller must pass the matching count.
void run_binary(binary_op op, const generator* gens, std::size_t count, std::uint64_t seed) {
  const int n = float_iterations(20000);
  differential check;
  for (std::size_t g = 0; g < count; g++) {
    // Each generator has its own seed, so adding draws to one leaves the operands of the others
    // unchanged. Callers space their base seeds 100 apart to keep the streams distinct.
    bit_source bits(seed + g);
    for (int i = 0; i < n; i++) {
      auto [y, z] = gens[g].make(bits);
      // The same pair goes through all four modes, so a failure in a single mode points at
      // rounding rather than at the operands.
      for (int mode : all_modes) check.binary(op, y, z, mode);
    }
  }
}

TEST_F(float_arith_test, add_matches_host) {
  run_binary(binary_op::add, sum_generators, std::size(sum_generators), 100);
}

TEST_F(float_arith_test, subtract_matches_host) {
  // With these generators the near-cancellation pairs have opposite signs, so here they nearly
  // double y; cancellation comes from pairs of like sign in the other generators.
  run_binary(binary_op::sub, sum_generators, std::size(sum_generators), 200);
}

TEST_F(float_arith_test, multiply_matches_host) {
  run_binary(binary_op::mul, product_generators, std::size(product_generators), 300);
}

TEST_F(float_arith_test, divide_matches_host) {
  run_binary(binary_op::div, quotient_generators, std::size(quotient_generators), 400);
}

TEST_F(float_arith_test, remainder_matches_host) {
  const generator gens[] = {
      {"any", [](bit_source& b) { return std::pair{b.any_float(), b.any_float()}; }},
      {"close exponents",
       [](bit_source& b) {
         int E = random_exponent(b, 0, 2046);
         // Exponents up to 69 apart give quotients of up to about 70 bits, more than a double can
         // hold, so the reduction can't be replaced by one rounded division.
         return std::pair{b.with_exponent(E), b.with_exponent(std::max(0, E - int(b.below(70))))};
       }},
      {"halves",
       [](bit_source& b) {
         int p = random_exponent(b, -1070, 900);
         // With z = 2 * 2^p and y an odd multiple of 2^p, y / z ends in exactly one half and the
         // even multiple must win: 5 rem 2 is 1 from the multiple 2 * 2, and 3 rem 2 is -1, also
         // from 2 * 2.
         return std::pair{scaled(2 * b.below(1000) + 1, p, b.below(2)), scaled(2, p, b.below(2))};
       }},
  };
  run_binary(binary_op::rem, gens, std::size(gens), 500);
}

TEST_F(float_arith_test, square_root_matches_host) {
  const int n = float_iterations(20000);
  differential check;
  bit_source bits(600);
  for (int i = 0; i < n; i++) {
    octabyte z;
    switch (i % 4) {
      case 0: z = bits.any_float(); break;
      // Exponent fields 0 to 2 cover subnormals and the smallest normal numbers; the sign is
      // cleared because a negative operand would merely test the invalid case.
      case 1: z = bits.with_exponent(int(bits.below(3))) & ~float_sign_bit; break;
      case 2: z = scaled(octabyte(odd_integer(bits, 26)) * odd_integer(bits, 26),
                         2 * random_exponent(bits, -560, 460), false); break;  // exact roots
      default: {  // squares of 53-bit numbers: roots very close to a float
        // Fields 600 to 1400 keep m * m within the normal range. The square is rounded, so its
        // true root lies a tiny distance from m, where a wrong sticky bit shows up in the directed
        // modes.
        double m = std::bit_cast<double>(bits.with_exponent(random_exponent(bits, 600, 1400)) & ~float_sign_bit);
        z = bits_of(m * m);
        break;
      }
    }
    for (int mode : all_modes) check.sqrt(z, mode);
  }
}

}  // namespace

namespace {

// The quotient of two unpacked fractions by the host's double division
// and an integer correction (the division routine's method on hosts
// without a 128-by-64-bit division), against the 128-bit division.
TEST(fraction_quotient, estimate_and_correction_give_the_exact_floor) {
  bit_source bits(800);
  const int n = float_iterations(200000);
  // Both fractions lie in [2^54, 2^55), so the quotient of a * 2^55 by b is above 2^54 and below
  // 2^56.
  constexpr octabyte unit = octabyte(1) << 54;
  for (int i = 0; i < n; i++) {
    // Fractions as unpacking makes them: the leading bit 54, bits 0 and 1
    // zero; some with few significant bits, so that quotients are exact.
    octabyte a = unit | ((bits.next() << 2) & (unit - 4));
    octabyte b = unit | ((bits.next() << 2) & (unit - 4));
    // Clears up to 53 low bits of b. The | is evaluated before &=, so the leading bit is part of
    // the mask and b can't become zero.
    if (i % 4 == 1) b &= ~((octabyte(1) << bits.below(54)) - 1) | unit;
    // Equal fractions must give exactly 2^55 with no remainder.
    if (i % 4 == 2) a = b;
    // The largest a over the smallest b gives the top of the range: (2^55 - 4) * 2 = 2^56 - 8,
    // exact.
    if (i % 4 == 3) a = (unit - 4) | unit, b = unit;
    // The shifted dividend needs up to 110 bits, so the reference needs the 128-bit type; the
    // quotient fits an octabyte again.
    const unsigned __int128 dividend = (unsigned __int128)a << 55;
    const octabyte q = octabyte(dividend / b);
    const bool inexact = dividend % b != 0;
    const float_operands::fraction_quotient got = float_operands::divide_fractions_by_estimate(a, b);
    // ASSERT stops at the first bad pair, since a faulty correction would probably fail for many
    // others. The inexact flag is checked apart from q, because a right floor with a wrong flag
    // would still spoil the rounding.
    ASSERT_EQ(got.q, q) << std::hex << a << " / " << b;
    ASSERT_EQ(got.inexact, inexact) << std::hex << a << " / " << b;
  }
}

}  // namespace
