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
// the half and sticky bits: long and short packing, and integerize.
template <typename T>
T round_increment(T o, bool negative, rounding r) {
  switch (r) {
    case round_up: return negative ? o : T(o + 3);
    case round_down: return negative ? T(o + 3) : o;
    case round_near: return T(o + ((o & 4) ? 2 : 1));
    default: return o;  // round off: truncate
  }
}

// y and z unpacked.
struct operand_pair {
  unpacked_float y, z;
};

inline operand_pair unpack_pair(octabyte y, octabyte z) {
  return {float_unpack(y), float_unpack(z)};
}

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
