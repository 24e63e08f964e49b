// Floating-point multiplication, division, addition, square root and
// remainder on the unpacked form.
#include <algorithm>
#include <cstdint>
#include <utility>
#include "arith/float.h"
#include "arith/float_operands.h"

namespace {

using u128 = unsigned __int128;
using float_operands::fraction_quotient;
using float_operands::make_quiet;
using float_operands::pack;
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

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The processor's 128-by-64-bit division: the high half of the dividend,
// n >> 9, is below d, so the quotient fits and the instruction cannot fault.
inline fraction_quotient divide_fractions(octabyte n, octabyte d) {
  octabyte q, rem;
  asm("divq %4" : "=a"(q), "=d"(rem) : "a"(n << 55), "d"(n >> 9), "rm"(d) : "cc");
  return {q, rem != 0};
}
#else
inline fraction_quotient divide_fractions(octabyte n, octabyte d) {
  return float_operands::divide_fractions_by_estimate(n, d);
}
#endif

}  // namespace

// The quotient from the host's double division, made exact by the integer
// remainder: n and d have at most 53 significant bits, so they convert
// exactly, and the correctly rounded n / d, times 2^55, lies within 4 of
// the true quotient; a few steps of the remainder settle the floor.
fraction_quotient float_operands::divide_fractions_by_estimate(octabyte n, octabyte d) {
  const double estimate = double(n) / double(d) * 0x1p55;
  octabyte q = octabyte(estimate);
  // The true remainder n * 2^55 - q * d lies within 5 * d of zero, well
  // inside the signed 64-bit range, so arithmetic modulo 2^64 gives it.
  std::int64_t rem = std::int64_t((n << 55) - q * d);
  while (rem < 0) {
    q -= 1;
    rem += std::int64_t(d);
  }
  while (rem >= std::int64_t(d)) {
    q += 1;
    rem -= std::int64_t(d);
  }
  return {q, rem != 0};
}

namespace {

// The three operations on two numbers, each given as fraction and exponent
// (normalised, subnormals included).
inline float_result product(octabyte fy, int ey, octabyte fz, int ez, bool negative, rounding r) {
  int e = ey + ez - 1021;
  const u128 full = u128(fy) * u128(fz << 9);
  octabyte p = octabyte(full >> 64);
  // p is at least 2^53: one place left when below 2^54.
  const int low = p < bit54;
  p <<= low;
  e -= low;
  p |= octabyte(octabyte(full) != 0);  // sticky
  return pack(p, e, negative, r);
}

inline float_result quotient(octabyte fy, int ey, octabyte fz, int ez, bool negative, rounding r) {
  int e = ey - ez + 1021;
  auto [q, inexact] = divide_fractions(fy, fz);
  // From 2^55 up, one place right, the bit shifted out joining the sticky.
  const int high = q >= bit55;
  inexact |= (q & high) != 0;
  q >>= high;
  e += high;
  return pack(q | octabyte(inexact), e, negative, r);
}

// y and z are numbers that are not each other's negation, and y is the
// larger in magnitude (on a tie either); the sum has y's sign.
inline float_result ordered_sum(octabyte fy, int ey, bool sy, octabyte fz, int ez, bool sz,
                                rounding r) {
  const bool opposite_signs = sy != sz;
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
    const octabyte shifted = fz >> d;
    fz = shifted | octabyte((shifted << d) != fz);
  } else {
    fz >>= d;  // the two lowest bits of fz are zero: nothing is lost
  }
  octabyte f = opposite_signs ? fy - fz : fy + fz;
  // f is below 2^56: at most one place right, the bit shifted out sticky.
  const int carry = f >= bit55;
  f = (f >> carry) | (f & octabyte(carry));
  e += carry;
  if (opposite_signs) {
    const scaled n = normalise_up(f, e);
    return pack(n.f, n.e, sy, r);
  }
  return pack(f, e, sy, r);
}

inline float_result sum(octabyte fy, int ey, bool sy, octabyte fz, int ez, bool sz, rounding r) {
  if (ey < ez || (ey == ez && fy < fz)) return ordered_sum(fz, ez, sz, fy, ey, sy, r);
  return ordered_sum(fy, ey, sy, fz, ez, sz, r);
}

// The unpacked form of a normal float, straight from its bits.
constexpr bool is_normal(octabyte x) {
  return unsigned(int(x >> 52) & long_exponent_field_max) - 1 < unsigned(long_exponent_field_max - 1);
}
constexpr octabyte fraction_of_normal(octabyte x) { return ((x << 2) & (bit54 - 1)) | bit54; }
constexpr int exponent_of_normal(octabyte x) { return (int(x >> 52) & long_exponent_field_max) - 1; }

constexpr int both_numbers = 4 * kind_number + kind_number;

