// The machine's basic quantities. An octabyte is held as one 64-bit value;
// its high and low tetras are reached through the accessors below.
#pragma once
#include <cstdint>

using tetra = std::uint32_t;
using wyde = std::uint16_t;
using byte = std::uint8_t;
using octabyte = std::uint64_t;

constexpr tetra hi_tetra(octabyte o) { return tetra(o >> 32); }
constexpr tetra lo_tetra(octabyte o) { return tetra(o); }
constexpr octabyte make_octa(tetra hi, tetra lo) { return (octabyte(hi) << 32) | lo; }
constexpr octabyte with_lo(octabyte o, tetra lo) { return make_octa(hi_tetra(o), lo); }
constexpr bool is_negative(octabyte o) { return std::int64_t(o) < 0; }

constexpr octabyte zero_octa = 0;
constexpr octabyte neg_one_octa = ~octabyte(0);

// Exception bits, in the layout of rA's enable byte; rA keeps the event
// bits eight places lower. TRIP's own trip is the extra bit #10000.
enum exception_bit : tetra {
  X_BIT = 0x100,  // floating inexact
  Z_BIT = 0x200,  // floating division by zero
  U_BIT = 0x400,  // floating underflow
  O_BIT = 0x800,  // floating overflow
  I_BIT = 0x1000, // invalid floating operation
  W_BIT = 0x2000, // float-to-fix overflow
  V_BIT = 0x4000, // integer overflow
  D_BIT = 0x8000, // integer divide check
  H_BIT = 0x10000 // the TRIP instruction
};

// The four rounding modes, as rA's rounding field names them (a field of
// 0 there means round_near). Every floating-point routine that rounds
// takes one of them; the machine keeps the mode rA selects beside rA.
enum rounding : int {
  round_off = 1,   // toward zero
  round_up = 2,    // toward +infinity
  round_down = 3,  // toward -infinity
  round_near = 4,  // to nearest, ties to even
};

// ---------------------------------------------------------------------------
// Octabyte integer arithmetic. Results are exact modulo 2^64; the second
// results of multiplication and division come back beside the first in a
// small record. These are on the instruction path, so they are inline and
// use the host's 64- and 128-bit integers, which give the same results as
// the machine's digit-by-digit definitions.

inline octabyte oct_add(octabyte y, octabyte z) { return y + z; }
inline octabyte oct_sub(octabyte y, octabyte z) { return y - z; }
// y + delta, with delta sign-extended to 64 bits.
inline octabyte oct_incr(octabyte y, std::int32_t delta) {
  return y + octabyte(std::int64_t(delta));
}

// y shifted left s bits; 0 when s >= 64.
inline octabyte oct_shift_left(octabyte y, int s) {
  return unsigned(s) >= 64 ? 0 : y << s;
}
// y shifted right s bits: zero fill when u is nonzero, sign fill when u is
// 0. For s >= 64 the result is 0 (u nonzero) or 64 copies of the sign bit.
inline octabyte oct_shift_right(octabyte y, int s, int u) {
  if (u) return unsigned(s) >= 64 ? 0 : y >> s;
  return octabyte(std::int64_t(y) >> (unsigned(s) >= 64 ? 63 : s));
}

// A 128-bit product as its two halves; for a signed product, overflow is
// set unless the product is the sign extension of its low half.
struct octa_product {
  octabyte lo;
  octabyte hi;
  bool overflow = false;
};

// A quotient and its remainder; for a signed division, overflow is set
// in the one case that overflows (-2^63 / -1).
struct octa_quotient {
  octabyte quotient;
  octabyte remainder;
  bool overflow = false;
};

// The unsigned product of y and z.
inline octa_product oct_mult(octabyte y, octabyte z) {
  unsigned __int128 p = (unsigned __int128)y * z;
  return {octabyte(p), octabyte(p >> 64)};
}

