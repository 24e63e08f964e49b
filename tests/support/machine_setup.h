// A fresh machine for tests that drive the simulator's library directly:
// a new simulator (fresh_simulator.h) with memory and its root chunk, a
// 256-entry local ring, rG = 32 and rL = 0. Programs are placed in memory
// as tetras and performed one instruction at a time.
//
// `machine_test` is a ready fixture that a folder's fixture can extend
// with its own state.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "arith/decimal.h"
#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/fast_path.h"
#include "core/machine.h"
#include "core/register_stack.h"
#include "core/special.h"
#include "fresh_simulator.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "memory/segments.h"
#include "sim/options.h"
#include "trace/trace.h"

// Instruction words from their fields.
constexpr tetra instr(int op, int x, int y, int z) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(y & 0xFF) << 8 | tetra(z & 0xFF);
}
constexpr tetra instr_yz(int op, int x, int yz) {
  return tetra(op) << 24 | tetra(x & 0xFF) << 16 | tetra(yz & 0xFFFF);
}

// The base of the stack segment, where a memory stack usually starts.
constexpr octabyte stack_base = stack_segment;

class machine_test : public ::testing::Test, public with_simulator {
 protected:
  static constexpr int ring_size = 256;
  // The ring, as the machine holds it.
  octabyte* ring = nullptr;

  // Tests may call SetUp again to start over inside one test: it makes a
  // new simulator.
  void SetUp() override {
    renew();
    machine_setup::prepare_machine(sim, ring_size);
    ring = machine.l;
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

  // rA's event bits.
  tetra events() const { return tetra(machine.g[rA]) & 0xFF; }
  // The core's entries on this simulator.
  void spill_one() { ::spill_one(sim); }
  void fill_one() { ::fill_one(sim); }
  special_write write_special_register(int r, octabyte v) { return ::write_special_register(machine, r, v); }
  void set_rA(tetra value) { ::set_rA(machine, value); }
  void take_trip(int trip_number) { ::take_trip(sim, trip_number); }
  bool take_enabled_trip() { return ::take_enabled_trip(sim); }
  void run_untraced() { ::run_untraced(sim, ~octabyte(0)); }
  bool untraced_run_allowed() const { return ::untraced_run_allowed(sim); }
};
