// The instruction cycle: performs one instruction from fetch to trace.
#pragma once

#include "core/cycle_steps.h"

// Performs one instruction (one step of the run loop). Inline, so that the
// run loop holds the common case without a call per instruction.
[[gnu::always_inline]] inline void perform_instruction() {
  if (cycle.resuming) [[unlikely]]
    cycle_steps::perform_inserted_instruction();
  else
    cycle_steps::perform_cycle<false>();
}

// "  %d instruction%s, ..." and, when `location` is set, the location line.
void print_statistics(bool location);

// The text that %l prints: cycle.lhs_text when an instruction's semantics
// or its refusal set one, otherwise "$%d=g[%d]" or "$%d=l[%d]" for the
// destination register the cycle bound. Composed only on demand (the
// untraced path never formats text); the result also becomes
// cycle.lhs_text and stays valid until the next call.
const char* compose_lhs_text();

// Refusal texts that the cycle puts into lhs_text.
extern const char* const illegal_lhs_text;     // "!illegal"
extern const char* const privileged_lhs_text;  // "!privileged"
