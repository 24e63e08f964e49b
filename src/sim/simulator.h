// The simulator as a value: the top of the chain of records (core, I/O,
// trace, debugger), with what start-up and the run loop keep. A program
// may hold several; each has its own machine, memory, options, streams
// and files, and a fresh one starts from nothing that another left.
#pragma once
#include "debugger/interact.h"
#include "sim/run_loop.h"
#include "sim/startup.h"

struct simulator : simulator_debugger {
  startup_state startup;
  run_state run;

  // Points the core at the sim layer's services and the debugger at the
  // option scanner.
  simulator();
  // Closes the files that -f and -D opened.
  ~simulator();
};
