// What belongs to the process rather than to one simulator: the signals
// that the interrupt key and the termination requests raise, and the
// hooks that run when the process ends. A process may hold several
// simulators; the signal handlers serve one of them at a time, the one
// that the shell chose (a simulator whose start-up is asked to serve
// them), through a pointer kept here.
#pragma once
#include <atomic>
#include <csignal>

// What the signal handlers tell the simulator they serve. Both are
// lock-free atomics, which a handler may set.
struct signal_flags {
  // Set by the interrupt key (and by a termination signal, so that the
  // run leaves its loop); polled by the run loop and the untraced engine.
  std::atomic<int> interrupt_requested{0};
  // Set while the simulator waits for a line from its console, after it
  // has flushed its output: a termination signal then ends the process at
  // once (the program's files are flushed after every write primitive).
  std::atomic<int> waiting_for_console{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets these flags");

// Makes `flags` the ones the handlers set and installs the handlers of the
// interrupt key and of the termination signals (SIGTERM, SIGHUP).
void serve_signals(signal_flags* flags);
// Stops serving `flags` when they are the ones served (a simulator that
// goes away); others are left alone.
void stop_serving_signals(signal_flags* flags);

// The handlers. The interrupt handler sets interrupt_requested of the
// served flags and installs itself again. The termination handler records
// the signal (termination_signal), sets interrupt_requested, and ends the
// process at once with 128 plus the signal number while the served
// simulator waits for a console line.
extern "C" void on_interrupt(int);
extern "C" void on_termination(int signal);

// The termination signal received (SIGTERM or SIGHUP), or 0.
int termination_signal();

// Called once, just before the process ends, with the exit code; streams
// have been flushed by then, and from then on SIGTERM, SIGHUP and SIGINT
// end the process at once with 128 plus the signal. Null for none. Registered by the shell, which
// writes the picture file and may keep the window open here.
extern std::atomic<void (*)(int code)> before_process_end;

// Flushes the simulated program's output files, skipping any stream that
// another thread holds: an end of the process from another thread than
// the simulator's calls it. Registered by the shell for its simulator.
extern std::atomic<void (*)()> flush_program_output;

// Runs before_process_end at most once, on whichever thread ends the
// process first, with the at-once handlers of the signals installed.
void run_before_process_end(int code);
