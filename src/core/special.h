// Special registers, trips and traps: GET, PUT, PUTI, TRIP, TRAP, RESUME,
// SYNC and SWYM (perform_special in semantics.h), and the trip that the
// cycle takes after an instruction whose exceptions include an enabled one.
#pragma once
#include "arith/octabyte.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/semantics.h"

struct simulator_core;
struct machine_state;

// TRAP and RESUME, which only the full cycle performs: the fields are the
// cycle's, the values o.
refusal trap(simulator_core& s, operands& o);
refusal resume(simulator_core& s, operands& o);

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


namespace special_semantics {

// The right parts of PUT's trace line.
inline constexpr char put_rhs[] = "%z = %#z";
inline constexpr char put_rL_wide_rhs[] = "min(rL,%#x) = %z";
inline constexpr char put_rL_rhs[] = "min(rL,%x) = %z";

}  // namespace special_semantics

template <byte op, class E>
[[gnu::always_inline]] inline outcome special_meaning(E& e, operands& o) {
  using namespace special_semantics;
  constexpr instruction_family this_family = family_special;
  [[maybe_unused]] auto& [x, y, z, a, b, w] = o;

  if constexpr (false) {
  }
  MEANING(TRAP, TRAP) { return trap(e.sim(), o); }
  MEANING(PUT, PUTI) {   // z is the value to put
    if (e.yy() != 0 || e.xx() > 31) return refused_illegal;
    e.rhs(put_rhs);
    const special_write put = e.put_special(e.xx(), z);
    if (put == special_write::illegal) return refused_illegal;
    if (put == special_write::privileged) return refused_privileged;
    if (e.xx() != rL) return put == special_write::done ? performed : refused_illegal;
    // rL only ever shrinks; a larger value leaves it, and the trace shows
    // the rL that stays.
    x = z;
    e.rhs(hi_tetra(z) != 0 ? put_rL_wide_rhs : put_rL_rhs);
    if (put == special_write::done)
      e.old_rL(int(z));
    else
      z = octabyte(e.L());
  }
  MEANING(RESUME, RESUME) { return resume(e.sim(), o); }
  MEANING(SYNC, SYNC) {
    if (e.xx() != 0 || e.yy() != 0 || e.zz() > 6) return refused_illegal;
    if (e.zz() >= 4) return refused_privileged;
  }
  MEANING(SWYM, SWYM) {}
  MEANING(GET, GET) {
    if (e.yy() != 0 || e.zz() > 31) return refused_illegal;
    x = e.special(e.zz());
  }
  MEANING(TRIP, TRIP) { e.raise(H_BIT); }
  else static_assert(no_meaning_for<op>, "a row of the special family has no meaning");
  return performed;
}
