// The breakpoint rule of memory, the one way in for the full cycle's
// instructions, the register stack, TRAP's argument reads and the I/O
// copies: a read or write breakpoint on a tetra they touch makes the
// instruction traced and stops the run after it. Writes go through the
// memory's tetra_to_write, so that a store into code makes its blocks
// stale. (The untraced engine has lookups of its own, which leave such
// tetras to the full cycle instead.)
#pragma once
#include "core/history.h"
#include "core/machine.h"
#include "core/simulator_core.h"
#include "memory/memory.h"

inline void note_breakpoint(cycle_state& c, byte flags, memory_flag breakpoint) {
  if (flags & breakpoint) c.tracing = c.break_requested = true;
}

// The chunk of `address`, looked up as memory_value does (a frame-buffer
// address asks for a repaint), with the breakpoint rule applied to the
// tetra at `address` and, for an octabyte, the one after it (an aligned
// octabyte lies in one chunk).
inline memory_chunk* watched_chunk(simulator_core& s, octabyte address, memory_flag breakpoint,
                                   int tetras = 1) {
  memory_chunk* chunk = chunk_of(s.memory, address);
  note_frame_access(s.memory, address);
  byte flags = tetra_flags(chunk, address);
  if (tetras == 2) flags |= tetra_flags(chunk, address + 4);
  note_breakpoint(s.cycle, flags, breakpoint);
  return chunk;
}

// The data at `address` (and, for an octabyte, the tetra after it).
inline const tetra* tetra_to_read(simulator_core& s, octabyte address, int tetras = 1) {
  return &watched_chunk(s, address, read_break, tetras)->data()[tetra_index(address)];
}
// The history, when one is kept, notes the old tetras first.
inline tetra* tetra_to_write(simulator_core& s, octabyte address, int tetras = 1) {
  if (s.machine.history != nullptr) [[unlikely]] record_tetras(s, address, tetras);
  memory_chunk* chunk = watched_chunk(s, address, write_break, tetras);
  const int i = tetra_index(address);
  if (tetras == 2) tetra_to_write(s.memory, chunk, i + 1);
  return tetra_to_write(s.memory, chunk, i);
}
