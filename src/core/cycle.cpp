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
#include "sim/options.h"
#include "trace/trace.h"

namespace {

// Texts printed by this file.
const char statistics_format[] =
    "  %d instruction%s, %d mem%s, %d oop%s; %d good guess%s, %d bad\n";
const char location_format[] = "  (%s at location #%08x%08x)\n";
const char global_lhs_format[] = "$%d=g[%d]";
const char local_lhs_format[] = "$%d=l[%d]";
const char push_lhs_format[] = "l[%d]=%d, ";
const char pop_lhs_long_format[] = "l[%d]=#%x%08x, ";
const char pop_lhs_short_format[] = "l[%d]=#%x, ";

char composed_lhs[48];

inline const char* plural(tetra count, const char* many) {
  return count == 1 ? "" : many;
}

}  // namespace

const char* const illegal_lhs_text = "!illegal";
const char* const privileged_lhs_text = "!privileged";

const char* compose_lhs_text() {
  cycle_state& c = cycle;
  if (c.lhs_text[0] != '\0' || c.lhs_kind == lhs_none) return c.lhs_text;
  const int index = int(c.lhs_ring_index);
  switch (c.lhs_kind) {
    case lhs_global:
      std::snprintf(composed_lhs, sizeof composed_lhs, global_lhs_format,
                    c.lhs_register, c.lhs_register);
      break;
    case lhs_local:
      std::snprintf(composed_lhs, sizeof composed_lhs, local_lhs_format,
                    c.lhs_register, index);
      break;
    case lhs_push:
      std::snprintf(composed_lhs, sizeof composed_lhs, push_lhs_format, index,
                    c.lhs_register);
      break;
    case lhs_pop: {
      const tetra hi = hi_tetra(c.lhs_value), lo = lo_tetra(c.lhs_value);
      if (hi != 0)
        std::snprintf(composed_lhs, sizeof composed_lhs, pop_lhs_long_format, index,
                      hi, lo);
      else
        std::snprintf(composed_lhs, sizeof composed_lhs, pop_lhs_short_format, index,
                      lo);
      break;
    }
    default:
      return c.lhs_text;
  }
  c.lhs_text = composed_lhs;
  return composed_lhs;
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

// 6. A marginal destination becomes local, and every register that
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

// 10. Refusal: what gathering and binding did stays.
void refuse(refusal outcome) {
  cycle_state& c = cycle;
  c.lhs_text = outcome == refused_privileged ? privileged_lhs_text : illegal_lhs_text;
  c.tracing = true;
  c.break_requested = true;
  if (!options.interactive_mode && !options.interact_after_halt) c.halted = true;
}

// 12. Exceptions: a trip for the highest enabled one, events for the rest.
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
