// A fresh machine for obeying debugger commands directly: memory with its
// root, a 256-entry ring, rG = 32 and rL = 0, the debugger's state as at
// the first prompt. A command is obeyed with standard output captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "arith/decimal.h"
#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "debugger/interact.h"
#include "memory/memory.h"
#include "sim/options.h"

class debugger_test : public ::testing::Test {
 protected:
  static constexpr int ring_size = 256;
  octabyte ring[ring_size] = {};
  octabyte* const g = machine.g;
  command_outcome outcome = keep_prompting;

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
    decimal = decimal_state{};
    debugger = debugger_state{};
  }

  // A run never frees its chunks; a test gives back the ones it made.
  void TearDown() override {
    if (debugger.command_file) std::fclose(debugger.command_file);
    debugger = debugger_state{};
    release_memory();
    machine = machine_state{};  // the ring was this fixture's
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
  static int count_chunks(const memory_chunk* c) {
    return c == nullptr ? 0 : 1 + count_chunks(c->left) + count_chunks(c->right);
  }

  // Obeys `line` (given with its newline, or without one to make an
  // incomplete line) and returns what it printed; the outcome is kept.
  std::string obey(const std::string& line) {
    EXPECT_LT(line.size(), std::size_t(command_buffer_size)) << line;
    std::size_t n = std::min(line.size(), std::size_t(command_buffer_size - 1));
    std::memcpy(debugger.command_buffer, line.data(), n);
    debugger.command_buffer[n] = '\0';
    ::testing::internal::CaptureStdout();
    outcome = obey_command();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  // The memory octabyte at an address, through the store.
  static octabyte memory_octa(octabyte a) {
    return make_octa(find_tetra(a)->value, find_tetra(a + 4)->value);
  }
  static void set_memory_octa(octabyte a, octabyte v) {
    find_tetra(a)->value = hi_tetra(v);
    find_tetra(a + 4)->value = lo_tetra(v);
  }
};
