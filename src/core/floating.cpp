// The floating-point instructions #01 to #17: each computes x from y, z
// (and rE in b for the comparisons with epsilon) with the software floating
// point, and passes the operation's flags to the instruction.
#include "arith/float.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/simulator_core.h"

namespace {


constexpr int remainder_step_bound = 2500;

// Arithmetic rounded by rounding_mode.
void finish_arithmetic(cycle_state& cycle, octabyte result) {
  cycle.x = result;
  cycle.rounding_used = arith.rounding_mode;
  cycle.instruction_exceptions |= arith.arith_exceptions;
}

// An instruction whose Y field is its rounding mode (0: the current mode).
void finish_with_mode(cycle_state& cycle, octabyte result, int mode) {
  cycle.x = result;
  cycle.rounding_used = mode != round_current ? mode : arith.rounding_mode;
  cycle.instruction_exceptions |= arith.arith_exceptions;
}

octabyte compare_result(cycle_state& cycle, int r) {
  switch (r) {
    case -1: return neg_one_octa;
    case 1: return 1;
    case 2: cycle.instruction_exceptions |= I_BIT; return 0;  // unordered
    default: return 0;
  }
}

}  // namespace

refusal perform_floating(simulator_core& s) {
  cycle_state& cycle = s.cycle;
  const octabyte y = cycle.y, z = cycle.z;
  const int mode = cycle.yy;
  switch (cycle.op) {
    case opcode_named("FCMP"):
      cycle.x = compare_result(cycle, float_compare(y, z));
      return performed;
    case opcode_named("FUN"):
      cycle.x = float_compare(y, z) == 2 ? 1 : 0;
      return performed;
    case opcode_named("FEQL"):
      cycle.x = float_compare(y, z) == 0 ? 1 : 0;
      return performed;
    case opcode_named("FCMPE"): {
      int r = float_compare_eps(y, z, cycle.b, 1);
      if (r == 1) {
        cycle.x = 0;
      } else if (r == 2) {
        cycle.x = 0;
        cycle.instruction_exceptions |= I_BIT;
      } else {
        cycle.x = compare_result(cycle, float_compare(y, z));
      }
      return performed;
    }
    case opcode_named("FUNE"):
      cycle.x = float_compare_eps(y, z, cycle.b, 1) == 2 ? 1 : 0;
      return performed;
    case opcode_named("FEQLE"): {
      int r = float_compare_eps(y, z, cycle.b, 0);
      cycle.x = r == 1 ? 1 : 0;
      if (r == 2) cycle.instruction_exceptions |= I_BIT;
      return performed;
    }
    case opcode_named("FADD"):
      finish_arithmetic(cycle, float_add(y, z));
      return performed;
    case opcode_named("FSUB"):
      // a is -z, except that the sign of a NaN z is left alone.
      cycle.a = float_compare(z, 0) == 2 ? z : z ^ float_sign_bit;
      finish_arithmetic(cycle, float_add(y, cycle.a));
      return performed;
    case opcode_named("FMUL"):
      finish_arithmetic(cycle, float_mult(y, z));
      return performed;
    case opcode_named("FDIV"):
      finish_arithmetic(cycle, float_div(y, z));
      return performed;
    case opcode_named("FREM"):
      finish_arithmetic(cycle, float_rem_step(y, z, remainder_step_bound));
      return performed;
    default:
      break;
  }
  // The rest take the Y field as a rounding mode.
  if (mode > round_near) return refused_illegal;
  switch (cycle.op) {
    case opcode_named("FSQRT"):
      finish_with_mode(cycle, float_sqrt(z, mode), mode);
      return performed;
    case opcode_named("FINT"):
      finish_with_mode(cycle, float_integerize(z, mode), mode);
      return performed;
    case opcode_named("FIX"):
      finish_with_mode(cycle, float_to_fixed(z, mode), mode);
      return performed;
    case opcode_named("FIXU"): {
      octabyte result = float_to_fixed(z, mode);
      arith.arith_exceptions &= ~tetra(W_BIT);
      finish_with_mode(cycle, result, mode);
      return performed;
    }
    default:
      if (cycle.op >= opcode_named("FLOT") && cycle.op <= opcode_named("SFLOTUI")) {
        finish_with_mode(cycle, fixed_to_float(z, mode, cycle.op & 2, cycle.op & 4), mode);
        return performed;
      }
      return refused_illegal;  // not a floating-point opcode
  }
}
