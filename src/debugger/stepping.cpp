// Running toward a goal: stepping over a call ("o") and finishing the
// current subroutine ("f"). Only POP and UNSAVE lower rO, so before each
// instruction the run looks at the next one: a POP whose return reaches
// the goal, or an UNSAVE (which replaces the whole register stack, so
// that no frame of the goal's is left to return to), is made to stop the
// run, traced, exactly as an execute breakpoint on it would.
#include "core/cycle.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "debugger/interact.h"
#include "memory/memory.h"
#include "memory/segments.h"

namespace {

// The instruction the cycle performs next: the one RESUME inserts, or the
// one at next_address; none from where the cycle refuses to fetch, nor
// the "set $X to rZ" that RESUME performs as an ORI.
bool next_instruction(simulator_debugger& s, tetra& instruction) {
  const cycle_state& c = s.cycle;
  if (c.resuming) {
    if (c.resume_kind == 2) return false;
    instruction = lo_tetra(s.machine.g[rX]);
    return true;
  }
  if (c.next_address >= data_segment) return false;
  instruction = memory_value(s.memory, c.next_address);
  return true;
}

bool reached(const run_goal& goal, octabyte rO) { return goal.or_equal ? rO <= goal.depth : rO < goal.depth; }

// rO after a POP performed now, as the register stack computes it: the
// hole below the frame holds the size of the caller's part, in the ring or,
// when the ring holds no register of this frame, in memory just below rS,
// where the POP fills it from.
octabyte rO_after_pop(simulator_debugger& s) {
  machine_state& m = s.machine;
  octabyte hole;
  if (lo_tetra(m.g[rS]) == lo_tetra(m.g[rO]))
    hole = memory_value(s.memory, m.g[rS] - 8 + 4);
  else
    hole = m.l[(m.ring_origin - 1) & m.local_ring_mask];
  return m.g[rO] - 8 * ((hole & 0xFF) + 1);
}

bool next_reaches_goal(simulator_debugger& s) {
  tetra instruction;
  if (!next_instruction(s, instruction)) return false;
  const byte op = byte(instruction >> 24);
  if (op == opcode_named("UNSAVE")) return true;
  return op == opcode_named("POP") && reached(s.debugger.goal, rO_after_pop(s));
}

}  // namespace

bool run_toward_goal(simulator_debugger& s, octabyte& cycles, octabyte last) {
  cycle_state& c = s.cycle;
  while (cycles < last || c.resuming) {
    const bool at_goal = !c.break_requested && next_reaches_goal(s);
    if (at_goal) c.break_requested = c.tracing = true;
    perform_debugged_instruction(s);
    cycles++;
    if ((interrupt_requested(s) || c.break_requested) && !c.resuming) return at_goal;
  }
  return false;
}

void step_over(simulator_debugger& s) {
  tetra instruction;
  const byte op = next_instruction(s, instruction) ? pair_head(byte(instruction >> 24)) : 0;
  if (op == opcode_named("PUSHJ") || op == opcode_named("PUSHGO")) {
    s.debugger.goal = {true, true, s.machine.g[rO]};
  } else {
    s.cycle.tracing = true;
    s.cycle.break_requested = true;
  }
}

void finish_subroutine(simulator_debugger& s) { s.debugger.goal = {true, false, s.machine.g[rO]}; }
