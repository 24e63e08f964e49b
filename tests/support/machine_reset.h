// A fresh machine for code that drives the simulator's library directly:
// memory with its root chunk, a ring the caller owns, rG = 32 and rL = 0,
// every other record as at its declaration (through state_reset). Plain
// functions, shared by the unit tests' fixtures and the fuzz targets
// (which have no test framework).
#pragma once

#include "arith/octabyte.h"
#include "core/machine.h"
#include "memory/memory.h"
#include "memory/segments.h"
#include "state_reset.h"

namespace machine_setup {

// A run never frees its chunks; a test gives back the ones it made.
inline void release_memory() { release_memory_store(); }

// The loader's file names and line maps go back with every other record.
inline void release_loader() { state_reset::reset_all_state(); }

// An empty memory store with its root chunk, as at start-up.
inline void fresh_memory() {
  release_memory();
  memory_chunk* root = allocate_chunk();
  root->key = pool_segment;
  memory.last_chunk = root;
  index_chunk(root);
}

// Resets every subsystem record and gives the machine the cleared ring of
// `size` entries (a power of two) at `ring`.
inline void fresh_machine(octabyte* ring, int size) {
  state_reset::reset_all_state();
  fresh_memory();
  for (int i = 0; i < size; i++) ring[i] = 0;
  machine.l = ring;
  machine.local_ring_size = size;
  machine.local_ring_mask = tetra(size - 1);
  set_rG(32);
  set_rL(0);
}

// Gives back the memory and resets every record, which forgets the ring:
// it was the test's.
inline void release_machine() { state_reset::reset_all_state(); }

}  // namespace machine_setup
