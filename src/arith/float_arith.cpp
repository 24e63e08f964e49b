// Floating-point multiplication, division, addition, square root and
// remainder on the unpacked form.
#include <algorithm>
#include <utility>
#include "arith/float.h"
#include "arith/float_operands.h"

namespace {

using u128 = unsigned __int128;
using float_operands::make_quiet;
using float_operands::unpack_pair;

constexpr octabyte bit54 = octabyte(1) << 54;
constexpr octabyte bit55 = octabyte(1) << 55;

bool negative(char s) { return s == '-'; }
char opposite(char s) { return negative(s) ? '+' : '-'; }
// The sign of a product or quotient: negative exactly when one operand is.
char combined_sign(char a, char b) { return negative(a) != negative(b) ? '-' : '+'; }
octabyte signed_value(octabyte magnitude, char s) {
  return negative(s) ? magnitude | float_sign_bit : magnitude;
}

// The result when y or z is a NaN: z wins whenever it is one.
octabyte nan_result(octabyte y, float_kind ky, octabyte z, float_kind kz) {
  if (kz == kind_nan) {
    if (ky == kind_nan && !(y & float_quiet_bit)) arith.arith_exceptions |= I_BIT;
    return make_quiet(z);
  }
  return make_quiet(y);
}

octabyte invalid_nan(char s) {
  arith.arith_exceptions |= I_BIT;
  return signed_value(default_nan, s);
}

// The sign of an exact zero sum of operands with signs a and b.
char zero_sum_sign(char a, char b) {
  if (negative(a) == negative(b)) return a;
  return arith.rounding_mode == round_down ? '-' : '+';
}

}  // namespace

octabyte float_mult(octabyte y, octabyte z) {
  auto [fy, fz, ey, ez, sy, sz, ky, kz] = unpack_pair(y, z);
  if (ky == kind_nan || kz == kind_nan) return nan_result(y, ky, z, kz);
  char s = combined_sign(sy, sz);
  switch (4 * ky + kz) {
    case 4 * kind_zero + kind_infinity:
    case 4 * kind_infinity + kind_zero:
      return invalid_nan(s);
    case 4 * kind_number + kind_infinity:
    case 4 * kind_infinity + kind_number:
    case 4 * kind_infinity + kind_infinity:
      return signed_value(plus_infinity, s);
    case 4 * kind_number + kind_number:
      break;
    default:  // a zero times a zero or a number
      return signed_value(0, s);
  }
  int e = ey + ez - 1021;
  u128 product = u128(fy) * u128(fz << 9);
  octabyte p = octabyte(product >> 64);
  octabyte q = octabyte(product);
  if (p < bit54) {
    p <<= 1;
    e -= 1;
  }
  if (q != 0) p |= 1;
  return float_pack(p, e, s, arith.rounding_mode);
}

octabyte float_div(octabyte y, octabyte z) {
  auto [fy, fz, ey, ez, sy, sz, ky, kz] = unpack_pair(y, z);
  if (ky == kind_nan || kz == kind_nan) return nan_result(y, ky, z, kz);
  char s = combined_sign(sy, sz);
  switch (4 * ky + kz) {
    case 4 * kind_zero + kind_zero:
    case 4 * kind_infinity + kind_infinity:
      return invalid_nan(s);
    case 4 * kind_number + kind_zero:
      arith.arith_exceptions |= Z_BIT;
      return signed_value(plus_infinity, s);
    case 4 * kind_infinity + kind_zero:
    case 4 * kind_infinity + kind_number:
      return signed_value(plus_infinity, s);
    case 4 * kind_number + kind_number:
      break;
    default:  // a zero or a number divided by a number or an infinity
      return signed_value(0, s);
  }
  int e = ey - ez + 1021;
  octabyte divisor = fz << 9;
  u128 dividend = u128(fy) << 64;
  octabyte q = octabyte(dividend / divisor);
  octabyte remainder = octabyte(dividend % divisor);
  if (q >= bit55) {
    remainder |= q & 1;
    q >>= 1;
    e += 1;
  }
  if (remainder != 0) q |= 1;
  return float_pack(q, e, s, arith.rounding_mode);
}

