// What the floating-point routines share: the bits of the unpacked
// fraction, its normalising shifts, the rounding increment of packing, the
// working form of two operands and the quieting of a NaN.
#pragma once
#include <bit>

#include "arith/float.h"

namespace float_operands {

// An unpacked fraction is normalised when bit54 is its leading bit; sums
// and quotients may reach bit55 before they are shifted back.
constexpr octabyte bit54 = octabyte(1) << 54;
constexpr octabyte bit55 = octabyte(1) << 55;

// A fraction with its exponent, between the steps of an operation.
struct scaled {
  octabyte f;
  int e;
};

// Shifts a nonzero f left until bit 54 is set, lowering e once per place;
// f at or above bit54 is left as it is.
inline scaled normalise_up(octabyte f, int e) {
  if (f == 0 || f >= bit54) return {f, e};
  const int k = std::countl_zero(f) - (63 - 54);
  return {f << k, e - k};
}

// Shifts f right until it is below bit55, raising e once per place; a bit
// shifted out stays in the sticky bit 0.
inline scaled normalise_down(octabyte f, int e) {
  while (f >= bit55) {
    f = (f >> 1) | (f & 1);
    e += 1;
  }
  return {f, e};
}

// Adds the rounding increment of mode r to o, whose two lowest bits are
// the half and sticky bits: long and short packing, and integerize. To
// nearest the increment is 2 when the last kept bit (bit 2) is 1, else 1.
template <typename T>
T round_increment(T o, bool negative, rounding r) {
  if (r == round_near) [[likely]] return T(o + 1 + ((o >> 2) & 1));
  switch (r) {
    case round_up: return negative ? o : T(o + 3);
    case round_down: return negative ? T(o + 3) : o;
    default: return o;  // round off: truncate
  }
}

// The exception bit set when any of the bits of `lost` is 1.
template <typename T>
tetra flag_if(T lost, exception_bit bit) {
  return tetra(lost != 0) * tetra(bit);
}

// Packing a long float whose exponent e is below 0 or at the overflow
// exponent or above: a subnormal, a zero or an infinity.
float_result pack_unusual(octabyte f, int e, bool negative, rounding r);

// float_pack, inline for the routines: a normal exponent takes the
// rounding increment and two comparisons. A rounding carry may reach the
// next binade (at most up to the infinity, which is overflow); f from
// 2^54 up with e at least 0 never gives a subnormal, but a smaller f may.
inline float_result pack(octabyte f, int e, bool negative, rounding r) {
  if (unsigned(e) >= unsigned(long_overflow_exponent)) [[unlikely]]
    return pack_unusual(f, e, negative, r);
  tetra exceptions = flag_if(f & 3, X_BIT);
  const octabyte o = (round_increment(f, negative, r) >> 2) + (octabyte(e) << 52);
  if (o >= plus_infinity) [[unlikely]] {
    exceptions = O_BIT | X_BIT;
  } else if (o < (octabyte(1) << 52)) [[unlikely]] {
    exceptions |= U_BIT;
  }
  return {o | (octabyte(negative) << 63), exceptions};
}

// y and z unpacked.
struct operand_pair {
  unpacked_float y, z;
};

inline operand_pair unpack_pair(octabyte y, octabyte z) {
  return {float_unpack(y), float_unpack(z)};
}

// floor(n * 2^55 / d) for fractions 2^54 <= n, d < 2^55 with their two
// lowest bits 0, and whether the division left a remainder. The quotient
// lies between 2^54 and 2^56. The division routine uses the processor's
// 128-by-64-bit division where it has one and this elsewhere.
struct fraction_quotient {
  octabyte q;
  bool inexact;
};
fraction_quotient divide_fractions_by_estimate(octabyte n, octabyte d);

// The value with the sign bit set when negative.
inline octabyte signed_value(octabyte magnitude, bool negative) {
  return negative ? magnitude | float_sign_bit : magnitude;
}

// A signalling NaN becomes quiet and raises invalid.
inline float_result make_quiet(octabyte x) {
  if (x & float_quiet_bit) return {x, 0};
  return {x | float_quiet_bit, I_BIT};
}

}  // namespace float_operands
