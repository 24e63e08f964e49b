// A fresh machine for obeying debugger commands directly: memory with its
// root, a 256-entry ring, rG = 32 and rL = 0, the debugger's state as at
// the first prompt. A command is obeyed with standard output captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "arith/decimal.h"
#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "debugger/interact.h"
#include "machine_setup.h"
#include "memory/memory.h"
#include "sim/options.h"
#include "sim/run_loop.h"

class debugger_test : public machine_test {
 protected:
  command_outcome outcome = keep_prompting;

  // machine_test resets every record, the debugger's too, and closes an
  // inserted command file.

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

  // The debugger's entries on this simulator.
  command_outcome obey_command() { return ::obey_command(sim); }
  void read_command() { ::read_command(sim); }
  bool interact() { return ::interact(sim); }
  [[noreturn]] void end_of_run() { ::end_of_run(sim); }
};
