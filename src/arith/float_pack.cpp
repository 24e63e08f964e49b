// Unpacking and packing of long and short floats, with rounding and the
// exception flags of the packing step; the short-float load and store.
#include <bit>
#include "arith/float.h"

namespace {

constexpr octabyte bit54 = octabyte(1) << 54;

bool negative(char s) { return s == '-'; }

// Adds the rounding increment of mode r to o, whose two lowest bits are
// the half and sticky bits. Shared in shape by both pack routines.
template <typename T>
T round_increment(T o, char s, int r) {
  switch (r) {
    case round_up: return negative(s) ? o : T(o + 3);
    case round_down: return negative(s) ? T(o + 3) : o;
    case round_near: return T(o + ((o & 4) ? 2 : 1));
    default: return o;  // round off, or a mode out of range: truncate
  }
}

// Shifts f left until bit 54 is set, lowering e once per place.
void normalise(octabyte& f, int& e) {
  int k = std::countl_zero(f) - (63 - 54);
  f <<= k;
  e -= k;
}

}  // namespace

float_kind float_unpack(octabyte x, octabyte& f, int& e, char& s) {
  arith.arith_exceptions = 0;
  s = is_negative(x) ? '-' : '+';
  f = (x << 2) & ((octabyte(1) << 54) - 1);
  int E = int((x >> 52) & 0x7FF);
  if (E == 0) {
    if (f == 0) {
      e = -1000;
      return kind_zero;
    }
    e = 0;
    normalise(f, e);
    return kind_number;
  }
  e = E - 1;
  f |= bit54;
  if (E < 2047) return kind_number;
  return (f == bit54) ? kind_infinity : kind_nan;
}

float_kind short_float_unpack(tetra x, octabyte& f, int& e, char& s) {
  arith.arith_exceptions = 0;
  s = (x & 0x80000000u) ? '-' : '+';
  f = octabyte(x & 0x7FFFFF) << 31;
  int E = int((x >> 23) & 0xFF);
  if (E == 0) {
    if ((x & 0x7FFFFFFFu) == 0) {
      e = -1000;
      return kind_zero;
    }
    e = 896;
    normalise(f, e);
    return kind_number;
  }
  e = E + 895;
  f |= bit54;
  if (E < 255) return kind_number;
  return ((x & 0x7FFFFFFFu) == short_infinity) ? kind_infinity : kind_nan;
}

octabyte float_pack(octabyte f, int e, char s, int r) {
  octabyte o;
  if (e >= 2046) {  // overflow: the result is an infinity
    e = 2047;
    o = 0;
  } else if (e < 0) {
    if (e < -54) {
      o = 1;  // only the sticky bit survives
    } else {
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
  o += octabyte(e) << 52;
  if (hi_tetra(o) >= 0x7FF00000) {
    arith.arith_exceptions |= O_BIT | X_BIT;
  } else if (hi_tetra(o) < 0x00100000) {
    arith.arith_exceptions |= U_BIT;
  }
  if (negative(s)) o |= float_sign_bit;
  return o;
}

tetra short_float_pack(octabyte f, int e, char s, int r) {
  tetra o;
  if (e >= 1150) {  // overflow: the short infinity
    e = 1151;
    o = 0;
  } else {
    o = tetra(f >> 29);
    if (f & ((octabyte(1) << 29) - 1)) o |= 1;
    if (e < 896) {
      if (e <= 870) {
        o = 1;
      } else {
        int k = 896 - e;
        tetra shifted = o >> k;
        if ((shifted << k) != o) shifted |= 1;
        o = shifted;
      }
      e = 896;
    }
  }
  if (o & 3) arith.arith_exceptions |= X_BIT;
  o = round_increment(o, s, r);
  o = (o >> 2) + (tetra(e - 896) << 23);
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
      if (!(x & float_quiet_bit)) {
        x |= float_quiet_bit;
        arith.arith_exceptions |= I_BIT;
      }
      return sign | short_infinity | tetra((x >> 29) & 0x7FFFFF);
  }
}
