// The run loop: the debugger and runs of the instruction cycle, until the
// program halts or the user quits; then the end of run. And the same runs
// driven from outside (the library's API), a stop at a time: without the
// debugger, or as the debugger's commands let them go on.
#pragma once
#include <atomic>

#include "arith/octabyte.h"

struct simulator;

// What the run keeps between the calls that drive it.
struct run_state {
  // Set by request_stop on any thread; taken by the next check of a run.
  std::atomic<bool> stop_requested{false};
  // The instruction cycles performed so far, each inserted instruction
  // one (counted as each completes).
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
  stepped,      // the debugger's step is done: n's instruction, or the goal of o or f reached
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

// The run that a debugger command let go on, as the run loop makes it
// once interact has returned, but driven, with the caller in the
// debugger's place: after a halt the end of the run; else toward the goal
// of "o" or "f" (goal_active), or one instruction when the command asked
// for a break after it ("n", performed whatever the limit), or on to the
// next stop ("c"). At most `limit` instructions, never stopping between a
// RESUME and the instruction it inserts. `stepped` once the goal is reached or the one
// instruction performed (unless that instruction halted or was refused:
// that stop, then); `limit` with the goal still set, so that
// a next call goes on toward it; any other stop gives the goal up.
run_stop run_let_go(simulator& s, octabyte limit);

// As a driven run begins: a termination signal ends the run, and a stop
// asked for (or the interrupt key, unless a break is already due) is
// taken; true when one was.
bool spend_stop_request(simulator& s);

// Asks the run in progress, or else the next one, to stop at the next
// boundary between instructions. Safe on any thread; the untraced engine
// sees it at its next jump.
void request_stop(simulator& s);

// The profile and the statistics that the options ask for, then the end of
// the run with code 0. Also where the debugger's quit and the end of its
// input lead.
[[noreturn]] void end_of_run(simulator& s);
