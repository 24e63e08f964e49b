// Special registers, trips and traps: GET, PUT, PUTI, TRIP, TRAP, RESUME,
// SYNC and SWYM (perform_special in semantics.h), and the trip that the
// cycle takes after an instruction whose exceptions include an enabled one.
#pragma once
#include "arith/octabyte.h"

struct simulator_core;
struct machine_state;

// Names of the nine trips, indexed by trip number (0 is TRIP itself,
// 1 integer divide check, ..., 8 floating inexact).
extern const char* const trip_names[9];

// The trip number selected by `exceptions` (bits in rA's enable layout plus
// the TRIP bit #10000) under the enable byte of `rA`: the highest enabled
// bit, counted downward from bit 16 (bit 16 gives 0, bit 8 gives 8), or -1
// when no raised bit is enabled.
int enabled_trip(tetra exceptions, octabyte rA);

// Takes trip `trip_number` (0 to 8) at the end of the current instruction:
// sets the cycle's trip_taken, removes the trip's bit from
// cycle.instruction_exceptions, and sets rW (the address execution would
// have gone on at), next_address (16 times the trip number), rX, rY, rZ,
// rB = $255 and $255 = 0. The other raised bits are left in
// instruction_exceptions for the cycle to fold into rA's event byte.
void take_trip(simulator_core& s, int trip_number);

// The cycle's trip step in one call: takes the trip that the cycle's
// instruction_exceptions select under rA, if any, and says whether one
// was taken.
bool take_enabled_trip(simulator_core& s);

// Gives special register r (0..31) the value v by the machine's rules, as
// PUT does: rC, rN, rO and rS are refused as illegal, rI, rT, rTT, rK, rQ,
// rU and rV as privileged; rG accepts 32..255 not below rL (and clears the
// globals it gives up), rL accepts values up to rL, rA values up to
// #3FFFF (and sets the rounding mode). A register refused or a value not
// accepted stays as it was.
enum class special_write { done, not_accepted, illegal, privileged };
special_write write_special_register(machine_state& m, int r, octabyte v);

// Sets rA (the low 18 bits of `value`; the rest of rA stays zero) and the
// rounding mode that its field selects: 0 near, 1 off, 2 up, 3 down.
void set_rA(machine_state& m, tetra value);

// The primitives that TRAP's Y field selects, with their argument counts
// and the trace format that becomes rhs_text.
struct trap_primitive {
  const char* name;
  int arguments;
  const char* trace_format;
};
constexpr int trap_primitive_count = 11;
extern const trap_primitive trap_primitives[trap_primitive_count];

