// The untraced run: performs instructions from their decoded forms for as
// long as none of them could be traced, stopped or refused, and returns
// before the first one that needs the full instruction cycle (or when the
// interrupt key has been pressed), with every register, counter and cycle
// field that others can see brought up to date. Its effects on the machine
// are exactly those of the full cycle performing the same instructions
// untraced.
#pragma once

void run_untraced();

// Whether the run loop may call run_untraced before the next instruction:
// no instruction is being inserted and the last one was not traced (the
// full cycle then prints the separator line).
#include "core/machine.h"
inline bool untraced_run_allowed() {
  const cycle_state& c = cycle;
  return !c.resuming && !c.last_traced && !c.break_requested && !user_interrupt;
}