octabyte float_add(octabyte y, octabyte z) {
  auto [fy, fz, ey, ez, sy, sz, ky, kz] = unpack_pair(y, z);
  if (ky == kind_nan || kz == kind_nan) return nan_result(y, ky, z, kz);
  switch (4 * ky + kz) {
    case 4 * kind_zero + kind_zero:
      return signed_value(0, zero_sum_sign(sy, sz));
    case 4 * kind_zero + kind_number:
      return float_pack(fz, ez, sz, round_off);  // z itself
    case 4 * kind_number + kind_zero:
      return float_pack(fy, ey, sy, round_off);  // y itself
    case 4 * kind_zero + kind_infinity:
    case 4 * kind_number + kind_infinity:
      return signed_value(plus_infinity, sz);
    case 4 * kind_infinity + kind_zero:
    case 4 * kind_infinity + kind_number:
      return signed_value(plus_infinity, sy);
    case 4 * kind_infinity + kind_infinity:
      if (negative(sy) != negative(sz)) return invalid_nan(sz);
      return signed_value(plus_infinity, sz);
    default:
      break;
  }
  if ((y ^ z) == float_sign_bit) return signed_value(0, zero_sum_sign(sy, sz));
  if (ey < ez || (ey == ez && fy < fz)) {
    std::swap(fy, fz);
    std::swap(ey, ez);
    std::swap(sy, sz);
  }
  bool opposite_signs = negative(sy) != negative(sz);
  int e = ey;
  int d = ey - ez;
  if (d > 53) {
    fz = 1;  // only a sticky bit remains of the smaller operand
  } else if (d >= 3) {
    if (opposite_signs) {  // one guard bit more for the subtraction
      fy <<= 1;
      d -= 1;
      e -= 1;
    }
    octabyte shifted = fz >> d;
    if ((shifted << d) != fz) shifted |= 1;
    fz = shifted;
  } else {
    fz >>= d;  // the two lowest bits of fz are zero: nothing is lost
  }
  octabyte f;
  if (!opposite_signs) {
    f = fy + fz;
  } else {
    f = fy - fz;
  }
  if (f >= bit55) {
    f = (f >> 1) | (f & 1);
    e += 1;
  } else {
    while (f < bit54) {
      f <<= 1;
      e -= 1;
    }
  }
  return float_pack(f, e, sy, arith.rounding_mode);
}

octabyte float_sqrt(octabyte z, int r) {
  if (r == round_current) r = arith.rounding_mode;
  auto [f, e, s, k] = float_operands::unpack_one(z);
  if (negative(s) && k != kind_zero) return invalid_nan('-');
  if (k == kind_nan) return make_quiet(z);
  if (k != kind_number) return z;  // a zero or +infinity
  int xe = (e + 1022) >> 1;  // rounds toward minus infinity
  if (e & 1) f <<= 1;
  // The root of f * 2^52, one bit per pair of radicand bits. The radicand
  // has 54 pairs: the 28 pairs of f (bits 55..0), then 26 pairs of zeros.
  octabyte root = 0, rem = 0;
  for (int pair = 53; pair >= 0; pair--) {
    octabyte digits = pair >= 26 ? (f >> (2 * (pair - 26))) & 3 : 0;
    rem = (rem << 2) | digits;
    octabyte trial = (root << 2) | 1;
    root <<= 1;
    if (rem >= trial) {
      rem -= trial;
      root |= 1;
    }
  }
  octabyte x = root << 1;
  if (rem != 0) x |= 1;
  return float_pack(x, xe, '+', r);
}

octabyte float_rem_step(octabyte y, octabyte z, int bound) {
  auto [fy, fz, ey, ez, sy, sz, ky, kz] = unpack_pair(y, z);
  if (ky == kind_nan || kz == kind_nan) return nan_result(y, ky, z, kz);
  if (ky == kind_infinity || kz == kind_zero) return invalid_nan(sy);
  if (ky == kind_zero || kz == kind_infinity) return y;
  // y - n * z with n the integer nearest y / z, ties to even n. The last
  // step chooses between the partial remainder and its distance to |z|,
  // both on the scale of z.
  bool odd = false;
  // The bindings are passed in: a lambda may not capture them everywhere.
  auto final_choice = [](octabyte fy, octabyte fz, int ez, char sy, bool odd) {
    octabyte t = fz - fy;
    octabyte f = fy;
    char s = sy;
    if (!(t > fy || (t == fy && !odd))) {
      f = t;
      s = opposite(sy);
    }
    int e = ez;
    while (f < bit54) {
      f <<= 1;
      e -= 1;
    }
    return float_pack(f, e, s, round_off);
  };
  int limit = std::max(ey - bound, ez);
  while (ey >= limit) {
    if (fy == fz) return signed_value(0, sy);
    if (fy < fz) {
      if (ey == ez) return final_choice(fy, fz, ez, sy, odd);
      ey -= 1;
      fy <<= 1;
    }
    fy -= fz;
    if (ey == ez) odd = true;  // the quotient's last bit is 1
    while (fy < bit54) {
      fy <<= 1;
      ey -= 1;
    }
  }
  if (ey >= ez) {  // the bound stopped the reduction early
    arith.arith_exceptions |= remainder_incomplete_bit;
    return float_pack(fy, ey, sy, round_off);
  }
  if (ey < ez - 1) return float_pack(fy, ey, sy, round_off);  // below |z| / 2
  fy >>= 1;
  return final_choice(fy, fz, ez, sy, odd);
}
