// Integer arithmetic, comparison, shifts, branches, conditional sets,
// bitwise and byte-parallel operations, wyde immediates and the jumps JMP,
// GETA and GO. The cycle has gathered y, z and b and bound $X; each case
// computes x and its side effects.
//
// A header, so that the cycle's dispatch (core/dispatch.h) inlines the
// family that most instructions belong to.
#pragma once
#include "core/integer.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/simulator_core.h"

namespace integer_semantics {

constexpr octabyte sign_bit = 0x8000000000000000;

// The shift amount of SL, SLU, SR, SRU: z, or 64 when z is 64 or more.
inline int shift_amount(octabyte z) { return z < 64 ? int(z) : 64; }

inline octabyte compare(bool less, bool greater) {
  return less ? neg_one_octa : greater ? 1 : 0;
}

inline void raise(cycle_state& c, tetra bit) { c.instruction_exceptions |= bit; }

// Overflow of x = y + z and of x = y - z, by the sign bits.
inline bool add_overflows(octabyte y, octabyte z, octabyte x) {
  return ((y ^ z) & sign_bit) == 0 && ((x ^ y) & sign_bit) != 0;
}
inline bool sub_overflows(octabyte y, octabyte z, octabyte x) {
  return ((x ^ z) & sign_bit) == 0 && ((x ^ y) & sign_bit) != 0;
}

inline octabyte tetrawise(octabyte y, octabyte z, tetra (*f)(tetra, tetra)) {
  return make_octa(f(hi_tetra(y), hi_tetra(z)), f(lo_tetra(y), lo_tetra(z)));
}

// A branch: jump when the condition holds, and score the guess that the
// opcode made (#50 to #5F predict taken). A bad guess costs two more oops,
// added to rC as every oop is, in 64 bits.
inline void branch(simulator_core& s, int op) {
  cycle_state& c = s.cycle;
  int taken = test_condition(c.b, op);
  c.x = octabyte(taken);
  if (taken) c.next_address = c.z;
  bool predicted_taken = (op & 0x10) != 0;
  c.guess_was_good = (taken != 0) == predicted_taken;
  if (c.guess_was_good) {
    c.good_guesses++;
  } else {
    c.bad_guesses++;
    s.machine.g[rC] += 2;
  }
}

}  // namespace integer_semantics

// The family comes in five parts, each reached straight from the dispatch
// seam: the four groups below and perform_integer for the rest.

// #40 .. #5F: BN .. PBEV.
[[gnu::always_inline]] inline refusal perform_branch(simulator_core& s) {
  integer_semantics::branch(s, s.cycle.op);
  return performed;
}

// #60 .. #7F: CS.. keep b = old $X; ZS.. have b = 0.
[[gnu::always_inline]] inline refusal perform_conditional_set(simulator_core& s) {
  cycle_state& c = s.cycle;
  c.x = test_condition(c.y, c.op) ? c.z : c.b;
  return performed;
}

// #28 .. #2F: 2ADDU .. 16ADDUI.
[[gnu::always_inline]] inline refusal perform_scaled_add(simulator_core& s) {
  cycle_state& c = s.cycle;
  unsigned k = unsigned((c.op & 15) / 2) - 3;
  c.x = oct_add(oct_shift_left(c.y, int(k)), c.z);
  return performed;
}

// #E0 .. #EF: the wyde immediates; y is the old $X.
[[gnu::always_inline]] inline refusal perform_wyde_immediate(simulator_core& s) {
  cycle_state& c = s.cycle;
  const octabyte y = c.y, z = c.z;
  switch (c.op & 0xC) {
    case 0x0: c.x = z; break;          // SETH .. SETL
    case 0x4: c.x = y + z; break;      // INCH .. INCL
    case 0x8: c.x = y | z; break;      // ORH .. ORL
    default: c.x = y & ~z; break;      // ANDNH .. ANDNL
  }
  return performed;
}

