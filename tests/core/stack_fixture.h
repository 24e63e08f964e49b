// A fresh machine for the register-stack and special-register tests: memory
// with its root, a 256-entry ring, rG = 32, rL = 0, no options, and a memory
// stack whose rS and rO start at the base of the stack segment with
// ring_origin = ring_base = 0. Programs are placed as tetras and performed
// through the instruction cycle.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "core/register_stack.h"
#include "core/special.h"
#include "io/sim_io.h"
#include "memory/memory.h"
#include "sim/options.h"

constexpr octabyte stack_base = 0x6000000000000000;

constexpr tetra instr(int op, int x, int y, int z) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(y & 0xFF) << 8 | tetra(z & 0xFF);
}
constexpr tetra instr_yz(int op, int x, int yz) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(yz & 0xFFFF);
}

class stack_test : public ::testing::Test {
 protected:
  static constexpr int ring_size = 256;
  octabyte ring[ring_size] = {};
  octabyte* const g = machine.g;

  void SetUp() override {
    release_memory();
    memory_chunk* root = allocate_chunk();
    root->key = 0x4000000000000000;
    memory.memory_root = memory.last_chunk = root;
    machine = machine_state{};
    for (octabyte& r : ring) r = 0;
    machine.l = ring;
    machine.local_ring_size = ring_size;
    machine.local_ring_mask = ring_size - 1;
    set_rG(32);
    set_rL(0);
    cycle = cycle_state{};
    options = option_state{};
    arith = arith_state{};
    g[rS] = g[rO] = stack_base;
  }

  // A run never frees its chunks; a test gives back the ones it made.
  void TearDown() override { release_memory(); }
  static void release_memory() {
    free_chunks(memory.memory_root);
    memory = memory_state{};
  }
  static void free_chunks(memory_chunk* c) {
    if (c == nullptr) return;
    free_chunks(c->left);
    free_chunks(c->right);
    std::free(c);
  }

  void place(octabyte address, std::initializer_list<tetra> program) {
    for (tetra t : program) {
      find_tetra(address)->value = t;
      address += 4;
    }
  }
  // Places `program` at #100 and makes it the next instruction.
  void load(std::initializer_list<tetra> program) {
    place(0x100, program);
    cycle.next_address = 0x100;
  }
  // Performs n instructions; returns what they printed.
  std::string step(int n = 1) {
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < n; i++) perform_instruction();
    return ::testing::internal::GetCapturedStdout();
  }

  octabyte& local(int k) { return ring[(machine.ring_origin + tetra(k)) & (ring_size - 1)]; }
  // Gives the current frame the locals $0, $1, ... with these values.
  void frame(std::initializer_list<octabyte> values) {
    set_rL(int(values.size()));
    int k = 0;
    for (octabyte v : values) local(k++) = v;
  }

  octabyte octa_at(octabyte address) {
    return make_octa(find_tetra(address)->value, find_tetra(address + 4)->value);
  }
  void set_octa(octabyte address, octabyte value) {
    find_tetra(address)->value = hi_tetra(value);
    find_tetra(address + 4)->value = lo_tetra(value);
  }
  tetra events() const { return tetra(machine.g[rA]) & 0xFF; }
};

// Everything written to a host stream, read back from its start.
inline std::string stream_contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) s += char(ch);
  return s;
}
