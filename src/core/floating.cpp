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

// Arithmetic rounded by mode r, which the trace line shows.
void finish(cycle_state& cycle, float_result result, rounding r) {
  cycle.x = result.value;
  cycle.rounding_used = r;
  cycle.instruction_exceptions |= result.exceptions;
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
  const rounding current = s.machine.rounding_mode;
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
      finish(cycle, float_add(y, z, current), current);
      return performed;
    case opcode_named("FSUB"):
      // a is -z, except that the sign of a NaN z is left alone.
      cycle.a = float_compare(z, 0) == 2 ? z : z ^ float_sign_bit;
      finish(cycle, float_add(y, cycle.a, current), current);
      return performed;
    case opcode_named("FMUL"):
      finish(cycle, float_mult(y, z, current), current);
      return performed;
    case opcode_named("FDIV"):
      finish(cycle, float_div(y, z, current), current);
      return performed;
    case opcode_named("FREM"):
      finish(cycle, float_rem_step(y, z, remainder_step_bound), current);
      return performed;
    default:
      break;
  }
  // The rest take the Y field as a rounding mode, 0 meaning the current one.
  if (cycle.yy > round_near) return refused_illegal;
  const rounding mode = cycle.yy != 0 ? rounding(cycle.yy) : current;
  switch (cycle.op) {
    case opcode_named("FSQRT"):
      finish(cycle, float_sqrt(z, mode), mode);
      return performed;
    case opcode_named("FINT"):
      finish(cycle, float_integerize(z, mode), mode);
      return performed;
    case opcode_named("FIX"):
      finish(cycle, float_to_fixed(z, mode), mode);
      return performed;
    case opcode_named("FIXU"): {
      float_result result = float_to_fixed(z, mode);
      result.exceptions &= ~tetra(W_BIT);
      finish(cycle, result, mode);
      return performed;
    }
    default:
      if (cycle.op >= opcode_named("FLOT") && cycle.op <= opcode_named("SFLOTUI")) {
        finish(cycle, fixed_to_float(z, mode, cycle.op & 2, cycle.op & 4), mode);
        return performed;
      }
      return refused_illegal;  // not a floating-point opcode
  }
}
