// Loads, stores, CSWAP, the cache hints and LDVTS. The cycle has gathered
// y, z and b, computed w = y + z and, for loads, bound $X. Memory is
// big-endian: the high tetra of an octabyte lies at the lower address.
#include "arith/float.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/simulator_core.h"
#include "core/watched_memory.h"
#include "memory/memory.h"

namespace {

// Texts continued by %r in the CSWAP trace line.
const char cswap_success_text[] = "M8[%#w]=%#b";
const char cswap_failure_text[] = "rP=%#b";

// Both tetras of the octabyte at an address that is a multiple of 8; they
// lie in one chunk.
inline void note_octa_break(cycle_state& c, const memory_chunk* chunk, octabyte aligned,
                            memory_flag breakpoint) {
  note_breakpoint(c, tetra_flags(chunk, aligned) | tetra_flags(chunk, aligned + 4), breakpoint);
}
inline tetra* touch_octa(simulator_core& s, octabyte aligned, memory_flag breakpoint) {
  memory_chunk* chunk = chunk_of(s.memory, aligned);
  note_frame_access(s.memory, aligned);
  note_octa_break(s.cycle, chunk, aligned, breakpoint);
  return &chunk->data[tetra_index(aligned)];
}
inline octabyte value_of(const tetra* t) { return make_octa(t[0], t[1]); }

// Loads and stores at or above #8000000000000000 are refused once the
// access is done.
inline refusal address_rule(octabyte w) {
  return is_negative(w) ? refused_privileged : performed;
}

// R and P of a partial access: the field is 64 - R bits wide and starts P
// bits below the top of its tetra.
struct field {
  unsigned R, P;
};
inline field partial_field(int op, octabyte w) {
  switch (op & 0x0C) {
    case 0x0: return {56, unsigned(8 * (w & 3))};   // bytes
    case 0x4: return {48, unsigned(8 * (w & 2))};   // wydes
    default: return {32, 0};                        // tetras
  }
}

refusal partial_load(simulator_core& s, unsigned R, unsigned P, bool zero_fill) {
  cycle_state& c = s.cycle;
  const tetra* t = touch_tetra(s, c.w, read_break);
  octabyte v = octabyte(*t) << 32 << P;
  c.x = zero_fill ? v >> R : octabyte(std::int64_t(v) >> R);
  return address_rule(c.w);
}

// The end of every store smaller than an octabyte: a shows the whole
// octabyte after the store.
refusal store_tail(simulator_core& s) {
  cycle_state& c = s.cycle;
  c.w &= ~octabyte(7);
  c.a = value_of(&memory_value(s.memory, c.w));
  return address_rule(c.w);
}

refusal partial_store(simulator_core& s, int op) {
  cycle_state& c = s.cycle;
  field f = partial_field(op, c.w);
  tetra* t = touch_tetra(s, c.w, write_break);
  if ((op & 2) == 0) {   // signed forms check that b fits the field
    c.a = octabyte(std::int64_t(c.b << f.R) >> f.R);
    if (c.a != c.b) c.instruction_exceptions |= V_BIT;
  }
  unsigned width = 64 - f.R;
  unsigned shift = 32 - f.P - width;
  tetra mask = width == 32 ? ~tetra(0) : ((tetra(1) << width) - 1) << shift;
  *t = (*t & ~mask) | ((tetra(c.b) << shift) & mask);
  return store_tail(s);
}

refusal octabyte_load(simulator_core& s) {
  cycle_state& c = s.cycle;
  c.w &= ~octabyte(7);
  const tetra* t = touch_octa(s, c.w, read_break);
  c.x = value_of(t);
  return address_rule(c.w);
}

refusal octabyte_store(simulator_core& s) {
  cycle_state& c = s.cycle;
  c.w &= ~octabyte(7);
  tetra* t = touch_octa(s, c.w, write_break);
  t[0] = hi_tetra(c.b);
  t[1] = lo_tetra(c.b);
  return address_rule(c.w);
}

refusal compare_and_swap(simulator_core& s) {
  cycle_state& c = s.cycle;
  octabyte* g = s.machine.g;
  c.w &= ~octabyte(7);
  tetra* t = touch_octa(s, c.w, read_break);
  c.a = g[rP];
  if (value_of(t) == g[rP]) {
    c.x = 1;
    note_octa_break(c, chunk_of(s.memory, c.w), c.w, write_break);
    t[0] = hi_tetra(c.b);
    t[1] = lo_tetra(c.b);
    c.rhs_text = cswap_success_text;
  } else {
    c.b = value_of(t);
    g[rP] = c.b;
    c.x = 0;
    c.rhs_text = cswap_failure_text;
  }
  return address_rule(c.w);
}

}  // namespace

refusal perform_memory_access(simulator_core& s) {
  cycle_state& c = s.cycle;
  const int op = c.op;
  if (is_partial_load(op)) {
    field f = partial_field(op, c.w);
    return partial_load(s, f.R, f.P, (op & 2) != 0);
  }
  if (is_partial_store(op)) return partial_store(s, op);
  switch (pair_head(op)) {
    case opcode_named("LDO"):
    case opcode_named("LDOU"):
    case opcode_named("LDUNC"):
      return octabyte_load(s);
    case opcode_named("LDSF"): {   // exact, raises nothing
      c.x = load_short_float(*touch_tetra(s, c.w, read_break));
      return address_rule(c.w);
    }
    case opcode_named("LDHT"): return partial_load(s, 0, 0, true);
    case opcode_named("CSWAP"): return compare_and_swap(s);
    case opcode_named("LDVTS"): return refused_privileged;
    case opcode_named("PRELD"):
    case opcode_named("PREGO"):
    case opcode_named("SYNCD"):
    case opcode_named("PREST"):
    case opcode_named("SYNCID"):
      c.x = c.w + c.xx;   // the end of the range, for the trace only
      return performed;
    case opcode_named("STO"):
    case opcode_named("STOU"):
    case opcode_named("STUNC"):
      return octabyte_store(s);
    case opcode_named("STCO"):   // X is the constant to store
      c.b = c.xx;
      return octabyte_store(s);
    case opcode_named("STSF"): {   // rounds by the current mode
      tetra* t = touch_tetra(s, c.w, write_break);
      const short_float_result stored = store_short_float(c.b, s.machine.rounding_mode);
      *t = stored.value;
      c.instruction_exceptions = stored.exceptions;
      c.rounding_used = s.machine.rounding_mode;
      return store_tail(s);
    }
    case opcode_named("STHT"): {
      *touch_tetra(s, c.w, write_break) = hi_tetra(c.b);
      return store_tail(s);
    }
  }
  return refused_illegal;   // not an opcode of this family
}
