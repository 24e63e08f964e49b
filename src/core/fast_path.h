// The untraced engine: performs instructions from blocks of decoded
// instructions (core/code_cache.h) for as long as none of them could be
// traced, stopped or refused, and returns before the first one that needs
// the full instruction cycle (or when the interrupt key has been pressed),
// with every register, counter, execution count and cycle field that
// others can see brought up to date. Its effects on the machine are exactly
// those of the full cycle performing the same instructions untraced.
#pragma once
#include "core/simulator_core.h"

// Performs at most `most` instructions and returns how many it performed.
octabyte run_untraced(simulator_core& s, octabyte most);

// Whether the run loop may call run_untraced before the next instruction:
// no instruction is being inserted and the last one was not traced (the
// full cycle then prints the separator line). (A run that the debugger's
// history records never asks: core/history.h.)
inline bool untraced_run_allowed(const simulator_core& s) {
  const cycle_state& c = s.cycle;
  return !c.resuming && !c.last_traced && !c.break_requested && !interrupt_requested(s);
}
