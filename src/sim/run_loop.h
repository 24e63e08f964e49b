// The run loop: the debugger and runs of the instruction cycle, until the
// program halts or the user quits; then the end of run.
#pragma once

[[noreturn]] void run_loop();

// The profile and the statistics that the options ask for, then exit 0.
// Also where the debugger's quit and the end of its input lead.
[[noreturn]] void end_of_run();

// Handler of SIGINT: sets user_interrupt and installs itself again.
extern "C" void on_interrupt(int);

// Handler of SIGTERM and SIGHUP: records the signal for the run loop,
// which ends the run at the next instruction boundary with every stream
// flushed (end_by_signal); while the simulator waits for a console line
// it ends the process at once.
extern "C" void on_termination(int signal);
void install_termination_handlers();
