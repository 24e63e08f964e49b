// Resetting the simulator's records between runs that drive its library
// directly: the memory store, the loader's file names, and a fresh machine
// on a ring the caller owns. Plain functions, shared by the unit tests'
// fixtures and the fuzz targets (which have no test framework).
#pragma once
#include <cstdlib>

#include "arith/decimal.h"
#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "sim/host_memory.h"
#include "sim/options.h"

namespace machine_setup {

// A run never frees its chunks; a test gives back the ones it made. The
// loop down the right keeps a long chain of chunks off the host's stack.
inline void free_chunks(memory_chunk* c) {
  while (c != nullptr) {
    free_chunks(c->left);
    memory_chunk* right = c->right;
    std::free(c);
    c = right;
  }
}
inline void release_memory() {
  free_chunks(memory.memory_root);
  memory = memory_state{};
  host_memory = host_memory_state{};
}

// The loader keeps the source file names it allocated; a test gives them
// back with the loader's record.
inline void release_loader() {
  for (source_file& f : loader.source_files) std::free(f.name);
  loader = loader_state{};
}

// An empty memory store with its root chunk, as at start-up.
inline void fresh_memory() {
  release_memory();
  memory_chunk* root = allocate_chunk();
  root->key = 0x4000000000000000;
  memory.memory_root = memory.last_chunk = root;
}

// Resets every subsystem record the core reads and gives the machine the
// cleared ring of `size` entries (a power of two) at `ring`.
inline void fresh_machine(octabyte* ring, int size) {
  fresh_memory();
  machine = machine_state{};
  for (int i = 0; i < size; i++) ring[i] = 0;
  machine.l = ring;
  machine.local_ring_size = size;
  machine.local_ring_mask = tetra(size - 1);
  set_rG(32);
  set_rL(0);
  cycle = cycle_state{};
  options = option_state{};
  arith = arith_state{};
  decimal = decimal_state{};
}

// Gives back the memory and forgets the ring, which was the test's.
inline void release_machine() {
  release_memory();
  machine = machine_state{};
}

}  // namespace machine_setup
