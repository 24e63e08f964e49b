// Floating-point multiplication, division, addition, square root and
// remainder on the unpacked form.
#include <algorithm>
#include <utility>
#include "arith/float.h"
#include "arith/float_operands.h"

namespace {

using u128 = unsigned __int128;
using float_operands::make_quiet;
using float_operands::scaled;
using float_operands::signed_value;
using float_operands::unpack_pair;

using float_operands::bit54;
using float_operands::bit55;
using float_operands::normalise_down;
using float_operands::normalise_up;

// The result when y or z is a NaN: z wins whenever it is one.
float_result nan_result(octabyte y, float_kind ky, octabyte z, float_kind kz) {
  if (kz == kind_nan) {
    float_result q = make_quiet(z);
    if (ky == kind_nan && !(y & float_quiet_bit)) q.exceptions |= I_BIT;
    return q;
  }
  return make_quiet(y);
}

float_result invalid_nan(bool negative) { return {signed_value(default_nan, negative), I_BIT}; }

float_result exact(octabyte value) { return {value, 0}; }

// The sign of an exact zero sum of operands with signs a and b.
bool zero_sum_negative(bool a, bool b, rounding r) {
  if (a == b) return a;
  return r == round_down;
}

}  // namespace

float_result float_mult(octabyte y, octabyte z, rounding r) {
  auto [uy, uz] = unpack_pair(y, z);
  if (uy.kind == kind_nan || uz.kind == kind_nan) return nan_result(y, uy.kind, z, uz.kind);
  const bool s = uy.negative != uz.negative;
  switch (4 * uy.kind + uz.kind) {
    case 4 * kind_zero + kind_infinity:
    case 4 * kind_infinity + kind_zero:
      return invalid_nan(s);
    case 4 * kind_number + kind_infinity:
    case 4 * kind_infinity + kind_number:
    case 4 * kind_infinity + kind_infinity:
      return exact(signed_value(plus_infinity, s));
    case 4 * kind_number + kind_number:
      break;
    default:  // a zero times a zero or a number
      return exact(signed_value(0, s));
  }
  int e = uy.e + uz.e - 1021;
  u128 product = u128(uy.f) * u128(uz.f << 9);
  octabyte p = octabyte(product >> 64);
  octabyte q = octabyte(product);
  if (p < bit54) {
    p <<= 1;
    e -= 1;
  }
  if (q != 0) p |= 1;
  return float_pack(p, e, s, r);
}

float_result float_div(octabyte y, octabyte z, rounding r) {
  auto [uy, uz] = unpack_pair(y, z);
  if (uy.kind == kind_nan || uz.kind == kind_nan) return nan_result(y, uy.kind, z, uz.kind);
  const bool s = uy.negative != uz.negative;
  switch (4 * uy.kind + uz.kind) {
    case 4 * kind_zero + kind_zero:
    case 4 * kind_infinity + kind_infinity:
      return invalid_nan(s);
    case 4 * kind_number + kind_zero:
      return {signed_value(plus_infinity, s), Z_BIT};
    case 4 * kind_infinity + kind_zero:
    case 4 * kind_infinity + kind_number:
      return exact(signed_value(plus_infinity, s));
    case 4 * kind_number + kind_number:
      break;
    default:  // a zero or a number divided by a number or an infinity
      return exact(signed_value(0, s));
  }
  int e = uy.e - uz.e + 1021;
  octabyte divisor = uz.f << 9;
  u128 dividend = u128(uy.f) << 64;
  octabyte q = octabyte(dividend / divisor);
  octabyte remainder = octabyte(dividend % divisor);
  if (q >= bit55) {
    remainder |= q & 1;
    q >>= 1;
    e += 1;
  }
  if (remainder != 0) q |= 1;
  return float_pack(q, e, s, r);
}

