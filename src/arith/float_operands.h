// What the floating-point routines share: the bits of the unpacked
// fraction, its normalising shifts, the rounding increment of packing, the
// working form of one or two operands and the quieting of a NaN.
#pragma once
#include <bit>

#include "arith/float.h"

namespace float_operands {

// An unpacked fraction is normalised when bit54 is its leading bit; sums
// and quotients may reach bit55 before they are shifted back.
constexpr octabyte bit54 = octabyte(1) << 54;
constexpr octabyte bit55 = octabyte(1) << 55;

inline bool negative(char s) { return s == '-'; }

// Shifts a nonzero f left until bit 54 is set, lowering e once per place;
// f at or above bit54 is left as it is.
inline void normalise_up(octabyte& f, int& e) {
  if (f == 0 || f >= bit54) return;
  const int k = std::countl_zero(f) - (63 - 54);
  f <<= k;
  e -= k;
}

// Shifts f right until it is below bit55, raising e once per place; a bit
// shifted out stays in the sticky bit 0.
inline void normalise_down(octabyte& f, int& e) {
  while (f >= bit55) {
    f = (f >> 1) | (f & 1);
    e += 1;
  }
}

// Adds the rounding increment of mode r to o, whose two lowest bits are
// the half and sticky bits: long and short packing, and integerize.
template <typename T>
T round_increment(T o, char s, int r) {
  switch (r) {
    case round_up: return negative(s) ? o : T(o + 3);
    case round_down: return negative(s) ? T(o + 3) : o;
    case round_near: return T(o + ((o & 4) ? 2 : 1));
    default: return o;  // round off, or a mode out of range: truncate
  }
}

// One operand unpacked (which clears arith.arith_exceptions).
struct operand {
  octabyte f;
  int e;
  char s;
  float_kind k;
};

inline operand unpack_one(octabyte x) {
  operand o;
  o.k = float_unpack(x, o.f, o.e, o.s);
  return o;
}

// y and z unpacked, y first (unpacking clears arith.arith_exceptions).
struct operand_pair {
  octabyte fy, fz;
  int ey, ez;
  char sy, sz;
  float_kind ky, kz;
};

inline operand_pair unpack_pair(octabyte y, octabyte z) {
  operand_pair p;
  p.ky = float_unpack(y, p.fy, p.ey, p.sy);
  p.kz = float_unpack(z, p.fz, p.ez, p.sz);
  return p;
}

// A signalling NaN becomes quiet and raises invalid.
inline octabyte make_quiet(octabyte x) {
  if (!(x & float_quiet_bit)) {
    arith.arith_exceptions |= I_BIT;
    x |= float_quiet_bit;
  }
  return x;
}

}  // namespace float_operands
