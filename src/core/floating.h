// The floating-point family, #01 to #17: each computes x from y and z
// (and rE in b for the comparisons with a tolerance) with the software
// floating point of src/arith, whose routines take the host's arithmetic
// where it is exact (arith/float_host.h), and passes on their flags.
#pragma once
#include "arith/float.h"
#include "core/opcodes.h"
#include "core/semantics.h"

namespace floating_semantics {

constexpr int remainder_step_bound = 2500;

// -1, 0 or 1 as float_compare says; unordered gives 0 and raises invalid.
template <class E>
[[gnu::always_inline]] inline octabyte compare_result(E& e, int r) {
  if (r == 2) e.raise(I_BIT);
  return r == -1 ? neg_one_octa : r == 1 ? 1 : 0;
}

// x and the flags of an operation rounded by mode r, which the trace shows.
template <class E>
[[gnu::always_inline]] inline void finish(E& e, octabyte& x, float_result result, rounding r) {
  x = result.value;
  e.rounding_used(r);
  e.raise(result.exceptions);
}

}  // namespace floating_semantics

template <byte op, class E>
[[gnu::always_inline]] inline outcome floating_meaning(E& e, operands& o) {
  using namespace floating_semantics;
  constexpr instruction_family this_family = family_floating;
  [[maybe_unused]] auto& [x, y, z, a, b, w] = o;
  // The rows that take the Y field as a rounding mode (0: the current
  // one); a Y above 4 is refused.
  constexpr bool y_is_mode = (opcode_table[op].flags & y_immediate) != 0;
  [[maybe_unused]] rounding mode = e.rounding_mode();
  if constexpr (y_is_mode) {
    if (e.yy() > round_near) return refused_illegal;
    if (e.yy() != 0) mode = rounding(e.yy());
  }

  if constexpr (false) {
  }
  MEANING(FCMP, FCMP) { x = compare_result(e, float_compare(y, z)); }
  MEANING(FUN, FUN) { x = float_compare(y, z) == 2 ? 1 : 0; }
  MEANING(FEQL, FEQL) { x = float_compare(y, z) == 0 ? 1 : 0; }
  MEANING(FADD, FADD) { finish(e, x, float_add(y, z, mode), mode); }
  MEANING(FIX, FIX) { finish(e, x, float_to_fixed(z, mode), mode); }
  MEANING(FSUB, FSUB) {   // a is -z, except that the sign of a NaN z stays
    a = float_compare(z, 0) == 2 ? z : z ^ float_sign_bit;
    finish(e, x, float_add(y, a, mode), mode);
  }
  MEANING(FIXU, FIXU) {   // modulo 2^64: never an overflow
    float_result result = float_to_fixed(z, mode);
    result.exceptions &= ~tetra(W_BIT);
    finish(e, x, result, mode);
  }
  MEANING(FLOT, SFLOTUI) {   // op bit 1: unsigned, bit 2: short
    finish(e, x, fixed_to_float(z, mode, op & 2, op & 4), mode);
  }
  MEANING(FMUL, FMUL) { finish(e, x, float_mult(y, z, mode), mode); }
  MEANING(FCMPE, FCMPE) {   // b is rE
    const int r = float_compare_eps(y, z, b, 1);
    if (r == 2) e.raise(I_BIT);
    x = r == 0 ? compare_result(e, float_compare(y, z)) : 0;
  }
  MEANING(FUNE, FUNE) { x = float_compare_eps(y, z, b, 1) == 2 ? 1 : 0; }
  MEANING(FEQLE, FEQLE) {
    const int r = float_compare_eps(y, z, b, 0);
    if (r == 2) e.raise(I_BIT);
    x = r == 1 ? 1 : 0;
  }
  MEANING(FDIV, FDIV) { finish(e, x, float_div(y, z, mode), mode); }
  MEANING(FSQRT, FSQRT) { finish(e, x, float_sqrt(z, mode), mode); }
  MEANING(FREM, FREM) { finish(e, x, float_rem_step(y, z, remainder_step_bound), mode); }
  MEANING(FINT, FINT) { finish(e, x, float_integerize(z, mode), mode); }
  else static_assert(no_meaning_for<op>, "a row of the floating family has no meaning");
  return performed;
}
