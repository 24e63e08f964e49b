// The run loop and the end of run.
#include "sim/run_loop.h"

#include <cstdio>

#include "core/cycle.h"
#include "core/fast_path.h"
#include "core/machine.h"
#include "debugger/interact.h"
#include "memory/memory.h"
#include "base/fatal.h"
#include "platform/process.h"
#include "sim/options.h"
#include "sim/simulator.h"
#include "trace/profile.h"

namespace {
const char profile_heading[] = "\nProgram profile:\n";

// Instructions, untraced ones on the fast path, until one of them asks to
// stop or the interrupt key is pressed.
void run_until_stop(simulator& s) {
  const cycle_state& cycle = s.cycle;
  for (;;) {
    if (untraced_run_allowed(s)) {
      run_untraced(s);
      if (interrupt_requested(s)) return;
    }
    perform_instruction(s);
    if ((interrupt_requested(s) || cycle.break_requested) && !cycle.resuming) return;
  }
}

}  // namespace

void run_loop(simulator& s) {
  cycle_state& cycle = s.cycle;
  debugger_state& debugger = s.debugger;
  for (;;) {
    if (termination_signal()) end_by_signal(s.streams);
    if (interrupt_requested(s) && !cycle.break_requested) {
      // One more instruction, traced because break_requested is set, then
      // the prompt.
      debugger.interactive_mode = true;
      cycle.break_requested = true;
      clear_interrupt_request(s);
    } else {
      cycle.break_requested = false;
      if (debugger.interactive_mode && !interact(s)) end_of_run(s);
    }
    if (cycle.halted) end_of_run(s);
    if (goal_active(s))
      run_toward_goal(s);
    else
      run_until_stop(s);
    if (debugger.interact_after_halt) {
      debugger.interactive_mode = true;
      debugger.interact_after_halt = false;
    }
  }
}

void end_of_run(simulator& s) {
  if (s.options.profile_at_end) {
    std::fputs(profile_heading, s.streams.out);
    reset_listing_for_profile(s);
    print_profile(s);
  }
  if (s.debugger.interactive_mode || s.options.profile_at_end || s.options.stats_after_trace)
    print_statistics(s, true);
  end_process(s.streams, exit_normal);
}
