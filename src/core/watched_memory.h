// The breakpoint rule of memory, the one way in for the instructions, the
// register stack, TRAP's argument reads and the I/O copies: a read or
// write breakpoint on a tetra they touch makes the instruction traced and
// stops the run after it. (The untraced fast path has its own lookups,
// which hand such tetras to the full cycle instead.)
#pragma once
#include "core/machine.h"
#include "core/simulator_core.h"
#include "memory/memory.h"

inline void note_breakpoint(cycle_state& c, byte flags, memory_flag breakpoint) {
  if (flags & breakpoint) c.tracing = c.break_requested = true;
}

// The data of the tetra at `address`, looked up as memory_value does (a
// frame-buffer address asks for a repaint), with the breakpoint rule.
inline tetra* touch_tetra(simulator_core& s, octabyte address, memory_flag breakpoint) {
  memory_chunk* chunk = chunk_of(s.memory, address);
  note_frame_access(s.memory, address);
  note_breakpoint(s.cycle, tetra_flags(chunk, address), breakpoint);
  return &chunk->data[tetra_index(address)];
}
