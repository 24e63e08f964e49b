// The run loop: the debugger and runs of the instruction cycle, until the
// program halts or the user quits; then the end of run. And the same runs
// driven from outside (the library's API), a stop at a time, with no
// debugger.
#pragma once
#include <atomic>

#include "arith/octabyte.h"

struct simulator;

// What the run keeps between the calls that drive it.
struct run_state {
  // Set by request_stop on any thread; taken by the next check of a run.
  std::atomic<bool> stop_requested{false};
  // The instruction cycles performed so far, each inserted instruction
  // one (counted as each run step ends).
  octabyte cycles = 0;
};

// Runs as the command line does, from wherever the simulator stands, until
// the end of run, which leaves through end_run (base/fatal.h) and does not
// return. Returns only when request_stop asked it to stop, at the next
// boundary between instructions.
void run_loop(simulator& s);

// Why a driven run gave control back.
enum class run_stop {
  halted,       // the program has halted (a Halt trap); nothing was performed if it had already
  refused,      // an illegal or privileged instruction was refused
  breakpoint,   // an execute, read or write breakpoint
  interval,     // rI reached zero
  interrupted,  // request_stop, or the interrupt key
  limit,        // the instructions allowed have been performed
};

// Performs instructions as the run loop does, at most `limit` of them,
// and stops wherever the command line's run would stop (but for a request
// of the program's own standard input, which it serves), without calling
// the debugger: the caller takes its place. A run never stops between a
// RESUME and the instruction it inserts, so it may perform one cycle more
// than `limit`. With -I, the first stop that is not the limit turns
// interactive mode on, as on the command line. The end of the run does
// not happen here; a termination signal ends the run.
run_stop run_driven(simulator& s, octabyte limit);

// Asks the run in progress, or else the next one, to stop at the next
// boundary between instructions. Safe on any thread; the untraced engine
// sees it at its next jump.
void request_stop(simulator& s);

// The profile and the statistics that the options ask for, then the end of
// the run with code 0. Also where the debugger's quit and the end of its
// input lead.
[[noreturn]] void end_of_run(simulator& s);
