// The breakpoint rule of memory, the one way in for the instructions, the
// register stack, TRAP's argument reads and the I/O copies: a read or
// write breakpoint on a tetra they touch makes the instruction traced and
// stops the run after it. (The untraced fast path has its own lookups,
// which hand such tetras to the full cycle instead.)
#pragma once
#include "core/machine.h"
#include "memory/memory.h"

inline void note_breakpoint(byte flags, memory_flag breakpoint) {
  if (flags & breakpoint) cycle.tracing = cycle.break_requested = true;
}

// The data of the tetra at `address`, looked up as memory_value does (a
// frame-buffer address asks for a repaint), with the breakpoint rule.
inline tetra* touch_tetra(octabyte address, memory_flag breakpoint) {
  memory_chunk* chunk = chunk_of(address);
  note_frame_access(address);
  note_breakpoint(tetra_flags(chunk, address), breakpoint);
  return &chunk->data[tetra_index(address)];
}
