// The run loop and the end of run.
#include "sim/run_loop.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "core/cycle.h"
#include "core/machine.h"
#include "debugger/interact.h"
#include "memory/memory.h"
#include "sim/fatal.h"
#include "sim/options.h"
#include "trace/profile.h"

namespace {
const char profile_heading[] = "\nProgram profile:\n";
}  // namespace

extern "C" void on_interrupt(int) {
  user_interrupt = 1;
  std::signal(SIGINT, on_interrupt);
}

extern "C" void on_termination(int signal) {
  termination_signal = signal;
  user_interrupt = 1;  // leaves the run at the next instruction boundary
  if (waiting_for_console) _exit(128 + signal);
}

void install_termination_handlers() {
  struct sigaction action = {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  // Host reads and writes go on after the handler: a write cut short
  // would lose output, which is what the handler is there to prevent.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void run_loop() {
  for (;;) {
    if (termination_signal) end_by_signal();
    if (user_interrupt && !cycle.break_requested) {
      // One more instruction, traced because break_requested is set, then
      // the prompt.
      options.interactive_mode = true;
      cycle.break_requested = true;
      user_interrupt = 0;
    } else {
      cycle.break_requested = false;
      if (options.interactive_mode) interact();
    }
    if (cycle.halted) end_of_run();
    do perform_instruction();
    while ((!user_interrupt && !cycle.break_requested) || cycle.resuming);
    if (options.interact_after_halt) {
      options.interactive_mode = true;
      options.interact_after_halt = false;
    }
  }
}

void end_of_run() {
  if (options.profile_at_end) {
    std::fputs(profile_heading, stdout);
    reset_listing_for_profile();
    print_profile(memory.memory_root);
  }
  if (options.interactive_mode || options.profile_at_end || options.stats_after_trace)
    print_statistics(true);
  end_process(exit_normal);
}
