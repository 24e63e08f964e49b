// The memory family: loads, stores, CSWAP, the cache hints and LDVTS.
// The engine has gathered y, z and b and computed w = y + z, and for the
// loads writes x into $X afterwards. Memory is big-endian: the high tetra
// of an octabyte lies at the lower address. The engine's accesses apply
// the breakpoint rule: a read breakpoint on a tetra that is read, or a
// write breakpoint on one that is written, stops the run after the
// instruction.
#pragma once
#include "arith/float.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/machine.h"

namespace memory_semantics {

// Loads and stores at or above #8000000000000000 are refused once the
// access is done.
constexpr refusal address_rule(octabyte w) { return is_negative(w) ? refused_privileged : performed; }

constexpr octabyte aligned_octa(octabyte w) { return w & ~octabyte(7); }
constexpr octabyte octa_at(const tetra* t) { return make_octa(t[0], t[1]); }

// A partial access's field: `bits` wide, starting `from_top` bits below
// the top of its tetra. By bits 2 and 3 of the opcode: bytes at w mod 4,
// wydes at w AND 2, tetras (LDB .. LDTUI and STB .. STTUI).
struct field {
  unsigned bits, from_top;
};
constexpr field partial_field(byte op, octabyte w) {
  switch (op & 0x0C) {
    case 0x0: return {8, unsigned(8 * (w & 3))};
    case 0x4: return {16, unsigned(8 * (w & 2))};
    default: return {32, 0};
  }
}
// Bit 1 of the opcode marks the unsigned loads and stores.
constexpr bool is_unsigned_access(byte op) { return (op & 2) != 0; }

// A tetra's field, sign-extended or zero-filled; and a tetra with a field
// replaced by the low bits of v.
constexpr octabyte field_of(tetra t, field f, bool zero_fill) {
  const octabyte v = octabyte(t) << 32 << f.from_top;
  return zero_fill ? v >> (64 - f.bits) : octabyte(std::int64_t(v) >> (64 - f.bits));
}
constexpr tetra with_field(tetra t, field f, octabyte v) {
  const unsigned shift = 32 - f.from_top - f.bits;
  const tetra mask = f.bits == 32 ? ~tetra(0) : ((tetra(1) << f.bits) - 1) << shift;
  return (t & ~mask) | ((tetra(v) << shift) & mask);
}
// v sign-extended from its low `bits` bits.
constexpr octabyte sign_extended(octabyte v, unsigned bits) {
  return octabyte(std::int64_t(v << (64 - bits)) >> (64 - bits));
}

// The octabyte load and store, which the uncached forms share.
template <class E>
[[gnu::always_inline]] inline outcome load_octa(E& e, operands& o) {
  o.w = aligned_octa(o.w);
  MEMORY(t, e.octa_to_read(o.w));
  o.x = octa_at(t);
  return address_rule(o.w);
}
template <class E>
[[gnu::always_inline]] inline outcome store_octa(E& e, operands& o) {
  o.w = aligned_octa(o.w);
  MEMORY(t, e.octa_to_write(o.w));
  t[0] = hi_tetra(o.b);
  t[1] = lo_tetra(o.b);
  return address_rule(o.w);
}
// The end of every store smaller than an octabyte: a shows the whole
// octabyte after the store.
template <class E>
[[gnu::always_inline]] inline outcome store_tail(E& e, operands& o) {
  o.w = aligned_octa(o.w);
  o.a = e.shown_octa(o.w);
  return address_rule(o.w);
}

// Texts continued by %r in the CSWAP trace line.
inline constexpr char cswap_success_text[] = "M8[%#w]=%#b";
inline constexpr char cswap_failure_text[] = "rP=%#b";

}  // namespace memory_semantics

template <byte op, class E>
[[gnu::always_inline]] inline outcome memory_meaning(E& e, operands& o) {
  using namespace memory_semantics;
  constexpr instruction_family this_family = family_memory;
  [[maybe_unused]] auto& [x, y, z, a, b, w] = o;

  if constexpr (false) {
  }
  MEANING(LDB, LDTUI) {
    MEMORY(t, e.tetra_to_read(w));
    x = field_of(*t, partial_field(op, w), is_unsigned_access(op));
    return address_rule(w);
  }
  MEANING(LDO, LDOUI) { return load_octa(e, o); }
  MEANING(LDSF, LDSFI) {   // exact, raises nothing
    MEMORY(t, e.tetra_to_read(w));
    x = load_short_float(*t);
    return address_rule(w);
  }
  MEANING(LDHT, LDHTI) {
    MEMORY(t, e.tetra_to_read(w));
    x = octabyte(*t) << 32;
    return address_rule(w);
  }
  MEANING(CSWAP, CSWAPI) {   // b is the old $X
    w = aligned_octa(w);
    MEMORY(t, e.octa_to_read(w));
    a = e.special(rP);
    if (octa_at(t) == a) {
      MEMORY(u, e.octa_to_write(w));
      u[0] = hi_tetra(b);
      u[1] = lo_tetra(b);
      x = 1;
      e.rhs(cswap_success_text);
    } else {
      b = octa_at(t);
      e.set_special(rP, b);
      x = 0;
      e.rhs(cswap_failure_text);
    }
    return address_rule(w);
  }
  MEANING(LDUNC, LDUNCI) { return load_octa(e, o); }   // here as LDO
  MEANING(LDVTS, LDVTSI) { return refused_privileged; }
  MEANING(PRELD, PREGOI) { x = w + e.xx(); }   // the end of the range, for the trace only
  MEANING(STB, STTUI) {   // the signed ones overflow when b does not fit
    const field f = partial_field(op, w);
    if (!is_unsigned_access(op)) {
      a = sign_extended(b, f.bits);
      if (a != b) e.raise(V_BIT);
    }
    MEMORY(t, e.tetra_to_write(w));
    *t = with_field(*t, f, b);
    return store_tail(e, o);
  }
  MEANING(STO, STOUI) { return store_octa(e, o); }
  MEANING(STSF, STSFI) {   // rounds by the current mode
    const short_float_result stored = store_short_float(b, e.rounding_mode());
    e.raise(stored.exceptions);
    e.rounding_used(e.rounding_mode());
    MEMORY(t, e.tetra_to_write(w));
    *t = stored.value;
    return store_tail(e, o);
  }
  MEANING(STHT, STHTI) {
    MEMORY(t, e.tetra_to_write(w));
    *t = hi_tetra(b);
    return store_tail(e, o);
  }
  MEANING(STCO, STCOI) {   // X is the constant to store
    b = e.xx();
    return store_octa(e, o);
  }
  MEANING(STUNC, STUNCI) { return store_octa(e, o); }   // here as STO
  MEANING(SYNCD, SYNCIDI) { x = w + e.xx(); }   // the end of the range, for the trace only
  else static_assert(no_meaning_for<op>, "a row of the memory family has no meaning");
  return performed;
}
