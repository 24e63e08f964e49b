// The host's IEEE 754 binary arithmetic as an independent oracle for the
// machine's software floating point, and the machine's own rules in the
// few places where it differs from IEEE 754 on purpose.
#pragma once
#include <cstdint>
#include <string>
#include "arith/float.h"

// A value with its exception flags in the machine's layout (#100 inexact,
// #200 division by zero, #400 underflow, #800 overflow, #1000 invalid,
// #2000 float-to-fix overflow).
struct float_outcome {
  octabyte value = 0;
  tetra flags = 0;
  bool operator==(const float_outcome&) const = default;
};
std::string describe(const float_outcome& o);

// Host operations under a machine rounding mode (1 off, 2 up, 3 down, 4 near).
float_outcome host_add(octabyte y, octabyte z, int mode);
float_outcome host_sub(octabyte y, octabyte z, int mode);
float_outcome host_mul(octabyte y, octabyte z, int mode);
float_outcome host_div(octabyte y, octabyte z, int mode);
float_outcome host_sqrt(octabyte z, int mode);
octabyte host_remainder(octabyte y, octabyte z);   // exact, flags not taken
octabyte host_nearbyint(octabyte z, int mode);     // flags not taken
// The integer z (signed unless is_unsigned) to a long float, or to a short
// float widened to long when is_short.
float_outcome host_from_integer(octabyte z, int mode, bool is_unsigned, bool is_short);
float_outcome host_to_short(octabyte x, int mode);  // value in the low tetra
octabyte host_from_short(tetra t);                  // exact

// Classification of bit patterns.
constexpr octabyte magnitude_of(octabyte x) { return x & ~float_sign_bit; }
constexpr bool is_nan_bits(octabyte x) { return magnitude_of(x) > plus_infinity; }
constexpr bool is_signalling_bits(octabyte x) { return is_nan_bits(x) && !(x & float_quiet_bit); }
constexpr bool is_infinite_bits(octabyte x) { return magnitude_of(x) == plus_infinity; }
constexpr bool is_zero_bits(octabyte x) { return magnitude_of(x) == 0; }
constexpr bool is_subnormal_bits(octabyte x) {
  return magnitude_of(x) != 0 && magnitude_of(x) < 0x0010000000000000;
}
constexpr bool is_finite_nonzero_bits(octabyte x) {
  return !is_zero_bits(x) && magnitude_of(x) < plus_infinity;
}

// The machine's outcome of a two-operand operation, given the IEEE 754
// outcome (from the host or from a conformance vector):
//  - NaN operands and invalid operations follow the machine's tables;
//  - in a sum whose operands' binary exponents differ by 54 or more the
//    smaller operand counts as a sticky bit only;
//  - overflow gives an infinity with overflow and inexact in every mode;
//  - underflow is raised exactly when the packed result is subnormal, or a
//    zero that rounding produced.
enum class binary_op { add, sub, mul, div, rem };
float_outcome machine_binary(binary_op op, octabyte y, octabyte z, int mode, float_outcome ieee);
float_outcome machine_sqrt(octabyte z, float_outcome ieee);
// The same overflow and underflow rules for the short-float store.
float_outcome machine_short_rules(float_outcome ieee);
// The overflow and underflow rules alone, for a long result.
float_outcome machine_range_rules(float_outcome ieee);

// The integer that an integral float (|z| >= 2^52) stands for, modulo 2^64.
octabyte integer_modulo_2_64(octabyte z);

// Seeded random bit patterns; the count of random cases per test comes
// from RARIZAV_FLOAT_ITERATIONS when set.
struct bit_source {
  std::uint64_t state;
  explicit bit_source(std::uint64_t seed) : state(seed) {}
  std::uint64_t next();                  // splitmix64
  std::uint64_t below(std::uint64_t n);  // uniform enough in [0, n)
  octabyte any_float();                  // any class, specials and subnormals often
  octabyte with_exponent(int E);         // random sign and fraction, field E
};
int float_iterations(int default_count);