// The operations when y or z is not normal: the tables of special
// operands, and subnormal numbers through their normalised form.
[[gnu::noinline]] float_result unusual_product(octabyte y, octabyte z, rounding r) {
  const unpacked_float uy = float_unpack(y), uz = float_unpack(z);
  const float_kind ky = uy.kind, kz = uz.kind;
  if (ky == kind_nan || kz == kind_nan) return nan_result(y, ky, z, kz);
  const bool s = is_negative(y ^ z);
  switch (4 * ky + kz) {
    case both_numbers:
      return product(uy.f, uy.e, uz.f, uz.e, s, r);
    case 4 * kind_zero + kind_infinity:
    case 4 * kind_infinity + kind_zero:
      return invalid_nan(s);
    case 4 * kind_number + kind_infinity:
    case 4 * kind_infinity + kind_number:
    case 4 * kind_infinity + kind_infinity:
      return exact(signed_value(plus_infinity, s));
    default:  // a zero times a zero or a number
      return exact(signed_value(0, s));
  }
}

[[gnu::noinline]] float_result unusual_quotient(octabyte y, octabyte z, rounding r) {
  const unpacked_float uy = float_unpack(y), uz = float_unpack(z);
  const float_kind ky = uy.kind, kz = uz.kind;
  if (ky == kind_nan || kz == kind_nan) return nan_result(y, ky, z, kz);
  const bool s = is_negative(y ^ z);
  switch (4 * ky + kz) {
    case both_numbers:
      return quotient(uy.f, uy.e, uz.f, uz.e, s, r);
    case 4 * kind_zero + kind_zero:
    case 4 * kind_infinity + kind_infinity:
      return invalid_nan(s);
    case 4 * kind_number + kind_zero:
      return {signed_value(plus_infinity, s), Z_BIT};
    case 4 * kind_infinity + kind_zero:
    case 4 * kind_infinity + kind_number:
      return exact(signed_value(plus_infinity, s));
    default:  // a zero or a number divided by a number or an infinity
      return exact(signed_value(0, s));
  }
}

[[gnu::noinline]] float_result unusual_sum(octabyte y, octabyte z, rounding r) {
  const unpacked_float uy = float_unpack(y), uz = float_unpack(z);
  if (uy.kind == kind_nan || uz.kind == kind_nan) return nan_result(y, uy.kind, z, uz.kind);
  switch (4 * uy.kind + uz.kind) {
    case both_numbers:
      if ((y ^ z) == float_sign_bit)
        return exact(signed_value(0, zero_sum_negative(uy.negative, uz.negative, r)));
      return sum(uy.f, uy.e, uy.negative, uz.f, uz.e, uz.negative, r);
    case 4 * kind_zero + kind_zero:
      return exact(signed_value(0, zero_sum_negative(uy.negative, uz.negative, r)));
    case 4 * kind_zero + kind_number:
      return pack(uz.f, uz.e, uz.negative, round_off);  // z itself
    case 4 * kind_number + kind_zero:
      return pack(uy.f, uy.e, uy.negative, round_off);  // y itself
    case 4 * kind_zero + kind_infinity:
    case 4 * kind_number + kind_infinity:
      return exact(signed_value(plus_infinity, uz.negative));
    case 4 * kind_infinity + kind_zero:
    case 4 * kind_infinity + kind_number:
      return exact(signed_value(plus_infinity, uy.negative));
    default:  // two infinities
      if (uy.negative != uz.negative) return invalid_nan(uz.negative);
      return exact(signed_value(plus_infinity, uz.negative));
  }
}

}  // namespace

// Two normal operands, the common case, go straight from their bits.
float_result soft_float_mult(octabyte y, octabyte z, rounding r) {
  if (!(is_normal(y) && is_normal(z))) [[unlikely]] return unusual_product(y, z, r);
  return product(fraction_of_normal(y), exponent_of_normal(y), fraction_of_normal(z),
                 exponent_of_normal(z), is_negative(y ^ z), r);
}

float_result soft_float_div(octabyte y, octabyte z, rounding r) {
  if (!(is_normal(y) && is_normal(z))) [[unlikely]] return unusual_quotient(y, z, r);
  return quotient(fraction_of_normal(y), exponent_of_normal(y), fraction_of_normal(z),
                  exponent_of_normal(z), is_negative(y ^ z), r);
}

// Normal numbers compare in magnitude as their bits without the sign do.
float_result soft_float_add(octabyte y, octabyte z, rounding r) {
  if (!(is_normal(y) && is_normal(z)) || (y ^ z) == float_sign_bit) [[unlikely]]
    return unusual_sum(y, z, r);
  if ((y & ~float_sign_bit) < (z & ~float_sign_bit)) std::swap(y, z);
  return ordered_sum(fraction_of_normal(y), exponent_of_normal(y), is_negative(y),
                     fraction_of_normal(z), exponent_of_normal(z), is_negative(z), r);
}

float_result soft_float_sqrt(octabyte z, rounding r) {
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
  return pack(x, xe, false, r);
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
  return pack(n.f, n.e, negative, round_off);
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
    float_result partial = pack(fy, ey, uy.negative, round_off);
    partial.exceptions |= remainder_incomplete_bit;
    return partial;
  }
  if (ey < ez - 1) return pack(fy, ey, uy.negative, round_off);  // below |z| / 2
  return nearer_remainder(fy >> 1, fz, ez, uy.negative, odd);
}
