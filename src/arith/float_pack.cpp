// Unpacking and packing of long and short floats, with rounding and the
// exception flags of the packing step; the short-float load and store.
#include "arith/float.h"
#include "arith/float_operands.h"

using float_operands::bit54;
using float_operands::flag_if;
using float_operands::normalise_up;
using float_operands::round_increment;
using float_operands::scaled;

// Only for exponent fields 0 and all ones: the shift and mask keep just the 52 fraction bits, at
// bits 2 to 53, so a normal x would lose its exponent here.
unpacked_float float_unpack_unusual(octabyte x) {
  const bool negative = is_negative(x);
  const octabyte f = (x << 2) & (bit54 - 1);
  if ((x & ~float_sign_bit) >= plus_infinity)
    return {f | bit54, long_overflow_exponent, negative, f == 0 ? kind_infinity : kind_nan};
  if (f == 0) return {f, zero_exponent, negative, kind_zero};
  // Subnormals have the scale of exponent field 1, whose e is 0. The smallest, x = 1, has f = 4
  // and becomes f = 2^54 with e = -52.
  const scaled n = normalise_up(f, 0);  // a subnormal
  return {n.f, n.e, negative, kind_number};
}

unpacked_float short_float_unpack(tetra x) {
  const bool negative = (x & 0x80000000u) != 0;
  octabyte f = octabyte(x & 0x7FFFFF) << 31;
  int E = int((x >> 23) & 0xFF);
  if (E == 0) {
    if ((x & 0x7FFFFFFFu) == 0) return {f, zero_exponent, negative, kind_zero};
    const scaled n = normalise_up(f, short_exponent_base);
    return {n.f, n.e, negative, kind_number};
  }
  const int e = E + short_exponent_base - 1;
  f |= bit54;
  if (E < 255) return {f, e, negative, kind_number};
  return {f, e, negative, (x & 0x7FFFFFFFu) == short_infinity ? kind_infinity : kind_nan};
}

float_result float_pack(octabyte f, int e, bool negative, rounding r) {
  return float_operands::pack(f, e, negative, r);
}

float_result float_operands::pack_unusual(octabyte f, int e, bool negative, rounding r) {
  octabyte o;
  if (e >= long_overflow_exponent) {  // overflow: the result is an infinity
    e = long_exponent_field_max;
    o = 0;
  } else if (e < -54) {
    o = 1;  // only the sticky bit survives
    e = 0;
  } else {
    o = f >> -e;
    // Folds the bits shifted out into bit 0; without it a value just above a halfway point would
    // round as a tie.
    if ((o << -e) != f) o |= 1;
    e = 0;
  }
  tetra exceptions = flag_if(o & 3, X_BIT);
  // For f = 2^54 and e = -54, o is 1: to nearest gives 2 >> 2 = 0, but round_up on a positive
  // value gives 4 >> 2 = 1, the smallest subnormal.
  o = round_increment(o, negative, r);
  o >>= 2;
  o += octabyte(e) << 52;
  if (hi_tetra(o) >= 0x7FF00000) {
    exceptions |= O_BIT | X_BIT;
  } else if (hi_tetra(o) < 0x00100000) {
    // Judged after rounding: a carry up to 2^52 is the smallest normal number and sets no U_BIT,
    // while an exact subnormal does set it.
    exceptions |= U_BIT;
  }
  if (negative) o |= float_sign_bit;
  return {o, exceptions};
}

short_float_result short_float_pack(octabyte f, int e, bool negative, rounding r) {
  tetra exceptions = 0;
  tetra o;
  if (e >= short_overflow_exponent) {  // overflow: the short infinity
    // With o at 0 no leading bit adds one to the exponent field, so e is one higher to make up for
    // it.
    e = short_overflow_exponent + 1;
    o = 0;
  } else {
    o = tetra(f >> 29);
    if (f & ((octabyte(1) << 29) - 1)) o |= 1;
    if (e < short_exponent_base) {
      if (e <= short_exponent_base - 26) {
        o = 1;  // only the sticky bit survives
      } else {
        int k = short_exponent_base - e;
        tetra shifted = o >> k;
        if ((shifted << k) != o) shifted |= 1;
        o = shifted;
      }
      e = short_exponent_base;
    }
  }
  if (o & 3) exceptions |= X_BIT;
  o = round_increment(o, negative, r);
  // The leading bit lands on bit 23 and adds one to the exponent field, as does a rounding carry:
  // o = 0x3FFFFFF to nearest becomes 0x4000001, then 0x1000000, a zero fraction one binade up.
  o = (o >> 2) + (tetra(e - short_exponent_base) << 23);
  if (o >= short_infinity) {
    exceptions |= O_BIT | X_BIT;
  } else if (o < 0x00800000) {
    exceptions |= U_BIT;
  }
  if (negative) o |= 0x80000000u;
  return {o, exceptions};
}

octabyte load_short_float(tetra t) {
  const unpacked_float u = short_float_unpack(t);
  octabyte sign = u.negative ? float_sign_bit : 0;
  switch (u.kind) {
    case kind_zero:
      return sign;
    case kind_number:
      return float_pack(u.f, u.e, u.negative, round_off).value;  // exact: no rounding happens
    case kind_infinity:
      return sign | plus_infinity;
    case kind_nan:
    default:  // the short fraction moves to the top; a signalling NaN stays so
      return sign | plus_infinity | (octabyte(t & 0x7FFFFF) << 29);
  }
}

short_float_result store_short_float(octabyte x, rounding r) {
  const unpacked_float u = float_unpack(x);
  tetra sign = u.negative ? 0x80000000u : 0;
  switch (u.kind) {
    case kind_zero:
      return {sign, 0};
    case kind_number:
      return short_float_pack(u.f, u.e, u.negative, r);
    case kind_infinity:
      return {sign | short_infinity, 0};
    case kind_nan:
    default: {
      // Quieting comes before the cut to 23 fraction bits: a payload held only in the low 29 bits
      // would otherwise leave fraction 0, which reads as infinity.
      const float_result q = float_operands::make_quiet(x);
      return {sign | short_infinity | tetra((q.value >> 29) & 0x7FFFFF), q.exceptions};
    }
  }
}
