// The debugger's command interpreter on any lines: commands are read from
// the console as at the prompt (command files and the options a command
// sets included, their files being the sandbox's scratch streams) until
// the input ends, which quits; never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "debugger/interact.h"
#include "fresh_simulator.h"
#include "fuzz_support.h"
#include "sim/run_loop.h"
#include "sim/simulator.h"

namespace {

constexpr int ring_size = 256;

// Each return from interact() that lets the simulation go on goes back to
// the prompt at once, so only the end of the input (or "q") ends the
// session, through the end of run.
void session(void* context) {
  simulator& s = *static_cast<simulator*>(context);
  while (interact(s)) {
  }
  end_of_run(s);
}

// "+<count>" shows count values, as the user asked, and only the
// interrupt key cuts it short; here counts keep at most two digits, so a
// session stays short.
constexpr int most_count_digits = 2;
std::vector<std::uint8_t> with_short_counts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k < size;) {
    out.push_back(data[k]);
    if (data[k++] != '+') continue;
    for (int n = 0; k < size && data[k] >= '0' && data[k] <= '9'; k++)
      if (n++ < most_count_digits) out.push_back(data[k]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  simulator* s = new simulator;
  machine_setup::prepare_machine(*s, ring_size);
  std::vector<std::uint8_t> commands = with_short_counts(data, size);
  fuzz::enter_sandbox(*s, commands.data(), commands.size());
  fuzz::catching_fatal_ends(*s, session, s);
  fuzz::leave_sandbox(s);
  return 0;
}
