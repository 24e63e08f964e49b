// The one way out for every fatal condition: each prints its fixed text to
// standard error, flushes standard output, and ends the process with its
// fixed code (seen by a POSIX shell as 256 + code for the negative ones).
#pragma once
#include <atomic>
#include <csignal>
#include <cstdio>

enum exit_code : int {
  exit_normal = 0,
  exit_after_dump = 1,
  exit_usage = -1,
  exit_panic = -2,
  exit_cannot_open = -3,
  exit_bad_object = -4,
  exit_no_name_room = -5,
};

[[noreturn]] void end_process(int code);

// Null in the simulator. A harness that drives the library in-process
// (a fuzz target) sets it to a function that does not return (it jumps
// back into the harness): every end of the process calls it with the
// exit code instead of ending the process.
extern void (*end_process_hook)(int code);
// Ends the process from a thread other than the simulator's (the window's),
// while the simulator thread may be blocked inside a stream, holding its
// lock: flushes standard output, standard error and the simulated
// program's output files, skipping any stream held by another thread, and
// ends the process with `code`.
[[noreturn]] void end_process_from_another_thread(int code);
// SIGTERM and SIGHUP: the handler records the signal here, and the run
// ends at the next instruction boundary (or at once while the simulator
// waits for a console line) through end_by_signal, which flushes every
// stream and exits with 128 plus the signal number.
extern volatile std::sig_atomic_t termination_signal;
// Set while the simulator waits for a line from the console, after it has
// flushed standard output: a termination signal then ends the process at
// once (the program's files are flushed after every write primitive).
extern volatile std::sig_atomic_t waiting_for_console;
[[noreturn]] void end_by_signal();
// Bracket a host call that may wait for ever (a FIFO's writer or its
// data, a pipe, a terminal): begin_host_wait flushes standard output and
// sets waiting_for_console, so that a termination signal during the call
// ends the process at once, with nothing lost; end_host_wait clears it.
void begin_host_wait();
void end_host_wait();
[[noreturn]] void panic(const char* what);              // "Panic: %s!\n", -2
[[noreturn]] void bad_object_file();                    // -4
// The same for a file that looks like a program's source: after the
// message, how to assemble it and run the object file.
[[noreturn]] void source_as_object_file(const char* name);  // -4
[[noreturn]] void cannot_open_object_file(const char* name, const char* suffixed);  // -3
// The text of cannot_open_object_file on `to`, without ending anything (the
// start-up questions print it and ask again).
void report_cannot_open_object_file(std::FILE* to, const char* name, const char* suffixed);

// Called once, just before the process ends, by end_process, end_by_signal
// and end_process_from_another_thread, with the exit code; streams have
// been flushed by then, and from then on SIGTERM, SIGHUP and SIGINT end
// the process at once with 128 plus the signal. Null for none. Registered from above (the shell), which
// writes the picture file and may keep the window open here.
extern std::atomic<void (*)(int code)> before_process_end;

// Flushes the simulated program's output files, skipping any stream that
// another thread holds: end_process_from_another_thread calls it. Registered
// by the layer that owns those files (start-up's services).
extern std::atomic<void (*)()> flush_program_output;
[[noreturn]] void no_room_for_file_name();              // -5
