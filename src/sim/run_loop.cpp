// The run loop and the end of run.
#include "sim/run_loop.h"


#include <csignal>
#include <cstdio>

#include "core/cycle.h"
#include "core/fast_path.h"
#include "core/machine.h"
#include "debugger/interact.h"
#include "memory/memory.h"
#include "platform/platform.h"
#include "base/fatal.h"
#include "sim/options.h"
#include "trace/profile.h"

namespace {
const char profile_heading[] = "\nProgram profile:\n";
}  // namespace

extern "C" void on_interrupt(int) {
  user_interrupt = 1;
  install_interrupt_handler(on_interrupt);
}

extern "C" void on_termination(int signal) {
  termination_signal = signal;
  user_interrupt = 1;  // leaves the run at the next instruction boundary
  // While the console is awaited no instruction boundary comes, so the run loop could not see the
  // signal. SIGTERM gives exit code 143.
  if (waiting_for_console) end_process_at_once(128 + signal);
}

void install_termination_handlers() { install_termination_handler(on_termination); }

void run_loop() {
  for (;;) {
    // Tested before user_interrupt, which on_termination sets too; otherwise a termination would
    // be taken for a request to prompt.
    if (termination_signal) end_by_signal();
    if (user_interrupt && !cycle.break_requested) {
      // One more instruction, traced because break_requested is set, then
      // the prompt.
      debugger.interactive_mode = true;
      cycle.break_requested = true;
      user_interrupt = 0;
    } else {
      cycle.break_requested = false;
      if (debugger.interactive_mode && !interact()) end_of_run();
    }
    // Tested after the prompt, so a halted program can still be inspected before the run ends.
    if (cycle.halted) end_of_run();
    for (;;) {
      if (untraced_run_allowed()) {
        run_untraced();
        if (user_interrupt) break;
      }
      perform_instruction();
      // A pending resume holds off the break until the resumed instruction has been performed.
      if ((user_interrupt || cycle.break_requested) && !cycle.resuming) break;
    }
    // Turns -I into a prompt on the next pass, once only, since the flag is cleared here.
    if (debugger.interact_after_halt) {
      debugger.interactive_mode = true;
      debugger.interact_after_halt = false;
    }
  }
}

void end_of_run() {
  if (options.profile_at_end) {
    std::fputs(profile_heading, stdout);
    reset_listing_for_profile();
    print_profile();
  }
  if (debugger.interactive_mode || options.profile_at_end || options.stats_after_trace)
    print_statistics(true);
  end_process(exit_normal);
}
