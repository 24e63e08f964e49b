// The instruction cycle on a random program image and random registers:
// a bounded number of instructions through the cycle's public entry, no
// crash, and counters that stay consistent: every instruction adds one to
// rU, takes one from rI, and never lowers the mems or oops in rC.
#include <cstddef>
#include <cstdint>

#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "fresh_simulator.h"
#include "fuzz_support.h"
#include "sim/options.h"
#include "sim/simulator.h"

namespace {

constexpr int ring_size = 256;
constexpr int most_instructions = 1000;

// Reads the input from the front.
struct input {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  octabyte octa() {
    octabyte v = 0;
    for (int k = 0; k < 8; k++) v = v << 8 | byte();
    return v;
  }
};

// rC is one 64-bit count (oops below, mems above, every oop added to
// the whole of it), which no instruction lowers.
void run(void* context) {
  simulator& s = *static_cast<simulator*>(context);
  machine_state& machine = s.machine;
  for (int k = 0; k < most_instructions && !s.cycle.halted; k++) {
    octabyte u = machine.g[rU], i = machine.g[rI], c = machine.g[rC];
    perform_instruction(s);
    if (machine.g[rU] != u + 1) fuzz::broken("rU did not count the instruction");
    if (machine.g[rI] != i - 1) fuzz::broken("rI did not count the instruction down");
    if (machine.g[rC] < c) fuzz::broken("rC went down");
    s.cycle.break_requested = false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  input in{data, size};
  simulator* s = new simulator;
  machine_setup::prepare_machine(*s, ring_size);
  machine_state& machine = s->machine;
  option_state& options = s->options;
  octabyte* const ring = machine.l;
  std::uint8_t flags = in.byte();
  int G = 32 + in.byte() % 224;
  set_rG(machine, G);
  set_rL(machine, in.byte() % (G + 1) % ring_size);
  // Any register may take a value except those the cycle alone keeps in
  // step: rG and rL (set above), and the register stack's rO and rS,
  // which no instruction or command can set apart (rS never above rO,
  // both multiples of 8 apart), and without which SAVE would spill for
  // ever.
  for (int n = in.byte() % 16; n > 0; n--) {
    int r = in.byte();
    octabyte v = in.octa();
    if (r < machine.L) ring[r] = v;
    else if (r >= G || (r < 32 && r != rG && r != rL && r != rO && r != rS)) machine.g[r] = v;
  }
  // The counters start where the checks above cannot wrap.
  machine.g[rU] = 1;
  machine.g[rC] = 0;
  machine.g[rI] = 0x8000000000000000;
  // Traced, each tetra's first two executions (tracing every one would
  // spend the run in the decimal printer).
  options.trace_count_limit = flags & 1 ? 2 : 0;
  options.stats_after_trace = flags & 2;
  options.trace_register_stack = flags & 4;
  octabyte address = 0;
  while (in.size >= 4) {
    tetra t = tetra(in.byte()) << 24;
    t |= tetra(in.byte()) << 16;
    t |= tetra(in.byte()) << 8;
    t |= in.byte();
    memory_value(s->memory, address) = t;
    address += 4;
  }
  s->cycle.next_address = 0;

  fuzz::enter_sandbox(*s, nullptr, 0);
  fuzz::catching_fatal_ends(*s, run, s);
  fuzz::leave_sandbox(s);
  return 0;
}
