// The run loop, the driven runs and the end of run.
#include "sim/run_loop.h"

#include <cstdio>

#include "core/cycle.h"
#include "core/fast_path.h"
#include "core/history.h"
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

constexpr octabyte no_limit = ~octabyte(0);

// A stop request, taken (with the interrupt request that carried it to
// the untraced engine).
bool take_stop_request(simulator& s) {
  if (!s.run.stop_requested.load()) return false;
  s.run.stop_requested.store(false);
  clear_interrupt_request(s);
  return true;
}

// The run step: instructions until one of them asks to stop, the interrupt
// key is pressed or a stop is requested, or `allowed` have been performed;
// in any case a resumed instruction completes first. Each cycle is counted
// in the run record as it completes, so that an end of the run in the
// middle of one leaves the count of those before it. Compiled for each
// case, so that the command line's run, which has no limit, tests none,
// and a run without the debugger's history has no test for it: a recorded
// run (core/history.h) performs every instruction through the full cycle,
// recorded, and never the untraced engine.
template <bool limited, bool recorded>
void run_steps(simulator& s, octabyte last) {
  cycle_state& cycle = s.cycle;
  octabyte& cycles = s.run.cycles;
  for (;;) {
    if (limited && cycles >= last && !cycle.resuming) break;
    if (!recorded && untraced_run_allowed(s)) {
      cycles += run_untraced(s, last - cycles);
      if (interrupt_requested(s) || (limited && cycles == last)) break;
    }
    if constexpr (recorded)
      perform_recorded_instruction(s);
    else
      perform_instruction(s);
    cycles++;
    if ((interrupt_requested(s) || cycle.break_requested) && !cycle.resuming) break;
  }
}

template <bool limited>
void run_instructions(simulator& s, octabyte allowed) {
  if (s.run.stop_requested.load(std::memory_order_relaxed) && !s.cycle.resuming) return;
  const octabyte cycles = s.run.cycles;
  const octabyte last = !limited || allowed > no_limit - cycles ? no_limit : cycles + allowed;
  if (s.machine.history != nullptr)
    run_steps<limited, true>(s, last);
  else
    run_steps<limited, false>(s, last);
}

// After a stop: with -I, the debugger from now on.
void interact_from_now_on_if_asked(debugger_state& debugger) {
  if (debugger.interact_after_halt) {
    debugger.interactive_mode = true;
    debugger.interact_after_halt = false;
  }
}

// What the instruction that asked to stop asked for.
run_stop why_stopped(const simulator& s) {
  const cycle_state& c = s.cycle;
  if (c.lhs_text == illegal_lhs_text || c.lhs_text == privileged_lhs_text) return run_stop::refused;
  if (c.halted) return run_stop::halted;
  if (s.machine.g[rI] == 0) return run_stop::interval;
  return run_stop::breakpoint;
}

// The end of a driven run: a termination signal ends the run; else a stop
// of the program's own (with -I interactive mode from now on, as on the
// command line), a stop asked for, or the limit.
run_stop driven_end(simulator& s) {
  if (termination_signal()) end_by_signal(s.streams);
  if (!s.cycle.break_requested) {
    if (take_stop_request(s) || interrupt_requested(s)) {
      clear_interrupt_request(s);
      return run_stop::interrupted;
    }
    return run_stop::limit;
  }
  interact_from_now_on_if_asked(s.debugger);
  return why_stopped(s);
}

// The last cycle count a run of at most `limit` instructions reaches.
octabyte last_cycle(const simulator& s, octabyte limit) {
  return limit > no_limit - s.run.cycles ? no_limit : s.run.cycles + limit;
}

}  // namespace

void run_loop(simulator& s) {
  cycle_state& cycle = s.cycle;
  debugger_state& debugger = s.debugger;
  for (;;) {
    if (termination_signal()) end_by_signal(s.streams);
    if (take_stop_request(s)) return;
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
      run_toward_goal(s, s.run.cycles);
    else
      run_instructions<false>(s, no_limit);
    interact_from_now_on_if_asked(debugger);
  }
}

run_stop run_driven(simulator& s, octabyte limit) {
  cycle_state& cycle = s.cycle;
  if (spend_stop_request(s)) return run_stop::interrupted;
  cycle.break_requested = false;
  if (cycle.halted) return run_stop::halted;
  // A caller with the debugger's options is a debugger: the run is
  // recorded for stepping back.
  if (s.debugger.interactive_mode) start_history(s);
  run_instructions<true>(s, limit);
  return driven_end(s);
}

run_stop run_let_go(simulator& s, octabyte limit) {
  cycle_state& cycle = s.cycle;
  if (cycle.halted) end_of_run(s);
  const bool toward_goal = goal_active(s);
  // "n" (and "o" on what is no call) asked for a break after one
  // instruction.
  const bool one_step = cycle.break_requested && !toward_goal;
  bool reached = false;
  if (toward_goal)
    reached = run_toward_goal(s, s.run.cycles, last_cycle(s, limit));
  else
    run_instructions<true>(s, one_step && limit == 0 ? 1 : limit);   // n's one whatever the limit
  const run_stop r = driven_end(s);
  if (r != run_stop::limit) s.debugger.goal = {};
  if (reached || (one_step && r != run_stop::halted && r != run_stop::refused)) return run_stop::stepped;
  return r;
}

bool spend_stop_request(simulator& s) {
  if (termination_signal()) end_by_signal(s.streams);
  if (take_stop_request(s)) return true;
  if (interrupt_requested(s) && !s.cycle.break_requested) {
    clear_interrupt_request(s);
    return true;
  }
  return false;
}

void request_stop(simulator& s) {
  s.run.stop_requested.store(true);
  s.signals.interrupt_requested.store(1);
}

void end_of_run(simulator& s) {
  if (s.options.profile_at_end) {
    std::fputs(profile_heading, s.streams.out);
    reset_listing_for_profile(s);
    print_profile(s);
  }
  if (s.debugger.interactive_mode || s.options.profile_at_end || s.options.stats_after_trace)
    print_statistics(s, true);
  end_run(s.streams, exit_normal);
}
