// Unpacking and packing of long and short floats, with rounding and the
// exception flags of the packing step; the short-float load and store.
#include "arith/float.h"
#include "arith/float_operands.h"

using float_operands::bit54;
using float_operands::negative;
using float_operands::normalise_up;
using float_operands::round_increment;

// For a number, e is one below the exponent field, because float_pack adds the leading bit of f
// into that field. Thus 1.0, with field 1023, unpacks to f = bit54 and e = 1022.
float_kind float_unpack(octabyte x, octabyte& f, int& e, char& s) {
  arith.arith_exceptions = 0;
  s = is_negative(x) ? '-' : '+';
  f = (x << 2) & ((octabyte(1) << 54) - 1);
  int E = int((x >> 52) & 0x7FF);
  if (E == 0) {
    if (f == 0) {
      e = zero_exponent;
      return kind_zero;
    }
    // Field 0 has the same scale as field 1, hence e = 0 before normalising. The smallest
    // subnormal, x = 1, starts with f = 4 and ends with f = bit54, e = -52.
    e = 0;
    normalise_up(f, e);
    return kind_number;
  }
  e = E - 1;
  f |= bit54;
  if (E < long_exponent_field_max) return kind_number;
  return (f == bit54) ? kind_infinity : kind_nan;
}

// Rebases the exponent to the long scale, so that f and e mean the same as after float_unpack and
// either packing routine can take them.
float_kind short_float_unpack(tetra x, octabyte& f, int& e, char& s) {
  arith.arith_exceptions = 0;
  s = (x & 0x80000000u) ? '-' : '+';
  f = octabyte(x & 0x7FFFFF) << 31;
  int E = int((x >> 23) & 0xFF);
  if (E == 0) {
    if ((x & 0x7FFFFFFFu) == 0) {
      e = zero_exponent;
      return kind_zero;
    }
    e = short_exponent_base;
    normalise_up(f, e);
    return kind_number;
  }
  e = E + short_exponent_base - 1;
  f |= bit54;
  if (E < 255) return kind_number;
  return ((x & 0x7FFFFFFFu) == short_infinity) ? kind_infinity : kind_nan;
}

octabyte float_pack(octabyte f, int e, char s, int r) {
  octabyte o;
  if (e >= long_overflow_exponent) {  // overflow: the result is an infinity
    e = long_exponent_field_max;
    // Rounding adds at most 3 to this zero and the shift drops it, so overflow gives infinity in
    // every rounding mode.
    o = 0;
  } else if (e < 0) {
    if (e < -54) {
      o = 1;  // only the sticky bit survives
    } else {
      // Shifts a result too small for a normal float to the subnormal scale; lost bits stay in the
      // sticky bit, where rounding and X_BIT still see them.
      o = f >> -e;
      if ((o << -e) != f) o |= 1;
    }
    e = 0;
  } else {
    o = f;
  }
  if (o & 3) arith.arith_exceptions |= X_BIT;
  o = round_increment(o, s, r);
  o >>= 2;
  // The leading bit, now bit 52, raises the field to e + 1. A rounding carry raises it once more
  // and leaves a zero fraction, so the largest finite value can round to infinity, which the next
  // test catches.
  o += octabyte(e) << 52;
  if (hi_tetra(o) >= 0x7FF00000) {
    arith.arith_exceptions |= O_BIT | X_BIT;
  } else if (hi_tetra(o) < 0x00100000) {
    // Set for a result below the smallest normal float, even when it is exact.
    arith.arith_exceptions |= U_BIT;
  }
  if (negative(s)) o |= float_sign_bit;
  return o;
}

tetra short_float_pack(octabyte f, int e, char s, int r) {
  tetra o;
  if (e >= short_overflow_exponent) {  // overflow: the short infinity
    e = short_overflow_exponent + 1;
    o = 0;
  } else {
    // Goes straight from f to 24 significant bits plus half and sticky, so the value is rounded
    // only once.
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
  if (o & 3) arith.arith_exceptions |= X_BIT;
  o = round_increment(o, s, r);
  o = (o >> 2) + (tetra(e - short_exponent_base) << 23);
  if (o >= short_infinity) {
    arith.arith_exceptions |= O_BIT | X_BIT;
  } else if (o < 0x00800000) {
    arith.arith_exceptions |= U_BIT;
  }
  if (negative(s)) o |= 0x80000000u;
  return o;
}

octabyte load_short_float(tetra t) {
  octabyte f;
  int e;
  char s;
  float_kind k = short_float_unpack(t, f, e, s);
  octabyte sign = negative(s) ? float_sign_bit : 0;
  switch (k) {
    case kind_zero:
      return sign;
    case kind_number:
      return float_pack(f, e, s, round_off);  // exact: no rounding happens
    case kind_infinity:
      return sign | plus_infinity;
    case kind_nan:
    default:  // the short fraction moves to the top; a signalling NaN stays so
      return sign | plus_infinity | (octabyte(t & 0x7FFFFF) << 29);
  }
}

tetra store_short_float(octabyte x) {
  octabyte f;
  int e;
  char s;
  float_kind k = float_unpack(x, f, e, s);
  tetra sign = negative(s) ? 0x80000000u : 0;
  switch (k) {
    case kind_zero:
      return sign;
    case kind_number:
      return short_float_pack(f, e, s, arith.rounding_mode);
    case kind_infinity:
      return sign | short_infinity;
    case kind_nan:
    default:
      // Quieting comes before the narrowing: a NaN whose fraction lies only in the low 29 bits
      // would otherwise lose it and become an infinity.
      if (!(x & float_quiet_bit)) {
        x |= float_quiet_bit;
        arith.arith_exceptions |= I_BIT;
      }
      return sign | short_infinity | tetra((x >> 29) & 0x7FFFFF);
  }
}
