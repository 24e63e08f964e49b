// The floating-point instructions #01 to #17 as the cycle hands them over:
// y, z and b gathered, the Y field in yy; the instruction sets x, its
// exception bits and the rounding mode it used.
#include <gtest/gtest.h>

#include <bit>

#include "arith/float.h"
#include "core/machine.h"
#include "core/cycle.h"
#include "core/semantics.h"
#include "core_fixture.h"

namespace {

// Table-driven checks of floating-point arithmetic, conversion and comparison, made at two levels.
// Most tests go through perform, which fills the shared cycle record and calls the operation step
// directly, then compare the result, exception bits and recorded rounding mode with the row's
// expectation. The last three run encoded instructions through the simulator and look at the
// global registers instead, so they also cover operand gathering and what reaches rA. The rounding
// mode lives in the machine state, so a test whose result depends on it sets it before calling
// perform.
enum : byte {
  FCMP = 0x01, FUN = 0x02, FEQL = 0x03, FADD = 0x04, FIX = 0x05, FSUB = 0x06, FIXU = 0x07,
  FLOT = 0x08, FLOTI = 0x09, FLOTU = 0x0A, FLOTUI = 0x0B,
  SFLOT = 0x0C, SFLOTI = 0x0D, SFLOTU = 0x0E, SFLOTUI = 0x0F,
  FMUL = 0x10, FCMPE = 0x11, FUNE = 0x12, FEQLE = 0x13, FDIV = 0x14, FSQRT = 0x15,
  FREM = 0x16, FINT = 0x17,
};

// Results are compared as bit patterns, not as doubles, because -0.0 == 0.0 and NaN != NaN would
// hide a wrong sign or make a correct NaN fail.
octabyte bits_of(double d) { return std::bit_cast<octabyte>(d); }

// Placed in x before an operation, so that a refused instruction can be shown to have written no
// result.
constexpr octabyte untouched = 0x0123456789ABCDEF;

class floating_instructions : public ::testing::Test, public with_simulator {
 protected:
  // Performs op with the given operands; b is rE for the epsilon forms.
  refusal perform(byte op, octabyte y, octabyte z, int yy = 0, octabyte b = 0) {
    // The record is filled by hand, so nothing here depends on fetching or on register contents. x
    // and the exception bits are reset because the record is shared by successive calls.
    // rounding_used is not reset: a test that expects it to be left alone must give it a value
    // first.
    cycle.op = op;
    cycle.yy = byte(yy);
    cycle.y = y;
    cycle.z = z;
    cycle.b = b;
    cycle.x = untouched;
    cycle.instruction_exceptions = 0;
    return cycle_steps::perform_operation(sim);
  }
};

struct instruction_case {
  byte op;
  octabyte y, z;
  int yy;
  int mode;  // the current rounding mode
  octabyte x;
  tetra exceptions;
  // The mode expected to be recorded: the current mode for plain arithmetic; for the conversion,
  // root and integer forms, yy when it is nonzero and the current mode otherwise.
  int rounding_used;
};

// 1 + 2^-60 lies between 1 and the next double, so rounding up gives the bits of 1.0 plus one and
// rounding to nearest gives 1.0, both inexact. 1 - 1 is -0.0 only because the mode is round_down.
// The remainder of 7 by 2 is -1: the quotient 3.5 goes to the even 4, and 7 - 8 = -1, whatever the
// current mode. The overflow row expects infinity even under round_off.
TEST_F(floating_instructions, arithmetic_uses_the_current_mode) {
  const instruction_case cases[] = {
      {FADD, bits_of(1.0), bits_of(0x1p-60), 0, round_up, bits_of(1.0) + 1, X_BIT, round_up},
      {FADD, bits_of(1.0), bits_of(0x1p-60), 0, round_near, bits_of(1.0), X_BIT, round_near},
      {FSUB, bits_of(1.0), bits_of(1.0), 0, round_down, bits_of(-0.0), 0, round_down},
      {FSUB, bits_of(1.0), 0xFFF8000000000001, 0, round_near, 0xFFF8000000000001, 0, round_near},
      {FSUB, bits_of(3.0), bits_of(-1.0), 0, round_off, bits_of(4.0), 0, round_off},
      {FMUL, bits_of(-2.0), bits_of(-3.0), 0, round_near, bits_of(6.0), 0, round_near},
      {FMUL, bits_of(0x1p-600), bits_of(0x1p-600), 0, round_up, 1, X_BIT | U_BIT, round_up},
      // An exact subnormal product: underflow without inexact, which the
      // cycle then drops unless the underflow trip is enabled.
      {FMUL, bits_of(0x1p-537), bits_of(0x1p-537), 0, round_near, 1, U_BIT, round_near},
      {FMUL, bits_of(0x1p1000), bits_of(0x1p100), 0, round_off, plus_infinity, O_BIT | X_BIT, round_off},
      {FDIV, bits_of(1.0), 0, 0, round_near, plus_infinity, Z_BIT, round_near},
      {FDIV, 0, 0, 0, round_near, default_nan, I_BIT, round_near},
      {FREM, bits_of(7.0), bits_of(2.0), 0, round_up, bits_of(-1.0), 0, round_up},
      // The Y field of these is ignored.
      {FADD, bits_of(1.0), bits_of(0x1p-60), 5, round_up, bits_of(1.0) + 1, X_BIT, round_up},
  };
  for (const auto& c : cases) {
    // The table holds the mode as a plain int so that one row type serves both this column and
    // rounding_used; it is converted back here.
    machine.rounding_mode = rounding(c.mode);
    EXPECT_EQ(perform(c.op, c.y, c.z, c.yy), performed) << int(c.op);
    EXPECT_EQ(cycle.x, c.x) << "op " << int(c.op) << std::hex << " y " << c.y << " z " << c.z;
    EXPECT_EQ(cycle.instruction_exceptions, c.exceptions) << "op " << int(c.op);
    EXPECT_EQ(cycle.rounding_used, c.rounding_used) << "op " << int(c.op);
  }
}

// The sign flip covers zeros too: z = -0.0 leaves +0 in a, and z = 0 leaves -0.0. A signaling NaN
// stays as it was in a, while x receives it with the quiet bit set, 0x7FF0000000000001 becoming
// 0x7FF8000000000001.
TEST_F(floating_instructions, subtraction_adds_the_negated_operand_kept_in_a) {
  // a = z with its sign flipped, except for a NaN z, which keeps its sign.
  const struct {
    octabyte y, z, a, x;
  } cases[] = {
      {bits_of(1.0), bits_of(0.25), bits_of(-0.25), bits_of(0.75)},
      {bits_of(1.0), bits_of(-0.0), 0, bits_of(1.0)},
      {bits_of(1.0), 0, bits_of(-0.0), bits_of(1.0)},
      {bits_of(1.0), 0xFFF8000000000001, 0xFFF8000000000001, 0xFFF8000000000001},
      {bits_of(1.0), 0x7FF0000000000001, 0x7FF0000000000001, 0x7FF8000000000001},
  };
  for (const auto& c : cases) {
    machine.rounding_mode = round_near;
    EXPECT_EQ(perform(FSUB, c.y, c.z), performed);
    EXPECT_EQ(cycle.a, c.a) << std::hex << c.z;
    EXPECT_EQ(cycle.x, c.x) << std::hex << c.z;
  }
}

TEST_F(floating_instructions, y_field_is_the_rounding_mode) {
  const octabyte two = bits_of(2.0), two_point_five = bits_of(2.5);
  // Neighbouring doubles on either side of the square root of 2, so the last bit alone tells which
  // way the result was rounded.
  const octabyte root2_down = 0x3FF6A09E667F3BCC, root2_up = 0x3FF6A09E667F3BCD;
  // Rows with a nonzero yy use a different current mode, so taking the wrong one shows in
  // rounding_used even where x would agree. 2^64 - 1 does not fit a double: to nearest it becomes
  // 2^64, towards zero 2^64 - 2^11. The SFLOT forms round to short precision but deliver a double:
  // 16777217 is 2^24 + 1, a tie that goes to the even 2^24, or up to 2^24 + 2. FIX of 2^63 keeps
  // the low 64 bits and reports W_BIT, where FIXU accepts the same value silently.
  const instruction_case cases[] = {
      {FSQRT, 0, two, round_off, round_near, root2_down, X_BIT, round_off},
      {FSQRT, 0, two, round_up, round_off, root2_up, X_BIT, round_up},
      {FSQRT, 0, two, 0, round_off, root2_down, X_BIT, round_off},       // 0: current mode
      {FSQRT, 0, bits_of(-1.0), 0, round_near, 0xFFF8000000000000, I_BIT, round_near},
      {FINT, 0, two_point_five, round_near, round_up, bits_of(2.0), 0, round_near},
      {FINT, 0, two_point_five, round_up, round_near, bits_of(3.0), 0, round_up},
      {FINT, 0, two_point_five, round_down, round_near, bits_of(2.0), 0, round_down},
      {FINT, 0, bits_of(-2.5), 0, round_down, bits_of(-3.0), 0, round_down},
      {FIX, 0, two_point_five, round_up, round_near, 3, 0, round_up},
      {FIX, 0, bits_of(-1.5), round_near, round_off, octabyte(-2), 0, round_near},
      {FIX, 0, bits_of(-1.5), 0, round_off, octabyte(-1), 0, round_off},
      {FIX, 0, 0x43E0000000000000, 0, round_near, 0x8000000000000000, W_BIT, round_near},
      {FIX, 0, plus_infinity, 0, round_near, plus_infinity, I_BIT, round_near},
      // FIXU never reports float-to-fix overflow.
      {FIXU, 0, 0x43F0000000000000, 0, round_near, 0, 0, round_near},       // 2^64
      {FIXU, 0, 0x43E0000000000000, 0, round_near, 0x8000000000000000, 0, round_near},
      {FIXU, 0, bits_of(-1.0), 0, round_near, ~octabyte(0), 0, round_near},
      {FIXU, 0, default_nan, 0, round_near, default_nan, I_BIT, round_near},
      {FLOT, 0, ~octabyte(0), 0, round_near, bits_of(-1.0), 0, round_near},
      {FLOTI, 0, 200, round_up, round_near, bits_of(200.0), 0, round_up},
      {FLOTU, 0, ~octabyte(0), 0, round_near, 0x43F0000000000000, X_BIT, round_near},
      {FLOTU, 0, ~octabyte(0), round_off, round_near, 0x43EFFFFFFFFFFFFF, X_BIT, round_off},
      {FLOTUI, 0, 7, 0, round_near, bits_of(7.0), 0, round_near},
      {SFLOT, 0, 16777217, 0, round_near, bits_of(16777216.0), X_BIT, round_near},
      {SFLOT, 0, 16777217, round_up, round_near, bits_of(16777218.0), X_BIT, round_up},
      {SFLOTI, 0, 255, 0, round_near, bits_of(255.0), 0, round_near},
      {SFLOTU, 0, ~octabyte(0), round_off, round_near, bits_of(0x1p64 - 0x1p40), X_BIT, round_off},
      {SFLOTUI, 0, 3, 0, round_near, bits_of(3.0), 0, round_near},
      {SFLOT, 0, 0, 0, round_near, 0, 0, round_near},
  };
  for (const auto& c : cases) {
    machine.rounding_mode = rounding(c.mode);
    EXPECT_EQ(perform(c.op, c.y, c.z, c.yy), performed) << int(c.op);
    EXPECT_EQ(cycle.x, c.x) << "op " << int(c.op) << std::hex << " z " << c.z;
    EXPECT_EQ(cycle.instruction_exceptions, c.exceptions) << "op " << int(c.op) << std::hex << " z " << c.z;
    EXPECT_EQ(cycle.rounding_used, c.rounding_used) << "op " << int(c.op);
  }
}

TEST_F(floating_instructions, y_field_above_four_is_illegal) {
  const byte ops[] = {FSQRT, FINT, FIX, FIXU, FLOT, FLOTI, FLOTU, FLOTUI,
                      SFLOT, SFLOTI, SFLOTU, SFLOTUI};
  for (byte op : ops) {
    // The first two values past the legal range and the largest a byte can hold.
    for (int yy : {5, 6, 255}) {
      // A marker, set on each pass because perform leaves this field alone; the check below shows
      // that a refusal does not record a mode.
      cycle.rounding_used = 3;
      // Operands that would raise exceptions if the operation went ahead.
      EXPECT_EQ(perform(op, 0, bits_of(-1.5), yy), refused_illegal) << int(op) << " Y " << yy;
      EXPECT_EQ(cycle.x, untouched) << int(op);
      EXPECT_EQ(cycle.instruction_exceptions, 0u) << int(op);
      EXPECT_EQ(cycle.rounding_used, 3) << int(op);
    }
    // 4 is the largest legal Y field. Only acceptance is checked, since the same z is a double to
    // some of these operations and an integer to others.
    EXPECT_EQ(perform(op, 0, bits_of(-1.5), 4), performed) << int(op);
  }
}

TEST_F(floating_instructions, comparisons) {
  // A quiet and a signaling NaN. FCMP reports I_BIT for either kind, while FUN answers 1 for both
  // without an exception, and FEQL of two quiet NaNs is simply 0.
  const octabyte nan = 0x7FF8000000000000, snan = 0x7FF0000000000001;
  const struct {
    byte op;
    octabyte y, z;
    octabyte x;
    tetra exceptions;
  } cases[] = {
      {FCMP, bits_of(1.0), bits_of(2.0), octabyte(-1), 0},
      {FCMP, bits_of(2.0), bits_of(1.0), 1, 0},
      {FCMP, bits_of(-0.0), 0, 0, 0},
      {FCMP, nan, bits_of(1.0), 0, I_BIT},
      {FCMP, bits_of(1.0), snan, 0, I_BIT},
      {FUN, nan, bits_of(1.0), 1, 0},
      {FUN, bits_of(1.0), snan, 1, 0},
      {FUN, bits_of(1.0), bits_of(1.0), 0, 0},
      {FEQL, bits_of(-0.0), 0, 1, 0},
      {FEQL, bits_of(1.0), bits_of(2.0), 0, 0},
      {FEQL, nan, nan, 0, 0},
  };
  for (const auto& c : cases) {
    // The current mode differs from the value put in rounding_used, so a comparison that recorded
    // its mode would be noticed.
    machine.rounding_mode = round_up;
    cycle.rounding_used = round_down;
    EXPECT_EQ(perform(c.op, c.y, c.z), performed);
    EXPECT_EQ(cycle.x, c.x) << int(c.op) << std::hex << " " << c.y << " " << c.z;
    EXPECT_EQ(cycle.instruction_exceptions, c.exceptions) << int(c.op) << std::hex << " " << c.y << " " << c.z;
    EXPECT_EQ(cycle.rounding_used, round_down) << "comparisons leave rounding_used alone";
  }
}

// Epsilon is scaled by a power of two above the operand: for 1.0 and 1.3 the allowance is 0.1 * 2
// = 0.2, so a difference of 0.3 still orders them. FCMPE gives 0 if either operand's allowance
// covers the difference, FEQLE gives 1 only if both do, hence 0 from each for 1 and 2.15. A
// negative epsilon, -0.0 included, is invalid for FEQLE; FUNE answers 1 for a negative one without
// an exception. Zero is not equal to 1e-300 even with an infinite epsilon.
TEST_F(floating_instructions, comparisons_with_epsilon_in_re) {
  const octabyte tenth = bits_of(0.1), negative = bits_of(-0.1), nan = 0x7FF8000000000000;
  const struct {
    byte op;
    octabyte y, z, e;
    octabyte x;
    tetra exceptions;
  } cases[] = {
      {FCMPE, bits_of(1.0), bits_of(1.1), tenth, 0, 0},            // within 0.1 * 2
      {FCMPE, bits_of(1.0), bits_of(1.3), tenth, octabyte(-1), 0},
      {FCMPE, bits_of(1.3), bits_of(1.0), tenth, 1, 0},
      {FCMPE, bits_of(1.0), bits_of(1.0), negative, 0, I_BIT},
      {FCMPE, bits_of(1.0), nan, tenth, 0, I_BIT},
      {FUNE, bits_of(1.0), bits_of(1.0), negative, 1, 0},
      {FUNE, bits_of(1.0), nan, tenth, 1, 0},
      {FUNE, bits_of(1.0), bits_of(5.0), tenth, 0, 0},
      {FEQLE, bits_of(1.0), bits_of(1.1), tenth, 1, 0},
      {FEQLE, bits_of(1.0), bits_of(1.3), tenth, 0, 0},
      // Relative to the smaller operand: 1 and 2.15 differ by 1.15; 0.3
      // times 2^2 accepts, 0.3 times 2^1 does not.
      {FCMPE, bits_of(1.0), bits_of(2.15), bits_of(0.3), 0, 0},
      {FEQLE, bits_of(1.0), bits_of(2.15), bits_of(0.3), 0, 0},
      {FEQLE, bits_of(1.0), bits_of(1.0), bits_of(-0.0), 0, I_BIT},
      {FEQLE, nan, bits_of(1.0), tenth, 0, I_BIT},
      {FEQLE, 0, bits_of(1e-300), plus_infinity, 0, 0},
  };
  for (const auto& c : cases) {
    cycle.rounding_used = round_down;
    // The epsilon travels in b, where the cycle would have put rE; the 0 before it is the unused
    // yy.
    EXPECT_EQ(perform(c.op, c.y, c.z, 0, c.e), performed);
    EXPECT_EQ(cycle.x, c.x) << int(c.op) << std::hex << " " << c.y << " " << c.z << " rE " << c.e;
    EXPECT_EQ(cycle.instruction_exceptions, c.exceptions) << int(c.op) << std::hex << " " << c.y << " " << c.z;
    EXPECT_EQ(cycle.rounding_used, round_down);
  }
}

// Through the whole cycle: the exception word of a floating instruction
// reaches rA's event bits, except an underflow without inexact while the
// underflow trip is off.
TEST_F(core_cycle, floating_exceptions_reach_rA) {
  // 2^-537 squared is exactly 2^-1074, the smallest subnormal, so no event remains. With 1.5 *
  // 2^-538 the product is 0.75 * 2^-1074, which rounds to the same result but is inexact, so 0x01
  // and 0x04 both arrive. Overflow is 0x08, with inexact 0x09.
  const struct {
    octabyte y, z;
    octabyte x;
    octabyte events;  // rA afterwards
  } cases[] = {
      {bits_of(0x1p-537), bits_of(0x1p-537), 1, 0},                  // exact subnormal
      {bits_of(0x1p-537), bits_of(0x1.8p-538), 1, 0x05},              // rounded: inexact, underflow
      {bits_of(0x1p1000), bits_of(0x1p100), plus_infinity, 0x09},     // overflow, inexact
      {bits_of(3.0), bits_of(0.5), bits_of(1.5), 0},
  };
  for (const auto& c : cases) {
    // Event bits accumulate in rA, so they are cleared before each row; zero also keeps the
    // underflow trip off.
    g[rA] = 0;
    g[40] = c.y;
    g[41] = c.z;
    load({instr(FMUL, 42, 40, 41)});
    step();
    EXPECT_EQ(g[42], c.x) << std::hex << c.y << " " << c.z;
    EXPECT_EQ(g[rA], c.events) << std::hex << c.y << " " << c.z;
  }
}

TEST_F(core_cycle, floating_y_field_above_four_is_refused) {
  g[40] = bits_of(2.0);
  // A marker in the destination: the refused instruction must leave it there.
  g[42] = 77;
  load({instr(FSQRT, 42, 5, 40)});
  step();
  EXPECT_STREQ(cycle.lhs_text, "!illegal");
  EXPECT_EQ(g[42], 77u);
  EXPECT_EQ(g[rA], 0u);
}

TEST_F(core_cycle, floating_compare_with_epsilon_reads_rE) {
  g[rE] = bits_of(0.1);
  g[40] = bits_of(1.0);
  g[41] = bits_of(1.1);
  // The same operands through both forms: 1.0 and 1.1 are equal within rE's 0.1, yet FCMP still
  // finds the first smaller, so rE affects only the epsilon form.
  load({instr(FEQLE, 42, 40, 41), instr(FCMP, 43, 40, 41)});
  step(2);
  EXPECT_EQ(g[42], 1u);
  EXPECT_EQ(g[43], neg_one_octa);
}

}  // namespace
