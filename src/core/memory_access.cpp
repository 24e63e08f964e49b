// Loads, stores, CSWAP, the cache hints and LDVTS. The cycle has gathered
// y, z and b, computed w = y + z and, for loads, bound $X. Memory is
// big-endian: the high tetra of an octabyte lies at the lower address.
#include "arith/float.h"
#include "core/machine.h"
#include "core/semantics.h"
#include "memory/memory.h"

namespace {

// Texts continued by %r in the CSWAP trace line.
const char cswap_success_text[] = "M8[%#w]=%#b";
const char cswap_failure_text[] = "rP=%#b";

inline void note_read(const memory_tetra* t) {
  if (t->flags & read_break) cycle.tracing = cycle.break_requested = true;
}
inline void note_write(const memory_tetra* t) {
  if (t->flags & write_break) cycle.tracing = cycle.break_requested = true;
}

// The two records of the octabyte at an address that is a multiple of 8;
// both lie in the same chunk.
inline memory_tetra* octabyte_records(octabyte aligned) { return find_tetra(aligned); }
inline octabyte value_of(const memory_tetra* t) { return make_octa(t[0].value, t[1].value); }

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

refusal partial_load(cycle_state& c, unsigned R, unsigned P, bool zero_fill) {
  memory_tetra* t = find_tetra(c.w);
  note_read(t);
  octabyte v = octabyte(t->value) << 32 << P;
  c.x = zero_fill ? v >> R : octabyte(std::int64_t(v) >> R);
  return address_rule(c.w);
}

// The end of every store smaller than an octabyte: a shows the whole
// octabyte after the store.
refusal store_tail(cycle_state& c, memory_tetra* t) {
  note_write(t);
  c.w &= ~octabyte(7);
  c.a = value_of(octabyte_records(c.w));
  return address_rule(c.w);
}

refusal partial_store(cycle_state& c, int op) {
  field f = partial_field(op, c.w);
  memory_tetra* t = find_tetra(c.w);
  if ((op & 2) == 0) {   // signed forms check that b fits the field
    c.a = octabyte(std::int64_t(c.b << f.R) >> f.R);
    if (c.a != c.b) cycle.instruction_exceptions |= V_BIT;
  }
  unsigned width = 64 - f.R;
  unsigned shift = 32 - f.P - width;
  tetra mask = width == 32 ? ~tetra(0) : ((tetra(1) << width) - 1) << shift;
  t->value = (t->value & ~mask) | ((tetra(c.b) << shift) & mask);
  return store_tail(c, t);
}

refusal octabyte_load(cycle_state& c) {
  c.w &= ~octabyte(7);
  memory_tetra* t = octabyte_records(c.w);
  note_read(&t[0]);
  note_read(&t[1]);
  c.x = value_of(t);
  return address_rule(c.w);
}

refusal octabyte_store(cycle_state& c) {
  c.w &= ~octabyte(7);
  memory_tetra* t = octabyte_records(c.w);
  note_write(&t[0]);
  note_write(&t[1]);
  t[0].value = hi_tetra(c.b);
  t[1].value = lo_tetra(c.b);
  return address_rule(c.w);
}

refusal compare_and_swap(cycle_state& c) {
  octabyte* g = machine.g;
  c.w &= ~octabyte(7);
  memory_tetra* t = octabyte_records(c.w);
  note_read(&t[0]);
  note_read(&t[1]);
  c.a = g[rP];
  if (value_of(t) == g[rP]) {
    c.x = 1;
    note_write(&t[0]);
    note_write(&t[1]);
    t[0].value = hi_tetra(c.b);
    t[1].value = lo_tetra(c.b);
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

refusal perform_memory_access() {
  cycle_state& c = cycle;
  const int op = c.op;
  if (op >= 0x80 && op <= 0x8B) {   // LDB .. LDTUI
    field f = partial_field(op, c.w);
    return partial_load(c, f.R, f.P, (op & 2) != 0);
  }
  if (op >= 0xA0 && op <= 0xAB) return partial_store(c, op);   // STB .. STTUI
  switch (op & 0xFE) {
    case 0x8C:     // LDO, LDOI
    case 0x8E:     // LDOU, LDOUI
    case 0x96:     // LDUNC, LDUNCI
      return octabyte_load(c);
    case 0x90: {   // LDSF: exact, raises nothing
      memory_tetra* t = find_tetra(c.w);
      note_read(t);
      c.x = load_short_float(t->value);
      return address_rule(c.w);
    }
    case 0x92: return partial_load(c, 0, 0, true);   // LDHT
    case 0x94: return compare_and_swap(c);          // CSWAP
    case 0x98: return refused_privileged;           // LDVTS
    case 0x9A:     // PRELD
    case 0x9C:     // PREGO
    case 0xB8:     // SYNCD
    case 0xBA:     // PREST
    case 0xBC:     // SYNCID
      c.x = c.w + c.xx;   // the end of the range, for the trace only
      return performed;
    case 0xAC:     // STO
    case 0xAE:     // STOU
    case 0xB6:     // STUNC
      return octabyte_store(c);
    case 0xB4:     // STCO: X is the constant to store
      c.b = c.xx;
      return octabyte_store(c);
    case 0xB0: {   // STSF: rounds by the current mode
      memory_tetra* t = find_tetra(c.w);
      t->value = store_short_float(c.b);
      c.instruction_exceptions = arith.arith_exceptions;
      c.rounding_used = arith.rounding_mode;
      return store_tail(c, t);
    }
    case 0xB2: {   // STHT
      memory_tetra* t = find_tetra(c.w);
      t->value = hi_tetra(c.b);
      return store_tail(c, t);
    }
  }
  return refused_illegal;   // not an opcode of this family
}
