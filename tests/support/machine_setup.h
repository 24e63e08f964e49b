// A fresh machine for tests that drive the simulator's library directly:
// every record reset (state_reset.h), memory with its root chunk, a
// 256-entry local ring owned by the test, rG = 32 and rL = 0. Programs are placed in memory as tetras and
// performed one instruction at a time.
//
// The plain functions serve any fixture; `machine_test` is a ready fixture
// built on them that a folder's fixture can extend with its own state.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "arith/decimal.h"
#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "machine_reset.h"
#include "memory/segments.h"
#include "sim/options.h"
#include "state_reset.h"

// Instruction words from their fields.
constexpr tetra instr(int op, int x, int y, int z) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(y & 0xFF) << 8 | tetra(z & 0xFF);
}
constexpr tetra instr_yz(int op, int x, int yz) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(yz & 0xFFFF);
}

// The base of the stack segment, where a memory stack usually starts.
constexpr octabyte stack_base = stack_segment;

namespace machine_setup {

// Places the tetras at consecutive addresses from `address`.
inline void place(octabyte address, std::initializer_list<tetra> program) {
  for (tetra t : program) {
    memory_value(address) = t;
    address += 4;
  }
}

// Simulated memory is big-endian: the byte at the lowest address is the
// tetra's most significant.
inline void store_byte(octabyte address, byte value) {
  int shift = 8 * (3 - int(address & 3));
  tetra& t = memory_value(address);
  t = (t & ~(tetra(0xFF) << shift)) | tetra(value) << shift;
}
inline byte byte_at(octabyte address) {
  return byte(memory_value(address) >> (8 * (3 - int(address & 3))));
}

inline octabyte octa_at(octabyte address) {
  return make_octa(memory_value(address), memory_value(address + 4));
}
inline void set_octa(octabyte address, octabyte value) {
  memory_value(address) = hi_tetra(value);
  memory_value(address + 4) = lo_tetra(value);
}

}  // namespace machine_setup

class machine_test : public ::testing::Test {
 protected:
  static constexpr int ring_size = 256;
  octabyte ring[ring_size] = {};
  octabyte* const g = machine.g;

  // Tests may call SetUp again to start over inside one test.
  void SetUp() override { machine_setup::fresh_machine(ring, ring_size); }
  void TearDown() override { machine_setup::release_machine(); }

  void place(octabyte address, std::initializer_list<tetra> program) {
    machine_setup::place(address, program);
  }
  // Places `program` at #100 and makes it the next instruction.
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
  // Gives the current frame the locals $0, $1, ... with these values.
  void frame(std::initializer_list<octabyte> values) {
    set_rL(int(values.size()));
    int k = 0;
    for (octabyte v : values) local(k++) = v;
  }

  octabyte octa_at(octabyte address) { return machine_setup::octa_at(address); }
  void set_octa(octabyte address, octabyte value) { machine_setup::set_octa(address, value); }
  // rA's event bits.
  tetra events() const { return tetra(machine.g[rA]) & 0xFF; }
};
