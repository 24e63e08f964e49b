// The run loop: the debugger and runs of the instruction cycle, until the
// program halts or the user quits; then the end of run.
#pragma once

struct simulator;

[[noreturn]] void run_loop(simulator& s);

// The profile and the statistics that the options ask for, then exit 0.
// Also where the debugger's quit and the end of its input lead.
[[noreturn]] void end_of_run(simulator& s);
