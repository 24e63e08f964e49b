// The instruction cycle: performs one instruction from fetch to trace.
#pragma once

#include "core/cycle_steps.h"
#include "core/history.h"
#include "core/simulator_core.h"

// Performs one instruction (one step of the run loop). Inline, so that the
// run loop holds the common case without a call per instruction.
[[gnu::always_inline]] inline void perform_instruction(simulator_core& s) {
  if (s.cycle.resuming) [[unlikely]]
    cycle_steps::perform_inserted_instruction(s);
  else
    cycle_steps::perform_cycle<false>(s);
}

// One instruction as the debugger's runs perform it: recorded while the
// debugger keeps a history (core/history.h). The run loop decides this
// once per run instead.
inline void perform_debugged_instruction(simulator_core& s) {
  if (s.machine.history != nullptr)
    perform_recorded_instruction(s);
  else
    perform_instruction(s);
}

// The meaning of the cycle's op on the cycle's x, y, z, a, b and w, which
// it changes as the instruction does, without the rest of the cycle (for
// the tests of a family's semantics).
namespace cycle_steps {
refusal perform_operation(simulator_core& s);
}

// "  %d instruction%s, ..." and, when `location` is set, the location
// line, on the simulator's output stream.
void print_statistics(simulator_core& s, bool location);

// Refusal texts that the cycle puts into lhs_text.
extern const char* const illegal_lhs_text;     // "!illegal"
extern const char* const privileged_lhs_text;  // "!privileged"
