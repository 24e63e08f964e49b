// The debugger's command interpreter on any lines: commands are read from
// the console as at the prompt (command files and the options a command
// sets included, their files being the sandbox's scratch streams) until
// the input ends, which quits; never a crash. The machine holds a small
// recursive program with its symbols, so that names, the disassembly and
// the runs of "o" and "f" have something to work on; those runs are kept
// short by rI, as any command may change the program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "debugger/interact.h"
#include "debugger/names.h"
#include "memory/qxo_format.h"
#include "fresh_simulator.h"
#include "fuzz_support.h"
#include "sim/run_loop.h"
#include "sim/simulator.h"

namespace {

constexpr int ring_size = 256;

// The most instructions one run toward a goal performs.
constexpr octabyte most_goal_instructions = 2000;

// Sum(n) = n + Sum(n-1) from Main with n = 3:
//   #100 SETL $1,3   #104 PUSHJ $0,Sum   #108 TRAP 0,Halt,0
//   Sum #10c BZ $0,Base   #110 GET $1,rJ   #114 SUBU $3,$0,1
//   #118 PUSHJ $2,Sum   #11c PUT rJ,$1   #120 ADDU $0,$0,$2   #124 POP 1,0
//   Base #128 POP 1,0
void place_program(simulator& s) {
  machine_setup::place(s.memory, 0x100,
                       {0xe3010003, 0xf2000002, 0x00000000, 0x42000007, 0xfe010004, 0x27030001,
                        0xf302fffd, 0xf6040001, 0x22000002, 0xf8010000, 0xf8010000});
  s.cycle.next_address = 0x100;
  symbol_table t;
  t.present = true;
  t.symbols = {{"Main", 0x100, false}, {"Sum", 0x10c, false}, {"Base", 0x128, false},
               {"count", 254, true}};
  set_symbols(s.debugger.symbols, t);
}

// Each return from interact() that lets the simulation go on goes back to
// the prompt at once, after a short run when "o" or "f" set a goal, so
// only the end of the input (or "q") ends the session, through the end of
// run.
void session(void* context) {
  simulator& s = *static_cast<simulator*>(context);
  while (interact(s)) {
    if (!goal_active(s) || s.cycle.halted) continue;
    s.machine.g[rI] = most_goal_instructions;
    s.cycle.break_requested = false;
    octabyte cycles = 0;
    run_toward_goal(s, cycles);
  }
  end_of_run(s);
}

// "+<count>" shows count values and "d<x>,<count>" count instructions, as
// the user asked, and only the interrupt key cuts them short; here counts
// keep at most two digits (and so do the numbers of byte lists, which
// follow a ',' too), so a session stays short.
constexpr int most_count_digits = 2;
std::vector<std::uint8_t> with_short_counts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k < size;) {
    const bool count_follows = data[k] == '+' || data[k] == ',';
    out.push_back(data[k++]);
    if (!count_follows) continue;
    for (int n = 0; k < size && data[k] >= '0' && data[k] <= '9'; k++)
      if (n++ < most_count_digits) out.push_back(data[k]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  simulator* s = new simulator;
  machine_setup::prepare_machine(*s, ring_size);
  place_program(*s);
  std::vector<std::uint8_t> commands = with_short_counts(data, size);
  fuzz::enter_sandbox(*s, commands.data(), commands.size());
  fuzz::catching_fatal_ends(*s, session, s);
  fuzz::leave_sandbox(s);
  return 0;
}