float_result float_add(octabyte y, octabyte z, rounding r) {
  auto [uy, uz] = unpack_pair(y, z);
  if (uy.kind == kind_nan || uz.kind == kind_nan) return nan_result(y, uy.kind, z, uz.kind);
  switch (4 * uy.kind + uz.kind) {
    case 4 * kind_zero + kind_zero:
      return exact(signed_value(0, zero_sum_negative(uy.negative, uz.negative, r)));
    case 4 * kind_zero + kind_number:
      return float_pack(uz.f, uz.e, uz.negative, round_off);  // z itself
    case 4 * kind_number + kind_zero:
      return float_pack(uy.f, uy.e, uy.negative, round_off);  // y itself
    case 4 * kind_zero + kind_infinity:
    case 4 * kind_number + kind_infinity:
      return exact(signed_value(plus_infinity, uz.negative));
    case 4 * kind_infinity + kind_zero:
    case 4 * kind_infinity + kind_number:
      return exact(signed_value(plus_infinity, uy.negative));
    case 4 * kind_infinity + kind_infinity:
      if (uy.negative != uz.negative) return invalid_nan(uz.negative);
      return exact(signed_value(plus_infinity, uz.negative));
    default:
      break;
  }
  if ((y ^ z) == float_sign_bit)
    return exact(signed_value(0, zero_sum_negative(uy.negative, uz.negative, r)));
  if (uy.e < uz.e || (uy.e == uz.e && uy.f < uz.f)) std::swap(uy, uz);
  octabyte fy = uy.f, fz = uz.f;
  const bool opposite_signs = uy.negative != uz.negative;
  int e = uy.e;
  int d = uy.e - uz.e;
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
  const octabyte f = opposite_signs ? fy - fz : fy + fz;
  const scaled down = normalise_down(f, e);
  const scaled n = normalise_up(down.f, down.e);
  return float_pack(n.f, n.e, uy.negative, r);
}

float_result float_sqrt(octabyte z, rounding r) {
  const unpacked_float u = float_unpack(z);
  if (u.negative && u.kind != kind_zero) return invalid_nan(true);
  if (u.kind == kind_nan) return make_quiet(z);
  if (u.kind != kind_number) return exact(z);  // a zero or +infinity
  int xe = (u.e + one_exponent) >> 1;  // halfway to 1's exponent, rounded toward minus infinity
  const octabyte f = (u.e & 1) ? u.f << 1 : u.f;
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
  return float_pack(x, xe, false, r);
}

namespace {

// The remainder's last step chooses between the partial remainder f and
// its distance to |z| (both on the scale of z, exponent ez): the nearer
// one, and on a tie the one that makes the quotient even.
float_result nearer_remainder(octabyte f, octabyte fz, int ez, bool negative, bool odd) {
  const octabyte t = fz - f;
  if (!(t > f || (t == f && !odd))) {
    f = t;
    negative = !negative;
  }
  const scaled n = normalise_up(f, ez);
  return float_pack(n.f, n.e, negative, round_off);
}

}  // namespace

float_result float_rem_step(octabyte y, octabyte z, int bound) {
  auto [uy, uz] = unpack_pair(y, z);
  if (uy.kind == kind_nan || uz.kind == kind_nan) return nan_result(y, uy.kind, z, uz.kind);
  if (uy.kind == kind_infinity || uz.kind == kind_zero) return invalid_nan(uy.negative);
  if (uy.kind == kind_zero || uz.kind == kind_infinity) return exact(y);
  // y - n * z with n the integer nearest y / z, ties to even n.
  octabyte fy = uy.f;
  int ey = uy.e;
  const octabyte fz = uz.f;
  const int ez = uz.e;
  bool odd = false;
  int limit = std::max(ey - bound, ez);
  while (ey >= limit) {
    if (fy == fz) return exact(signed_value(0, uy.negative));
    if (fy < fz) {
      if (ey == ez) return nearer_remainder(fy, fz, ez, uy.negative, odd);
      ey -= 1;
      fy <<= 1;
    }
    fy -= fz;
    if (ey == ez) odd = true;  // the quotient's last bit is 1
    const scaled n = normalise_up(fy, ey);
    fy = n.f;
    ey = n.e;
  }
  if (ey >= ez) {  // the bound stopped the reduction early
    float_result partial = float_pack(fy, ey, uy.negative, round_off);
    partial.exceptions |= remainder_incomplete_bit;
    return partial;
  }
  if (ey < ez - 1) return float_pack(fy, ey, uy.negative, round_off);  // below |z| / 2
  return nearer_remainder(fy >> 1, fz, ez, uy.negative, odd);
}
