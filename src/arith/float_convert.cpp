// Floating-point comparisons, rounding to integral values, and the
// conversions between floats and 64-bit integers.
#include <utility>
#include "arith/float.h"
#include "arith/float_operands.h"

namespace {

using float_operands::bit54;
using float_operands::negative;
using float_operands::round_increment;

// With the sign bit cleared, the NaNs are exactly the patterns above plus_infinity: the same full
// exponent field, but a nonzero fraction.
bool is_nan(octabyte x) { return (x & ~float_sign_bit) > plus_infinity; }
bool is_zero(octabyte x) { return (x & ~float_sign_bit) == 0; }

}  // namespace

// Returns -1, 0 or 1, or 2 when either operand is a NaN. Operands of equal sign order like
// unsigned integers; the final negation reverses that order for a negative y and turns the
// mixed-sign 1 into -1.
int float_compare(octabyte y, octabyte z) {
  if (is_nan(y) || is_nan(z)) return 2;
  if (is_zero(y) && is_zero(z)) return 0;
  int result;
  if ((y ^ z) & float_sign_bit) {
    result = 1;
  } else {
    result = y > z ? 1 : y == z ? 0 : -1;
  }
  return is_negative(y) ? -result : result;
}

// Returns 1 when y and z are within eps of each other, 0 when they are not, and 2 for a NaN or a
// negative eps. The tolerance scales with the larger exponent, or with the smaller one when s is
// 0. For 1 and 2 with eps 0.25, s = 1 makes diff and scaled both 2^53, giving 1; s = 0 halves
// scaled to 2^52, giving 0.
int float_compare_eps(octabyte y, octabyte z, octabyte eps, int s) {
  auto [ef, ee, se, ke] = float_operands::unpack_one(eps);
  if (negative(se) || ke == kind_nan) return 2;
  if (ke == kind_infinity) ee = 10000;
  auto [fy, fz, ey, ez, sy, sz, ky, kz] = float_operands::unpack_pair(y, z);
  if (ky == kind_nan || kz == kind_nan) return 2;
  switch (4 * ky + kz) {
    case 4 * kind_zero + kind_zero:
      return 1;
    case 4 * kind_zero + kind_number:
    case 4 * kind_number + kind_zero:
      if (s == 0) return 0;
      break;
    case 4 * kind_infinity + kind_zero:
    case 4 * kind_infinity + kind_number:
    case 4 * kind_zero + kind_infinity:
    case 4 * kind_number + kind_infinity:
      return (s == 1 && ee > 1021) ? 1 : 0;
    case 4 * kind_infinity + kind_infinity:
      return (sy == sz || ee > 1022) ? 1 : 0;
    default:
      break;
  }
  // Zeros and subnormals are taken unnormalised, with exponent 0.
  if (ey < 0) {
    fy = y << 2;
    ey = 0;
  }
  if (ez < 0) {
    fz = z << 2;
    ez = 0;
  }
  if (ey < ez || (ey == ez && fy < fz)) {
    std::swap(fy, fz);
    std::swap(ey, ez);
    std::swap(sy, sz);
  }
  int d = ey - ez;
  bool same_signs = negative(sy) == negative(sz);
  if (s == 0) ee -= d;
  // diff stays below 2^56, and an ee of 1023 or more would scale to at least that. Returning here
  // also bounds the left shift below.
  if (ee > 1022) return 1;
  octabyte a = 0;
  bool inexact = false;
  if (d <= 54) {
    a = fz >> d;
    inexact = (a << d) != fz;
  }
  if (inexact) {
    if (ee <= 1019) return 0;
    if (same_signs) {
      a -= 1;
    } else {
      a += 1;
    }
  }
  octabyte diff = same_signs ? fy - a : fy + a;
  if (diff == 0) return 1;
  if (ee <= 967) return 0;
  octabyte scaled = ee > 1020 ? ef << (ee - 1021) : ef >> (1021 - ee);
  return diff <= scaled ? 1 : 0;
}

octabyte float_integerize(octabyte z, int r) {
  if (r == round_current) r = arith.rounding_mode;
  auto [f, e, s, k] = float_operands::unpack_one(z);
  if (k == kind_zero || k == kind_infinity) return z;
  if (k == kind_nan) return float_operands::make_quiet(z);
  if (e > 1073) return float_pack(f, e, s, round_off);  // already integral
  octabyte o;
  if (e <= 1020) {
    o = 1;  // below one half: only a sticky bit
  } else {
    // Keeps the integer part above two low bits, half and sticky, as round_increment expects. For
    // 2.5, o is 10; round_near adds 1 and the mask leaves 8, which stands for 2.
    o = f >> (1074 - e);
    if ((o << (1074 - e)) != f) o |= 1;
  }
  o = round_increment(o, s, r) & ~octabyte(3);
  // A rounding carry into the next binade needs no renormalising, because float_pack adds it into
  // the exponent field.
  if (e >= 1022) return float_pack(o << (1074 - e), e, s, round_off);
  octabyte sign = negative(s) ? float_sign_bit : 0;
  return o != 0 ? (sign | float_one) : sign;
}

octabyte float_to_fixed(octabyte z, int r) {
  if (r == round_current) r = arith.rounding_mode;
  auto [f, e, s, k] = float_operands::unpack_one(z);
  if (k == kind_zero) return 0;
  if (k != kind_number) {
    arith.arith_exceptions |= I_BIT;
    return z;
  }
  // Rounding first leaves no fraction bits, so the right shift below loses nothing.
  octabyte t = float_integerize(z, r);
  if (float_unpack(t, f, e, s) == kind_zero) return 0;
  octabyte integer;
  // 2^63 is bit54 shifted up 9 places; from 63 places on, nothing is left.
  constexpr int two_to_63_exponent = integer_exponent + 9;
  if (e <= integer_exponent) {
    integer = f >> (integer_exponent - e);
  } else {
    bool minus_two_to_63 = e == two_to_63_exponent && f == bit54 && negative(s);
    if (e > two_to_63_exponent || (e == two_to_63_exponent && !minus_two_to_63))
      arith.arith_exceptions |= W_BIT;
    integer = e > integer_exponent + 63 ? 0 : f << (e - integer_exponent);
  }
  return negative(s) ? ~integer + 1 : integer;
}

octabyte fixed_to_float(octabyte z, int r, int u, int is_short) {
  arith.arith_exceptions = 0;
  if (z == 0) return 0;
  if (r == round_current) r = arith.rounding_mode;
  char s = '+';
  octabyte f = z;
  if (u == 0 && is_negative(z)) {
    s = '-';
    f = ~z + 1;
  }
  int e = integer_exponent;
  float_operands::normalise_up(f, e);
  float_operands::normalise_down(f, e);
  // Rounding happens once, to short precision; the long packing that follows is then exact. The
  // flags are saved around short_float_unpack because it clears them.
  if (is_short) {
    tetra t = short_float_pack(f, e, s, r);
    tetra flags = arith.arith_exceptions;
    short_float_unpack(t, f, e, s);
    arith.arith_exceptions = flags;
  }
  return float_pack(f, e, s, r);
}
