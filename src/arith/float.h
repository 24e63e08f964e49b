// The machine's binary floating point, done in software on bit patterns.
// A long float is an octabyte in the IEEE double layout, a short float a
// tetra in the IEEE single layout. Every operation is a plain function of
// its operands (and of the rounding mode, where it rounds): it returns its
// value together with the exception bits it raised, and keeps no state.
#pragma once
#include "arith/float_host.h"
#include "arith/octabyte.h"

// The unpacked working form of a float (see unpacked_float below):
//  - the kind below (operations dispatch on 4 * kind(y) + kind(z));
//  - the sign, negative or not;
//  - an exponent e: a normal long float has e = E - 1 (1.0 has e = 1022),
//    subnormals are normalised with e going below 0 (down to -52), a zero
//    has e = -1000, an infinity or NaN e = 2046;
//  - a fraction f: for a finite nonzero value 2^54 <= f < 2^55 and the
//    value is f * 2^(e - 1076). Bit 1 of f is worth half a unit of the last
//    kept place and bit 0 is sticky. For an infinity or NaN f holds the
//    52-bit fraction shifted left 2 with bit 54 set.
enum float_kind : byte {
  kind_zero = 0,
  kind_number = 1,
  kind_infinity = 2,
  kind_nan = 3,
};

constexpr octabyte default_nan = 0x7FF8000000000000;   // quiet, no payload
constexpr octabyte plus_infinity = 0x7FF0000000000000;
constexpr octabyte minus_infinity = 0xFFF0000000000000;
constexpr octabyte float_one = 0x3FF0000000000000;     // 1.0
constexpr octabyte float_sign_bit = 0x8000000000000000;
constexpr octabyte float_quiet_bit = 0x0008000000000000;  // fraction bit 51
constexpr tetra short_infinity = 0x7F800000;

// Raised by float_rem_step when its step bound cut the reduction short.
constexpr tetra remainder_incomplete_bit = 0x40000;

// The rounding modes are in arith/octabyte.h.

// Exponents of the unpacked form, on the long float's scale: a number is
// f * 2^(e - 1076) with f normalised to [2^54, 2^55).
constexpr int zero_exponent = -1000;             // what an unpacked zero gets
constexpr int one_exponent = 1022;               // the numbers in [1, 2)
constexpr int integer_exponent = 1076;           // f * 2^(e - 1076) is f itself
constexpr int long_exponent_field_max = 2047;    // the field of infinities and NaNs
constexpr int long_overflow_exponent = 2046;     // packing from here gives an infinity
constexpr int short_exponent_base = 896;         // a short float's field 0, its subnormals
constexpr int short_overflow_exponent = 1150;    // packing short from here gives an infinity

// A float unpacked; sixteen bytes, so it travels in two registers.
struct unpacked_float {
  octabyte f;
  int e;
  bool negative;
  float_kind kind;
};

// A result and the exception bits (exception_bit) its operation raised.
struct float_result {
  octabyte value;
  tetra exceptions;
};
struct short_float_result {
  tetra value;
  tetra exceptions;
};

// Unpacking raises nothing. A normal long float, by far the most common
// operand, unpacks inline; the rest (zeros, subnormals, infinities, NaNs)
// out of line.
unpacked_float float_unpack_unusual(octabyte x);
inline unpacked_float float_unpack(octabyte x) {
  const int E = int(x >> 52) & long_exponent_field_max;
  if (unsigned(E - 1) < unsigned(long_exponent_field_max - 1)) [[likely]] {
    constexpr octabyte unit = octabyte(1) << 54;  // the leading bit
    return {((x << 2) & (unit - 1)) | unit, E - 1, is_negative(x), kind_number};
  }
  return float_unpack_unusual(x);
}
unpacked_float short_float_unpack(tetra x);

// Packing with rounding mode r. f is below 2^56, usually normalised to
// [2^54, 2^55). short_float_pack takes e on the long-float scale. Overflow
// always gives an infinity.
float_result float_pack(octabyte f, int e, bool negative, rounding r);
short_float_result short_float_pack(octabyte f, int e, bool negative, rounding r);

// The short-float load and store conversions. The load is exact and raises
// nothing.
octabyte load_short_float(tetra t);
short_float_result store_short_float(octabyte x, rounding r);

// Arithmetic rounded by mode r; float_rem_step is exact. The soft_ forms
// are the machine's definition, in software alone; the others (at the end
// of this file) take the host's floating point instead where that gives
// the same value and flags by construction (arith/float_host.h).
float_result soft_float_mult(octabyte y, octabyte z, rounding r);
float_result soft_float_div(octabyte y, octabyte z, rounding r);
float_result soft_float_add(octabyte y, octabyte z, rounding r);
float_result soft_float_sqrt(octabyte z, rounding r);
float_result float_rem_step(octabyte y, octabyte z, int bound);

// Comparisons. float_compare gives -1, 0, 1, or 2 when unordered, and raises
// nothing. float_compare_eps gives 1 when y and z lie within eps of each
// other (relative to the larger operand when s = 1, to the smaller when
// s = 0), 0 when not, 2 when unordered or eps is negative or a NaN.
int float_compare(octabyte y, octabyte z);
int float_compare_eps(octabyte y, octabyte z, octabyte eps, int s);

// Conversions rounded by mode r.
float_result float_integerize(octabyte z, rounding r);   // to an integral float, no inexact
float_result float_to_fixed(octabyte z, rounding r);     // to an integer modulo 2^64
// The integer z as a float: unsigned when is_unsigned, rounded to short
// precision first when is_short.
float_result fixed_to_float(octabyte z, rounding r, bool is_unsigned, bool is_short);

// ---------------------------------------------------------------------------
// FADD, FSUB, FMUL, FDIV and FSQRT: the host's result rounding to nearest
// where it may be taken, the software's otherwise.

inline float_result from_host(const float_host::attempt& a) { return {a.value, a.exceptions}; }

inline float_result float_add(octabyte y, octabyte z, rounding r) {
  if (r == round_near) {
    const float_host::attempt a = float_host::sum(y, z);
    if (a.taken) [[likely]] return from_host(a);
  }
  return soft_float_add(y, z, r);
}

inline float_result float_mult(octabyte y, octabyte z, rounding r) {
  if (r == round_near) {
    const float_host::attempt a = float_host::product(y, z);
    if (a.taken) [[likely]] return from_host(a);
  }
  return soft_float_mult(y, z, r);
}

inline float_result float_div(octabyte y, octabyte z, rounding r) {
  if (r == round_near) {
    const float_host::attempt a = float_host::quotient(y, z);
    if (a.taken) [[likely]] return from_host(a);
  }
  return soft_float_div(y, z, r);
}

inline float_result float_sqrt(octabyte z, rounding r) {
  if (r == round_near) {
    const float_host::attempt a = float_host::root(z);
    if (a.taken) [[likely]] return from_host(a);
  }
  return soft_float_sqrt(z, r);
}
