// The host's IEEE double arithmetic as a shortcut for FADD, FSUB, FMUL,
// FDIV and FSQRT rounding to nearest, where it gives the software's value
// and flags by construction; everything else goes to the software, which
// stays the definition (float.h's soft_ routines).
//
// Why the shortcut is exact. The machine rounds like IEEE 754 to nearest,
// ties to even, whenever the result is a normal number, except for a sum
// whose operands' exponents differ by 54 or more (the smaller then counts
// only as a sticky bit), and it raises inexact exactly when the rounded
// value differs from the exact one. So the shortcut takes two normal
// operands, keeps sums to exponent differences up to 53, accepts the
// host's result only when it is a normal number (not a zero, a subnormal
// or an infinity), and decides inexact from the exact error of the host's
// operation, which is zero exactly when the result is exact:
//  - a sum: TwoSum's error term, exact in IEEE double without overflow
//    (operands below 2^1023) and a multiple of the smaller operand's unit
//    in the last place;
//  - a product p of y and z: fma(y, z, -p), a multiple of
//    2^(ey + ez - 104) for the operands' binary exponents;
//  - a quotient q of y by z: fma(-q, z, y), a multiple of
//    2^(eq + ez - 104) >= 2^(ey - 105);
//  - a root r of z: fma(r, r, -z), a multiple of 2^(2 er - 104) >= 2^(ez - 105).
// The bounds on the exponents below keep every one of those units at
// 2^-1022 or above, so each error is a normal number or zero and a
// correctly rounded fma cannot lose it, even with subnormals flushed.
// Only whether the error is zero matters; where the host has no fma in
// hardware, the same answer comes from integer tests on the significands
// (product_is_exact and the two after it).
// The host must compute in IEEE double without excess precision, rounding
// to nearest (the default, which nothing in the simulator changes): SSE2
// on x86-64, and WebAssembly, do; the checks below refuse other hosts.
#pragma once
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "arith/octabyte.h"

#if FLT_EVAL_METHOD == 0 && !defined(__FAST_MATH__)
#define RARIZAV_HOST_FLOAT 1
#else
#define RARIZAV_HOST_FLOAT 0
#endif

namespace float_host {

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == sizeof(octabyte),
              "the host's double is the machine's long float");

// What the host gave, when it may be taken: the value and X_BIT or 0.
struct attempt {
  octabyte value;
  tetra exceptions;
  bool taken;
};

constexpr int field_of(octabyte x) { return int(x >> 52) & 0x7FF; }
// lo <= field of x <= hi.
constexpr bool field_within(octabyte x, int lo, int hi) {
  return unsigned(field_of(x) - lo) <= unsigned(hi - lo);
}
constexpr int normal_field_max = 2046;
// Operands of a sum below 2^1023 (no overflow inside TwoSum) and from
// 2^-969 up (every error a multiple of 2^-1021).
constexpr int sum_field_min = 54, sum_field_max = 2045;
constexpr int sum_exponent_gap_max = 53;
// A product from 2^-916 up: ey + ez >= ep - 2 >= -918.
constexpr int product_field_min = 107;
// A dividend, and a radicand, from 2^-917 up.
constexpr int quotient_dividend_field_min = 106;
constexpr int root_field_min = 106;

// The compiler's own bit cast where the library lacks std::bit_cast
// (emscripten's library for the web build).
#if defined(__cpp_lib_bit_cast)
inline double as_double(octabyte x) { return std::bit_cast<double>(x); }
inline octabyte bits_of(double d) { return std::bit_cast<octabyte>(d); }
#else
inline double as_double(octabyte x) { return __builtin_bit_cast(double, x); }
inline octabyte bits_of(double d) { return __builtin_bit_cast(octabyte, d); }
#endif

inline double fused_multiply_add(double a, double b, double c) {
#if defined(__FMA__)
  return __builtin_fma(a, b, c);  // the processor's instruction
#else
  return std::fma(a, b, c);       // the C library's, correctly rounded
#endif
}

