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
constexpr octabyte with_hi(octabyte o, tetra hi) { return make_octa(hi, lo_tetra(o)); }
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

// Side channels of the arithmetic routines (second results).
struct arith_state {
  octabyte arith_aux = 0;       // high half of a product, or a remainder
  tetra arith_overflow = 0;     // 1 when the last signed multiply/divide overflowed
  tetra arith_exceptions = 0;   // exception bits raised by floating point
  int rounding_mode = 4;        // 1 off (toward zero), 2 up, 3 down, 4 near
};
extern arith_state arith;