// The rest: arithmetic, comparison, shifts, bitwise and byte-parallel
// operations, JMP, GETA and GO.
[[gnu::always_inline]] inline refusal perform_integer(simulator_core& s) {
  using namespace integer_semantics;
  cycle_state& c = s.cycle;
  octabyte* g = s.machine.g;
  const octabyte y = c.y, z = c.z;
  const int op = c.op;

  switch (pair_head(byte(op))) {
    case opcode_named("MUL"): {
      const octa_product p = oct_signed_mult(y, z);
      c.x = p.lo;
      if (p.overflow) raise(c, V_BIT);
      break;
    }
    case opcode_named("MULU"): {
      const octa_product p = oct_mult(y, z);
      c.x = p.lo;
      c.a = g[rH] = p.hi;
      break;
    }
    case opcode_named("DIV"):
      if (z == 0) {
        c.x = 0;
        c.a = g[rR] = y;
        raise(c, D_BIT);
      } else {
        const octa_quotient q = oct_signed_div(y, z);
        c.x = q.quotient;
        c.a = g[rR] = q.remainder;
        if (q.overflow) raise(c, V_BIT);
      }
      break;
    case opcode_named("DIVU"): {   // the dividend is rD * 2^64 + y
      const octa_quotient q = oct_div(c.b, y, z);
      c.x = q.quotient;
      c.a = g[rR] = q.remainder;
      break;
    }
    case opcode_named("ADD"):
      c.x = y + z;
      if (add_overflows(y, z, c.x)) raise(c, V_BIT);
      break;
    case opcode_named("ADDU"): c.x = y + z; break;
    case opcode_named("SUB"):
    case opcode_named("NEG"):
      c.x = y - z;
      if (sub_overflows(y, z, c.x)) raise(c, V_BIT);
      break;
    case opcode_named("SUBU"):
    case opcode_named("NEGU"):
      c.x = y - z;
      break;
    case opcode_named("CMP"):
      c.x = compare(std::int64_t(y) < std::int64_t(z), std::int64_t(y) > std::int64_t(z));
      break;
    case opcode_named("CMPU"): c.x = compare(y < z, y > z); break;
    case opcode_named("SL"): {   // overflow when shifting back does not give y
      int amount = shift_amount(z);
      c.x = oct_shift_left(y, amount);
      c.a = oct_shift_right(c.x, amount, 0);
      if (c.a != y) raise(c, V_BIT);
      break;
    }
    case opcode_named("SLU"): c.x = oct_shift_left(y, shift_amount(z)); break;
    case opcode_named("SR"): c.x = oct_shift_right(y, shift_amount(z), 0); break;
    case opcode_named("SRU"): c.x = oct_shift_right(y, shift_amount(z), 1); break;

    case opcode_named("OR"): c.x = y | z; break;
    case opcode_named("ORN"): c.x = y | ~z; break;
    case opcode_named("NOR"): c.x = ~(y | z); break;
    case opcode_named("XOR"): c.x = y ^ z; break;
    case opcode_named("AND"): c.x = y & z; break;
    case opcode_named("ANDN"): c.x = y & ~z; break;
    case opcode_named("NAND"): c.x = ~(y & z); break;
    case opcode_named("NXOR"): c.x = ~(y ^ z); break;

    case opcode_named("BDIF"): c.x = tetrawise(y, z, tetra_byte_diff); break;
    case opcode_named("WDIF"): c.x = tetrawise(y, z, tetra_wyde_diff); break;
    case opcode_named("TDIF"): {
      tetra yh = hi_tetra(y), yl = lo_tetra(y), zh = hi_tetra(z), zl = lo_tetra(z);
      c.x = make_octa(yh > zh ? yh - zh : 0, yl > zl ? yl - zl : 0);
      break;
    }
    case opcode_named("ODIF"): c.x = y > z ? y - z : 0; break;
    case opcode_named("MUX"): c.x = (y & c.b) | (z & ~c.b); break;   // b = rM
    case opcode_named("SADD"):
      c.x = tetra_bit_count(hi_tetra(y) & ~hi_tetra(z)) +
            tetra_bit_count(lo_tetra(y) & ~lo_tetra(z));
      break;
    case opcode_named("MOR"): c.x = bool_matrix_mult(y, z, 0); break;
    case opcode_named("MXOR"): c.x = bool_matrix_mult(y, z, 1); break;

    case opcode_named("JMP"): c.next_address = z; break;
    case opcode_named("GETA"): c.x = z; break;
    case opcode_named("GO"):   // the operands were gathered before $X is written
      c.x = c.next_address;
      c.next_address = c.w;
      break;
    default:
      return refused_illegal;   // not an opcode of this family
  }
  return performed;
}
