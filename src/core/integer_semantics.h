// The integer family: arithmetic, comparison, shifts, branches,
// conditional sets, bitwise and byte-parallel operations, wyde
// immediates, and the jumps JMP, GETA and GO. The engine has gathered y,
// z and b by the row's flags (for a branch b is $X and z the target; for
// a wyde immediate z is YZ in its wyde and y the old $X) and writes x
// into $X afterwards.
#pragma once
#include "core/integer.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/machine.h"

namespace integer_semantics {

constexpr octabyte sign_bit = 0x8000000000000000;

// The shift amount of SL, SLU, SR, SRU: z, or 64 when z is 64 or more.
constexpr int shift_amount(octabyte z) { return z < 64 ? int(z) : 64; }

constexpr octabyte compare(bool less, bool greater) {
  return less ? neg_one_octa : greater ? 1 : 0;
}

// Overflow of x = y + z and of x = y - z, by the sign bits.
constexpr bool add_overflows(octabyte y, octabyte z, octabyte x) {
  return ((y ^ z) & sign_bit) == 0 && ((x ^ y) & sign_bit) != 0;
}
constexpr bool sub_overflows(octabyte y, octabyte z, octabyte x) {
  return ((x ^ z) & sign_bit) == 0 && ((x ^ y) & sign_bit) != 0;
}

inline octabyte tetrawise(octabyte y, octabyte z, tetra (*f)(tetra, tetra)) {
  return make_octa(f(hi_tetra(y), hi_tetra(z)), f(lo_tetra(y), lo_tetra(z)));
}

// 2ADDU .. 16ADDUI shift y by 1 to 4 bits.
constexpr int scale_of(byte op) { return (op - opcode_named("2ADDU")) / 2 + 1; }

}  // namespace integer_semantics

template <byte op, class E>
[[gnu::always_inline]] inline outcome integer_meaning(E& e, operands& o) {
  using namespace integer_semantics;
  constexpr instruction_family this_family = family_integer;
  [[maybe_unused]] auto& [x, y, z, a, b, w] = o;

  if constexpr (false) {
  }
  MEANING(MUL, MULI) {
    const octa_product p = oct_signed_mult(y, z);
    x = p.lo;
    if (p.overflow) e.raise(V_BIT);
  }
  MEANING(MULU, MULUI) {
    const octa_product p = oct_mult(y, z);
    x = p.lo;
    e.set_special(rH, a = p.hi);
  }
  MEANING(DIV, DIVI) {
    if (z == 0) {
      e.raise(D_BIT);
      x = 0;
      e.set_special(rR, a = y);
    } else {
      const octa_quotient q = oct_signed_div(y, z);
      if (q.overflow) e.raise(V_BIT);
      x = q.quotient;
      e.set_special(rR, a = q.remainder);
    }
  }
  MEANING(DIVU, DIVUI) {   // the dividend is rD * 2^64 + y (b = rD)
    const octa_quotient q = oct_div(b, y, z);
    x = q.quotient;
    e.set_special(rR, a = q.remainder);
  }
  MEANING(ADD, ADDI) {
    x = y + z;
    if (add_overflows(y, z, x)) e.raise(V_BIT);
  }
  MEANING(ADDU, ADDUI) { x = y + z; }
  MEANING(SUB, SUBI) {
    x = y - z;
    if (sub_overflows(y, z, x)) e.raise(V_BIT);
  }
  MEANING(SUBU, SUBUI) { x = y - z; }
  MEANING(2ADDU, 16ADDUI) { x = (y << scale_of(op)) + z; }
  MEANING(CMP, CMPI) {
    x = compare(std::int64_t(y) < std::int64_t(z), std::int64_t(y) > std::int64_t(z));
  }
  MEANING(CMPU, CMPUI) { x = compare(y < z, y > z); }
  MEANING(NEG, NEGI) {   // y is the Y field
    x = y - z;
    if (sub_overflows(y, z, x)) e.raise(V_BIT);
  }
  MEANING(NEGU, NEGUI) { x = y - z; }
  MEANING(SL, SLI) {   // overflow when shifting back does not give y
    const int s = shift_amount(z);
    x = oct_shift_left(y, s);
    a = oct_shift_right(x, s, 0);
    if (a != y) e.raise(V_BIT);
  }
  MEANING(SLU, SLUI) { x = oct_shift_left(y, shift_amount(z)); }
  MEANING(SR, SRI) { x = oct_shift_right(y, shift_amount(z), 0); }
  MEANING(SRU, SRUI) { x = oct_shift_right(y, shift_amount(z), 1); }

  MEANING(BN, PBEVB) {   // b is $X, z the target
    const bool taken = test_condition(b, op);
    x = taken;   // the trace shows whether it was taken
    e.guess(taken == predicts_taken(op));
    if (taken) e.jump(z);
  }
  MEANING(CSN, ZSEVI) {   // b is the old $X for CS.., 0 for ZS..
    x = test_condition(y, op) ? z : b;
  }

  MEANING(OR, ORI) { x = y | z; }
  MEANING(ORN, ORNI) { x = y | ~z; }
  MEANING(NOR, NORI) { x = ~(y | z); }
  MEANING(XOR, XORI) { x = y ^ z; }
  MEANING(AND, ANDI) { x = y & z; }
  MEANING(ANDN, ANDNI) { x = y & ~z; }
  MEANING(NAND, NANDI) { x = ~(y & z); }
  MEANING(NXOR, NXORI) { x = ~(y ^ z); }
  MEANING(BDIF, BDIFI) { x = tetrawise(y, z, tetra_byte_diff); }
  MEANING(WDIF, WDIFI) { x = tetrawise(y, z, tetra_wyde_diff); }
  MEANING(TDIF, TDIFI) {
    const tetra yh = hi_tetra(y), yl = lo_tetra(y), zh = hi_tetra(z), zl = lo_tetra(z);
    x = make_octa(yh > zh ? yh - zh : 0, yl > zl ? yl - zl : 0);
  }
  MEANING(ODIF, ODIFI) { x = y > z ? y - z : 0; }
  MEANING(MUX, MUXI) { x = (y & b) | (z & ~b); }   // b = rM
  MEANING(SADD, SADDI) {
    x = tetra_bit_count(hi_tetra(y) & ~hi_tetra(z)) + tetra_bit_count(lo_tetra(y) & ~lo_tetra(z));
  }
  MEANING(MOR, MORI) { x = bool_matrix_mult(y, z, 0); }
  MEANING(MXOR, MXORI) { x = bool_matrix_mult(y, z, 1); }

  // z is YZ in its wyde, y the old $X.
  MEANING(SETH, SETL) { x = z; }
  MEANING(INCH, INCL) { x = y + z; }
  MEANING(ORH, ORL) { x = y | z; }
  MEANING(ANDNH, ANDNL) { x = y & ~z; }

  MEANING(GO, GOI) {   // the operands were gathered before $X is written
    x = e.next_address();
    e.jump(w);
  }
  MEANING(JMP, JMPB) { e.jump(z); }
  MEANING(GETA, GETAB) { x = z; }
  else static_assert(no_meaning_for<op>, "a row of the integer family has no meaning");
  return performed;
}
