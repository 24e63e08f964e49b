// The fixtures of the execution-core tests, both on the shared fresh
// machine of tests/support/machine_setup.h (memory with its root, a
// 256-entry ring, rG = 32, rL = 0, no options); programs are placed as
// tetras and performed through the instruction cycle.
#pragma once
#include <cstdio>
#include <string>

#include "core/register_stack.h"
#include "core/special.h"
#include "io/sim_io.h"
#include "machine_setup.h"

// The bare machine: rS and rO at zero.
class core_cycle : public machine_test {};

// The machine with a memory stack: rS and rO start at the base of the
// stack segment, with ring_origin = ring_base = 0.
class stack_test : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    g[rS] = g[rO] = stack_base;
  }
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
