// The instruction cycle. Each step gathers, binds, counts or checks once for
// every instruction; what an instruction means is its family's business
// (core/semantics.h), performed here with the cycle's engine, whose
// primitives work on the simulator's records and keep what the trace line
// shows. The steps themselves are in cycle_steps.h; this file holds their
// rare parts, the engine and the statistics line.
#include "core/cycle.h"

#include <cstdio>

#include "core/cycle_engine.h"
#include "core/cycle_steps.h"
#include "core/history.h"
#include "core/machine.h"
#include "core/meaning.h"
#include "core/opcodes.h"
#include "core/register_stack.h"
#include "core/special.h"
#include "core/watched_memory.h"
#include "memory/memory.h"
#include "base/options.h"

namespace {

// Texts printed by this file.
const char statistics_format[] =
    "  %d instruction%s, %d mem%s, %d oop%s; %d good guess%s, %d bad\n";
const char location_format[] = "  (%s at location #%08x%08x)\n";

inline const char* plural(tetra count, const char* many) {
  return count == 1 ? "" : many;
}

}  // namespace

const char* const illegal_lhs_text = "!illegal";
const char* const privileged_lhs_text = "!privileged";

void print_statistics(simulator_core& s, bool location) {
  const octabyte* g = s.machine.g;
  const cycle_state& c = s.cycle;
  tetra instructions = lo_tetra(g[rU]);
  tetra mems = hi_tetra(g[rC]);
  tetra oops = lo_tetra(g[rC]);
  tetra good = c.good_guesses;
  tetra bad = c.bad_guesses;
  std::fprintf(s.streams.out, statistics_format, int(instructions), plural(instructions, "s"),
               int(mems), plural(mems, "s"), int(oops), plural(oops, "s"),
               int(good), plural(good, "es"), int(bad));
  if (location) {
    octabyte where = c.halted ? c.next_address - 4 : c.next_address;
    std::fprintf(s.streams.out, location_format, c.halted ? "halted" : "now",
                 hi_tetra(where), lo_tetra(where));
  }
}

namespace cycle_steps {

refusal perform_operation(simulator_core& s, byte op, operands& o) {
  cycle_state& c = s.cycle;
  cycle_engine e{s, s.machine, c};
  switch (op) {
#define PERFORM(n) \
  case n: return perform_meaning<n>(e, o);
    EACH_OPCODE(PERFORM)
#undef PERFORM
  }
  return refused_illegal;
}

// A marginal destination becomes local, and every register that
// becomes local with it starts at zero.
void make_local(simulator_core& s, int xx) {
  machine_state& m = s.machine;
  while (xx >= m.L) {
    if (m.ring_origin + tetra(m.L) - m.ring_base == tetra(m.local_ring_size))
      spill_one(s);
    note_register(m, m.l[ring_index(m, m.L)]);
    m.l[ring_index(m, m.L)] = 0;
    set_rL(m, m.L + 1);
  }
}

// Refusal: what gathering and binding did stays.
void refuse(simulator_core& s, refusal outcome) {
  cycle_state& c = s.cycle;
  c.lhs_text = outcome == refused_privileged ? privileged_lhs_text : illegal_lhs_text;
  c.tracing = true;
  c.break_requested = true;
  if (!s.services->interactive_mode(s) && !s.services->interact_after_halt(s)) c.halted = true;
}

// Exceptions: a trip for the highest enabled one, events for the rest.
void handle_exceptions(simulator_core& s) {
  cycle_state& c = s.cycle;
  octabyte* g = s.machine.g;
  tetra e = c.instruction_exceptions;
  if ((e & U_BIT) && !(e & X_BIT) && !(g[rA] & U_BIT)) e &= ~tetra(U_BIT);
  c.instruction_exceptions = e;
  if (e) {
    if (e & (s.options.trace_exception_mask << 8)) c.tracing = true;
    if (e & ((tetra(g[rA]) & 0xFF00) | H_BIT)) take_enabled_trip(s);
    g[rA] |= (c.instruction_exceptions >> 8) & 0xFF;
  }
}

void perform_inserted_instruction(simulator_core& s) { perform_cycle<true>(s); }

refusal perform_operation(simulator_core& s) {
  cycle_state& c = s.cycle;
  operands o{c.x, c.y, c.z, c.a, c.b, c.w};
  const refusal outcome = perform_operation(s, c.op, o);
  c.x = o.x;
  c.y = o.y;
  c.z = o.z;
  c.a = o.a;
  c.b = o.b;
  c.w = o.w;
  return outcome;
}

}  // namespace cycle_steps
