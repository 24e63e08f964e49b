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
#include "core/semantics.h"

namespace integer_semantics {

constexpr octabyte sign_bit = 0x8000000000000000;

// The shift amount of SL, SLU, SR, SRU: z, or 64 when z is 64 or more.
inline int shift_amount(octabyte z) { return z < 64 ? int(z) : 64; }

inline octabyte compare(bool less, bool greater) {
  return less ? neg_one_octa : greater ? 1 : 0;
}

inline void raise(tetra bit) { cycle.instruction_exceptions |= bit; }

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
// opcode made (#50 to #5F predict taken).
inline void branch(cycle_state& c, int op) {
  int taken = test_condition(c.b, op);
  c.x = octabyte(taken);
  if (taken) c.next_address = c.z;
  bool predicted_taken = (op & 0x10) != 0;
  c.guess_was_good = (taken != 0) == predicted_taken;
  if (c.guess_was_good) {
    c.good_guesses++;
  } else {
    c.bad_guesses++;
    octabyte& clock = machine.g[rC];
    clock = with_lo(clock, lo_tetra(clock) + 2);
  }
}

}  // namespace integer_semantics

// The family comes in five parts, each reached straight from the dispatch
// seam: the four groups below and perform_integer for the rest.

// #40 .. #5F: BN .. PBEV.
[[gnu::always_inline]] inline refusal perform_branch() {
  integer_semantics::branch(cycle, cycle.op);
  return performed;
}

// #60 .. #7F: CS.. keep b = old $X; ZS.. have b = 0.
[[gnu::always_inline]] inline refusal perform_conditional_set() {
  cycle_state& c = cycle;
  c.x = test_condition(c.y, c.op) ? c.z : c.b;
  return performed;
}

// #28 .. #2F: 2ADDU .. 16ADDUI.
[[gnu::always_inline]] inline refusal perform_scaled_add() {
  cycle_state& c = cycle;
  unsigned k = unsigned((c.op & 15) / 2) - 3;
  c.x = oct_add(oct_shift_left(c.y, int(k)), c.z);
  return performed;
}

// #E0 .. #EF: the wyde immediates; y is the old $X.
[[gnu::always_inline]] inline refusal perform_wyde_immediate() {
  cycle_state& c = cycle;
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
[[gnu::always_inline]] inline refusal perform_integer() {
  using namespace integer_semantics;
  cycle_state& c = cycle;
  octabyte* g = machine.g;
  const octabyte y = c.y, z = c.z;
  const int op = c.op;

  switch (op & 0xFE) {
    case 0x18: {   // MUL
      c.x = oct_signed_mult(y, z);
      if (arith.arith_overflow) raise(V_BIT);
      break;
    }
    case 0x1A:     // MULU
      c.x = oct_mult(y, z);
      c.a = g[rH] = arith.arith_aux;
      break;
    case 0x1C:     // DIV
      if (z == 0) {
        c.x = 0;
        c.a = g[rR] = y;
        raise(D_BIT);
      } else {
        c.x = oct_signed_div(y, z);
        c.a = g[rR] = arith.arith_aux;
        if (arith.arith_overflow) raise(V_BIT);
      }
      break;
    case 0x1E:     // DIVU: the dividend is rD * 2^64 + y
      c.x = oct_div(c.b, y, z);
      c.a = g[rR] = arith.arith_aux;
      break;
    case 0x20:     // ADD
      c.x = y + z;
      if (add_overflows(y, z, c.x)) raise(V_BIT);
      break;
    case 0x22: c.x = y + z; break;   // ADDU
    case 0x24:     // SUB
    case 0x34:     // NEG
      c.x = y - z;
      if (sub_overflows(y, z, c.x)) raise(V_BIT);
      break;
    case 0x26:     // SUBU
    case 0x36:     // NEGU
      c.x = y - z;
      break;
    case 0x30:     // CMP
      c.x = compare(std::int64_t(y) < std::int64_t(z), std::int64_t(y) > std::int64_t(z));
      break;
    case 0x32: c.x = compare(y < z, y > z); break;   // CMPU
    case 0x38: {   // SL: overflow when shifting back does not give y
      int s = shift_amount(z);
      c.x = oct_shift_left(y, s);
      c.a = oct_shift_right(c.x, s, 0);
      if (c.a != y) raise(V_BIT);
      break;
    }
    case 0x3A: c.x = oct_shift_left(y, shift_amount(z)); break;       // SLU
    case 0x3C: c.x = oct_shift_right(y, shift_amount(z), 0); break;   // SR
    case 0x3E: c.x = oct_shift_right(y, shift_amount(z), 1); break;   // SRU

    case 0xC0: c.x = y | z; break;      // OR
    case 0xC2: c.x = y | ~z; break;     // ORN
    case 0xC4: c.x = ~(y | z); break;   // NOR
    case 0xC6: c.x = y ^ z; break;      // XOR
    case 0xC8: c.x = y & z; break;      // AND
    case 0xCA: c.x = y & ~z; break;     // ANDN
    case 0xCC: c.x = ~(y & z); break;   // NAND
    case 0xCE: c.x = ~(y ^ z); break;   // NXOR

    case 0xD0: c.x = tetrawise(y, z, tetra_byte_diff); break;   // BDIF
    case 0xD2: c.x = tetrawise(y, z, tetra_wyde_diff); break;   // WDIF
    case 0xD4: {   // TDIF
      tetra yh = hi_tetra(y), yl = lo_tetra(y), zh = hi_tetra(z), zl = lo_tetra(z);
      c.x = make_octa(yh > zh ? yh - zh : 0, yl > zl ? yl - zl : 0);
      break;
    }
    case 0xD6: c.x = y > z ? y - z : 0; break;                 // ODIF
    case 0xD8: c.x = (y & c.b) | (z & ~c.b); break;            // MUX, b = rM
    case 0xDA:     // SADD
      c.x = tetra_bit_count(hi_tetra(y) & ~hi_tetra(z)) +
            tetra_bit_count(lo_tetra(y) & ~lo_tetra(z));
      break;
    case 0xDC: c.x = bool_matrix_mult(y, z, 0); break;   // MOR
    case 0xDE: c.x = bool_matrix_mult(y, z, 1); break;   // MXOR

    case 0xF0: c.next_address = z; break;   // JMP, JMPB
    case 0xF4: c.x = z; break;              // GETA, GETAB
    case 0x9E:     // GO: the operands were gathered before $X is written
      c.x = c.next_address;
      c.next_address = c.w;
      break;
    default:
      return refused_illegal;   // not an opcode of this family
  }
  return performed;
}
