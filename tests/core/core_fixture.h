// A fresh machine for driving the instruction cycle directly: memory with
// its root, a 256-entry ring, rG = 32 and rL = 0, no options; programs are
// placed in the text segment as tetras and performed one by one.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "memory/memory.h"
#include "sim/options.h"

constexpr tetra instr(int op, int x, int y, int z) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(y & 0xFF) << 8 | tetra(z & 0xFF);
}
constexpr tetra instr_yz(int op, int x, int yz) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(yz & 0xFFFF);
}

class core_cycle : public ::testing::Test {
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
    machine.l = ring;
    machine.local_ring_size = ring_size;
    machine.local_ring_mask = ring_size - 1;
    set_rG(32);
    set_rL(0);
    cycle = cycle_state{};
    options = option_state{};
    arith = arith_state{};
    // The counted instructions of a test start as if the program had run one.
    g[rU] = 0;
  }

  // A run never frees its chunks; a test gives back the ones it made.
  void TearDown() override {
    release_memory();
    machine = machine_state{};   // the ring was this fixture's
  }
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

  // Places the tetras at consecutive addresses from `address`.
  void place(octabyte address, std::initializer_list<tetra> program) {
    for (tetra t : program) {
      find_tetra(address)->value = t;
      address += 4;
    }
  }
  // Places `program` at #100 and sets the next instruction there.
  void load(std::initializer_list<tetra> program) {
    place(0x100, program);
    cycle.next_address = 0x100;
  }
  // Performs n instructions with standard output captured; returns it.
  std::string step(int n = 1) {
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < n; i++) perform_instruction();
    return ::testing::internal::GetCapturedStdout();
  }
  // Makes $0 .. $(n-1) local.
  void locals(int n) { set_rL(n); }
  octabyte& local(int k) { return ring[(machine.ring_origin + tetra(k)) & (ring_size - 1)]; }

  octabyte octa_at(octabyte address) {
    return make_octa(find_tetra(address)->value, find_tetra(address + 4)->value);
  }
  void set_octa(octabyte address, octabyte value) {
    find_tetra(address)->value = hi_tetra(value);
    find_tetra(address + 4)->value = lo_tetra(value);
  }
  tetra events() const { return tetra(machine.g[rA]) & 0xFF; }
};
