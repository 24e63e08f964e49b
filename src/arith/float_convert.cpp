// Floating-point comparisons, rounding to integral values, and the
// conversions between floats and 64-bit integers.
#include <utility>
#include "arith/float.h"
#include "arith/float_operands.h"

namespace {

using float_operands::bit54;
using float_operands::pack;
using float_operands::round_increment;
using float_operands::unpack_pair;

// With the sign cleared, the patterns above infinity's are those with a full exponent field and a
// nonzero fraction.
bool is_nan(octabyte x) { return (x & ~float_sign_bit) > plus_infinity; }
bool is_zero(octabyte x) { return (x & ~float_sign_bit) == 0; }

}  // namespace

int float_compare(octabyte y, octabyte z) {
  if (is_nan(y) || is_nan(z)) return 2;
  if (is_zero(y) && is_zero(z)) return 0;
  int result;
  if ((y ^ z) & float_sign_bit) {
    result = 1;
  } else {
    result = y > z ? 1 : y == z ? 0 : -1;
  }
  // Up to here y counts as nonnegative; a negative y reverses the order. For -1.0 and -2.0 the
  // bits give -1, flipped to 1.
  return is_negative(y) ? -result : result;
}

// Compares fractions on the scale of the larger operand's exponent, where the tolerance is eps *
// 2^55: it follows that operand's power of two, not its exact value.
int float_compare_eps(octabyte y, octabyte z, octabyte eps, int s) {
  const unpacked_float ue = float_unpack(eps);
  if (ue.negative || ue.kind == kind_nan) return 2;
  const octabyte ef = ue.f;
  // Large enough that an infinite eps still passes the exponent test after d is subtracted.
  int ee = ue.kind == kind_infinity ? 10000 : ue.e;
  auto [uy, uz] = unpack_pair(y, z);
  if (uy.kind == kind_nan || uz.kind == kind_nan) return 2;
  const float_kind ky = uy.kind, kz = uz.kind;
  octabyte fy = uy.f, fz = uz.f;
  int ey = uy.e, ez = uz.e;
  bool sy = uy.negative, sz = uz.negative;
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
      // ee > 1021 means eps >= 1.0; opposite infinities, below, need eps >= 2.0.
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
  bool same_signs = sy == sz;
  if (s == 0) ee -= d;
  if (ee > 1022) return 1;
  octabyte a = 0;
  bool inexact = false;
  if (d <= 54) {
    a = fz >> d;
    inexact = (a << d) != fz;
  }
  if (inexact) {
    // Bits are lost only from d = 3 on; the difference then exceeds 2^53, and this tolerance stays
    // below that.
    if (ee <= 1019) return 0;
    if (same_signs) {
      a -= 1;
    } else {
      a += 1;
    }
  }
  octabyte diff = same_signs ? fy - a : fy + a;
  if (diff == 0) return 1;
  // At most 1 would be left of the tolerance, less than any nonzero difference. This also keeps
  // the right shift below 64 places; a zero eps, with e = -1000, ends here.
  if (ee <= 967) return 0;
  octabyte scaled = ee > 1020 ? ef << (ee - 1021) : ef >> (1021 - ee);
  return diff <= scaled ? 1 : 0;
}

float_result float_integerize(octabyte z, rounding r) {
  const unpacked_float u = float_unpack(z);
  if (u.kind == kind_zero || u.kind == kind_infinity) return {z, 0};
  if (u.kind == kind_nan) return float_operands::make_quiet(z);
  if (u.e > 1073) return pack(u.f, u.e, u.negative, round_off);  // already integral
  octabyte o;
  if (u.e <= 1020) {
    o = 1;  // below one half: only a sticky bit
  } else {
    // o is four times the value: bit 1 is the half, bit 0 sticky. 3.5 has e = 1023 and gives 14;
    // to nearest that becomes 16, packed as 2^55, which is 4.0.
    o = u.f >> (1074 - u.e);
    if ((o << (1074 - u.e)) != u.f) o |= 1;
  }
  o = round_increment(o, u.negative, r) & ~octabyte(3);
  // Below 1 the result can only be 0 or 1, built directly so that a zero keeps z's sign.
  if (u.e >= 1022) return pack(o << (1074 - u.e), u.e, u.negative, round_off);
  octabyte sign = u.negative ? float_sign_bit : 0;
  return {o != 0 ? (sign | float_one) : sign, 0};
}

float_result float_to_fixed(octabyte z, rounding r) {
  const unpacked_float u = float_unpack(z);
  if (u.kind == kind_zero) return {0, 0};
  if (u.kind != kind_number) return {z, I_BIT};
  const float_result t = float_integerize(z, r);
  const unpacked_float i = float_unpack(t.value);
  if (i.kind == kind_zero) return {0, 0};
  tetra exceptions = 0;
  octabyte integer;
  // 2^63 is bit54 shifted up 9 places; from 63 places on, nothing is left.
  constexpr int two_to_63_exponent = integer_exponent + 9;
  if (i.e <= integer_exponent) {
    integer = i.f >> (integer_exponent - i.e);
  } else {
    // -2^63 is the one value of this exponent that fits a signed octabyte.
    bool minus_two_to_63 = i.e == two_to_63_exponent && i.f == bit54 && i.negative;
    if (i.e > two_to_63_exponent || (i.e == two_to_63_exponent && !minus_two_to_63))
      exceptions |= W_BIT;
    // A shift by 64 or more places would be undefined, hence the explicit 0.
    integer = i.e > integer_exponent + 63 ? 0 : i.f << (i.e - integer_exponent);
  }
  return {i.negative ? ~integer + 1 : integer, exceptions};
}

float_result fixed_to_float(octabyte z, rounding r, bool is_unsigned, bool is_short) {
  if (z == 0) return {0, 0};
  bool negative = false;
  octabyte f = z;
  if (!is_unsigned && is_negative(z)) {
    negative = true;
    // The most negative integer maps to itself, which read as unsigned is its magnitude 2^63.
    f = ~z + 1;
  }
  const float_operands::scaled up = float_operands::normalise_up(f, integer_exponent);
  float_operands::scaled n = float_operands::normalise_down(up.f, up.e);
  if (is_short) {
    const short_float_result t = short_float_pack(n.f, n.e, negative, r);
    const unpacked_float back = short_float_unpack(t.value);
    // Every short value fits a long float exactly, so only the short packing can round.
    float_result result = pack(back.f, back.e, back.negative, r);
    result.exceptions |= t.exceptions;
    return result;
  }
  return pack(n.f, n.e, negative, r);
}
