// The instruction cycle. Each step gathers, binds, counts or checks once for
// every instruction; what an instruction means is its family's business
// (integer_semantics.h, memory_access.cpp, floating, register stack,
// special), reached through the seam in dispatch.h. The steps themselves
// are in cycle_steps.h; this file holds their rare parts, the left-part
// text of the trace and the statistics line.
#include "core/cycle.h"

#include <cstdio>

#include "core/cycle_steps.h"
#include "core/dispatch.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/register_stack.h"
#include "core/special.h"
#include "memory/memory.h"
#include "base/options.h"

namespace {

// Texts printed by this file.
const char statistics_format[] =
    "  %d instruction%s, %d mem%s, %d oop%s; %d good guess%s, %d bad\n";
const char location_format[] = "  (%s at location #%08x%08x)\n";

char composed_lhs[48];

inline const char* plural(tetra count, const char* many) {
  return count == 1 ? "" : many;
}

}  // namespace

const char* const illegal_lhs_text = "!illegal";
const char* const privileged_lhs_text = "!privileged";

namespace {

// Appends to composed_lhs: no formatted printing on the way to a trace line.
struct lhs_writer {
  int n = 0;
  void put(const char* text) {
    while (*text) composed_lhs[n++] = *text++;
  }
  void put_decimal(octabyte v) {
    char digits[20];
    int d = 0;
    do digits[d++] = char('0' + v % 10);
    while ((v /= 10) != 0);
    while (d > 0) composed_lhs[n++] = digits[--d];
  }
  void put_hex(octabyte v) {
    int shift = 60;
    while (shift > 0 && (v >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) composed_lhs[n++] = "0123456789abcdef"[(v >> shift) & 0xF];
  }
  const char* finish() {
    composed_lhs[n] = '\0';
    return composed_lhs;
  }
};

}  // namespace

const char* compose_lhs_text() {
  cycle_state& c = cycle;
  if (c.lhs_text[0] != '\0' || c.lhs_kind == lhs_none) return c.lhs_text;
  const octabyte index = c.lhs_ring_index;
  lhs_writer w;
  switch (c.lhs_kind) {
    case lhs_global:   // "$X=g[X]"
    case lhs_local:    // "$X=l[index]"
      w.put("$");
      w.put_decimal(c.lhs_register);
      w.put(c.lhs_kind == lhs_global ? "=g[" : "=l[");
      w.put_decimal(c.lhs_kind == lhs_global ? c.lhs_register : index);
      w.put("]");
      break;
    case lhs_push:     // "l[index]=X, ": the hole and its register number
      w.put("l[");
      w.put_decimal(index);
      w.put("]=");
      w.put_decimal(c.lhs_register);
      w.put(", ");
      break;
    case lhs_pop:      // "l[index]=#value, ": the hole and the main result
      w.put("l[");
      w.put_decimal(index);
      w.put("]=#");
      w.put_hex(c.lhs_value);
      w.put(", ");
      break;
    default:
      return c.lhs_text;
  }
  c.lhs_text = w.finish();
  return c.lhs_text;
}

void print_statistics(bool location) {
  const octabyte* g = machine.g;
  tetra instructions = lo_tetra(g[rU]);
  tetra mems = hi_tetra(g[rC]);
  tetra oops = lo_tetra(g[rC]);
  tetra good = cycle.good_guesses;
  tetra bad = cycle.bad_guesses;
  std::printf(statistics_format, int(instructions), plural(instructions, "s"),
              int(mems), plural(mems, "s"), int(oops), plural(oops, "s"),
              int(good), plural(good, "es"), int(bad));
  if (location) {
    octabyte where = cycle.halted ? cycle.next_address - 4 : cycle.next_address;
    std::printf(location_format, cycle.halted ? "halted" : "now",
                hi_tetra(where), lo_tetra(where));
  }
}

namespace cycle_steps {

// A marginal destination becomes local, and every register that
// becomes local with it starts at zero.
void make_local(int xx) {
  machine_state& m = machine;
  while (xx >= m.L) {
    if (m.ring_origin + tetra(m.L) - m.ring_base == tetra(m.local_ring_size))
      spill_one();
    m.l[ring_index(m.L)] = 0;
    set_rL(m.L + 1);
  }
}

// Refusal: what gathering and binding did stays.
void refuse(refusal outcome) {
  cycle_state& c = cycle;
  c.lhs_text = outcome == refused_privileged ? privileged_lhs_text : illegal_lhs_text;
  c.tracing = true;
  c.break_requested = true;
  if (!services.interactive_mode() && !services.interact_after_halt()) c.halted = true;
}

// Exceptions: a trip for the highest enabled one, events for the rest.
void handle_exceptions() {
  cycle_state& c = cycle;
  octabyte* g = machine.g;
  tetra e = c.instruction_exceptions;
  if ((e & U_BIT) && !(e & X_BIT) && !(g[rA] & U_BIT)) e &= ~tetra(U_BIT);
  c.instruction_exceptions = e;
  if (e) {
    if (e & (options.trace_exception_mask << 8)) c.tracing = true;
    if (e & ((tetra(g[rA]) & 0xFF00) | H_BIT)) take_enabled_trip();
    g[rA] |= (c.instruction_exceptions >> 8) & 0xFF;
  }
}

void perform_inserted_instruction() { perform_cycle<true>(); }

}  // namespace cycle_steps