// Exactness without a fused multiply-add, for a host that has none in
// hardware (WebAssembly, where the C library's fma is software and costs
// many times the operation): from the odd parts of the significands. With
// a = A 2^i and b = B 2^j, A and B odd, a normal product is exact when
// A B has at most 53 bits, and a normal quotient when B divides A (a
// quotient with an odd denominator left is no binary fraction); a root r
// of a is exact when r r is, and equals a.
inline std::uint64_t odd_significand(double x) {
  const std::uint64_t m = (bits_of(x) & 0x000FFFFFFFFFFFFF) | 0x0010000000000000;  // x is normal
  return m >> std::countr_zero(m);
}
inline bool product_is_exact(double a, double b) {
  const std::uint64_t A = odd_significand(a), B = odd_significand(b);
  // With bit lengths la and lb, A B lies in [2^(la+lb-2), 2^(la+lb)).
  if (std::bit_width(A) + std::bit_width(B) > 54) return false;
  return A * B < (std::uint64_t(1) << 53);
}
inline bool quotient_is_exact(double a, double b) { return odd_significand(a) % odd_significand(b) == 0; }
inline bool root_is_exact(double a, double r) { return product_is_exact(r, r) && r * r == a; }

#if defined(__wasm__)
constexpr bool exact_by_integers = true;
#else
constexpr bool exact_by_integers = false;
#endif

inline attempt taken(double result, bool inexact) {
  return {bits_of(result), inexact ? tetra(X_BIT) : 0, true};
}
constexpr attempt declined{0, 0, false};

inline attempt sum(octabyte y, octabyte z) {
  if (!RARIZAV_HOST_FLOAT) return declined;
  const int gap = field_of(y) - field_of(z);
  if (!(field_within(y, sum_field_min, sum_field_max) &&
        field_within(z, sum_field_min, sum_field_max) &&
        unsigned(gap + sum_exponent_gap_max) <= unsigned(2 * sum_exponent_gap_max)))
    return declined;
  const double a = as_double(y), b = as_double(z);
  const double s = a + b;
  if (!field_within(bits_of(s), 1, normal_field_max)) return declined;
  const double b_part = s - a;  // TwoSum: a + b = s + error exactly
  const double error = (a - (s - b_part)) + (b - b_part);
  return taken(s, error != 0);
}

inline attempt product(octabyte y, octabyte z) {
  if (!RARIZAV_HOST_FLOAT) return declined;
  if (!(field_within(y, 1, normal_field_max) && field_within(z, 1, normal_field_max)))
    return declined;
  const double a = as_double(y), b = as_double(z);
  const double p = a * b;
  if (!field_within(bits_of(p), product_field_min, normal_field_max)) return declined;
  if constexpr (exact_by_integers) return taken(p, !product_is_exact(a, b));
  return taken(p, fused_multiply_add(a, b, -p) != 0);
}

inline attempt quotient(octabyte y, octabyte z) {
  if (!RARIZAV_HOST_FLOAT) return declined;
  if (!(field_within(y, quotient_dividend_field_min, normal_field_max) &&
        field_within(z, 1, normal_field_max)))
    return declined;
  const double a = as_double(y), b = as_double(z);
  const double q = a / b;
  if (!field_within(bits_of(q), 1, normal_field_max)) return declined;
  if constexpr (exact_by_integers) return taken(q, !quotient_is_exact(a, b));
  return taken(q, fused_multiply_add(-q, b, a) != 0);
}

// A positive radicand; its root is always normal.
inline attempt root(octabyte z) {
  if (!RARIZAV_HOST_FLOAT) return declined;
  if (is_negative(z) || !field_within(z, root_field_min, normal_field_max)) return declined;
  const double a = as_double(z);
  const double r = std::sqrt(a);
  if constexpr (exact_by_integers) return taken(r, !root_is_exact(a, r));
  return taken(r, fused_multiply_add(r, r, -a) != 0);
}

}  // namespace float_host
