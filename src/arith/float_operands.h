// What the floating-point operations share once their operands are
// unpacked: the working form of one or two operands and the quieting of
// a NaN.
#pragma once
#include "arith/float.h"

namespace float_operands {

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
