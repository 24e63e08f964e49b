// A fresh simulator for code that drives the simulator's library directly:
// the value itself, short names for its records, and the plain functions
// that give it a memory with its root chunk and a register ring, shared by
// the unit tests' fixtures and the fuzz targets (which have no test
// framework). Nothing is reset by hand: a test that wants to start over
// makes a new simulator (renew() makes it in the same place, so that the
// names stay bound to it).
#pragma once
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "memory/memory.h"
#include "memory/segments.h"
#include "sim/simulator.h"
#include "trace/trace.h"

namespace machine_setup {

// An empty memory store with its root chunk, as at start-up.
inline void add_memory_root(memory_state& m) {
  memory_chunk* root = allocate_chunk(m);
  root->key = pool_segment;
  m.last_chunk = root;
  index_chunk(m, root);
}

// Memory with its root, a cleared ring of `size` entries (a power of two)
// that the simulator owns, rG = 32 and rL = 0.
inline void prepare_machine(simulator_core& s, int size) {
  add_memory_root(s.memory);
  machine_state& m = s.machine;
  std::free(m.l);
  m.l = static_cast<octabyte*>(std::calloc(std::size_t(size), sizeof(octabyte)));
  m.local_ring_size = size;
  m.local_ring_mask = tetra(size - 1);
  set_rG(m, 32);
  set_rL(m, 0);
}

// Places the tetras at consecutive addresses from `address`.
inline void place(memory_state& m, octabyte address, std::initializer_list<tetra> program) {
  for (tetra t : program) {
    memory_value(m, address) = t;
    address += 4;
  }
}

// Simulated memory is big-endian: the byte at the lowest address is the
// tetra's most significant.
inline void store_byte(memory_state& m, octabyte address, byte value) {
  int shift = 8 * (3 - int(address & 3));
  tetra& t = memory_value(m, address);
  t = (t & ~(tetra(0xFF) << shift)) | tetra(value) << shift;
}
inline byte byte_at(memory_state& m, octabyte address) {
  return byte(memory_value(m, address) >> (8 * (3 - int(address & 3))));
}

inline octabyte octa_at(memory_state& m, octabyte address) {
  return make_octa(memory_value(m, address), memory_value(m, address + 4));
}
inline void set_octa(memory_state& m, octabyte address, octabyte value) {
  memory_value(m, address) = hi_tetra(value);
  memory_value(m, address + 4) = lo_tetra(value);
}

}  // namespace machine_setup

// A simulator with the short names that tests use: its records by their
// own names, g for the global registers, and the lookups that take the
// memory or the machine as they are spelled in test bodies.
struct with_simulator {
  simulator sim;
  machine_state& machine = sim.machine;
  cycle_state& cycle = sim.cycle;
  memory_state& memory = sim.memory;
  loader_state& loader = sim.loader;
  dump_state& dump = sim.dump;
  option_state& options = sim.options;
  io_state& io = sim.io;
  trace_state& trace = sim.trace;
  listing_state& listing = sim.listing;
  profile_state& profile = sim.profile;
  debugger_state& debugger = sim.debugger;
  startup_state& startup = sim.startup;
  host_memory_state& host_memory = sim.host_memory;
  octabyte* const g = sim.machine.g;

  // A new simulator in the place of the old one, which is given back.
  void renew() {
    std::destroy_at(&sim);
    std::construct_at(&sim);
  }

  tetra& memory_value(octabyte address) { return ::memory_value(memory, address); }
  memory_tetra* find_tetra(octabyte address) { return ::find_tetra(memory, address); }
  memory_chunk* memory_tree() { return ::memory_tree(memory); }
  void perform_instruction() { ::perform_instruction(sim); }
  void set_rL(int v) { ::set_rL(machine, v); }
  void set_rG(int v) { ::set_rG(machine, v); }
  octabyte register_value(int k) const { return ::register_value(machine, k); }
  tetra ring_index(int k) const { return ::ring_index(machine, k); }
  void place(octabyte address, std::initializer_list<tetra> program) {
    machine_setup::place(memory, address, program);
  }
  void store_byte(octabyte address, byte value) { machine_setup::store_byte(memory, address, value); }
  byte byte_at(octabyte address) { return machine_setup::byte_at(memory, address); }
  octabyte octa_at(octabyte address) { return machine_setup::octa_at(memory, address); }
  void set_octa(octabyte address, octabyte value) { machine_setup::set_octa(memory, address, value); }
  // The trace's %l text of the instruction just performed.
  const char* compose_lhs_text() { return ::compose_lhs_text(sim); }
  void print_statistics(bool location) { ::print_statistics(sim, location); }
};