// The signed product of y and z: hi is the high half of the
// two's-complement 128-bit product.
inline octa_product oct_signed_mult(octabyte y, octabyte z) {
  __int128 p = (__int128)std::int64_t(y) * std::int64_t(z);
  octabyte lo = octabyte(p);
  octabyte hi = octabyte((unsigned __int128)p >> 64);
  return {lo, hi, hi != (is_negative(lo) ? neg_one_octa : zero_octa)};
}

// The 128-bit number x * 2^64 + y divided by z. When x >= z (a zero
// divisor included) the quotient would not fit: it is then x, and the
// remainder y.
inline octa_quotient oct_div(octabyte x, octabyte y, octabyte z) {
  if (x >= z) return {x, y};
  unsigned __int128 n = ((unsigned __int128)x << 64) | y;
  return {octabyte(n / z), octabyte(n % z)};
}

// Floor division of signed y by signed nonzero z; the remainder has the
// sign of z. -2^63 / -1 overflows and gives -2^63.
inline octa_quotient oct_signed_div(octabyte y, octabyte z) {
  bool y_neg = is_negative(y), z_neg = is_negative(z);
  octabyte ay = y_neg ? 0 - y : y;
  octabyte az = z_neg ? 0 - z : z;
  const octa_quotient magnitudes = oct_div(0, ay, az);
  octabyte q = magnitudes.quotient, r = magnitudes.remainder;
  bool overflow = false;
  if (y_neg == z_neg) {
    if (y_neg) {
      r = 0 - r;
      overflow = hi_tetra(q) == 0x80000000;
    }
  } else if (r != 0) {
    r = z_neg ? r - az : az - r;
    q = 0 - q - 1;
  } else {
    q = 0 - q;
  }
  return {q, r, overflow};
}

// Number of 1 bits in t, 0..32.
inline tetra tetra_bit_count(tetra t) {
  t = (t & 0x55555555) + ((t >> 1) & 0x55555555);
  t = (t & 0x33333333) + ((t >> 2) & 0x33333333);
  t = (t & 0x0F0F0F0F) + ((t >> 4) & 0x0F0F0F0F);
  t += t >> 8;
  t += t >> 16;
  return t & 0xFF;
}

// Per byte: max(0, y byte - z byte). Even and odd bytes are each handled
// as two 16-bit lanes at once: a lane's a - b + #100 has bit 8 set exactly
// when a >= b, and that bit becomes the #FF mask that keeps the difference.
inline tetra tetra_byte_diff(tetra y, tetra z) {
  auto lanes = [](tetra a, tetra b) {
    tetra d = ((a & 0x00FF00FF) | 0x01000100) - (b & 0x00FF00FF);
    tetra keep = ((d >> 8) & 0x00010001) * 0xFF;
    return d & keep;
  };
  return lanes(y, z) | (lanes(y >> 8, z >> 8) << 8);
}

// Per 16-bit wyde: max(0, y wyde - z wyde). Where y < z the mask selects y
// itself, so that wyde becomes y - y; elsewhere it is y - z, never negative.
inline tetra tetra_wyde_diff(tetra y, tetra z) {
  tetra mask = ((y >> 16) < (z >> 16) ? 0xFFFF0000u : 0u) |
               ((y & 0xFFFF) < (z & 0xFFFF) ? 0x0000FFFFu : 0u);
  return y - (((y ^ z) & mask) ^ z);
}

// Boolean matrix product: byte i of the result (bytes and bits numbered
// from the least significant) combines, by OR when x is 0 and by XOR
// otherwise, every byte j of y for which bit j of byte i of z is 1.
inline octabyte bool_matrix_mult(octabyte y, octabyte z, int x) {
  octabyte result = 0;
  for (int j = 0; y != 0; j++, y >>= 8) {
    octabyte b = y & 0xFF;
    if (b == 0) continue;
    octabyte mask = ((z >> j) & 0x0101010101010101) * 0xFF;
    octabyte term = mask & (b * 0x0101010101010101);
    if (x) result ^= term;
    else result |= term;
  }
  return result;
}
