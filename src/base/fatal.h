// The one way out for every fatal condition: each prints its fixed text on
// the simulator's error stream, flushes the simulator's streams, and ends
// the process with its fixed code (seen by a POSIX shell as 256 + code
// for the negative ones). The process-wide hooks these ends run are in
// platform/process.h.
#pragma once
#include <cstdio>

#include "base/streams.h"

enum exit_code : int {
  exit_normal = 0,
  exit_after_dump = 1,
  exit_usage = -1,
  exit_panic = -2,
  exit_cannot_open = -3,
  exit_bad_object = -4,
  exit_no_name_room = -5,
};

// Flushes the streams and ends the process with `code`. A run that would
// end well but whose output stream did not all reach the host (a full
// disk, a closed pipe) ends with the panic instead.
[[noreturn]] void end_process(const simulator_streams& streams, int code);
// Ends the process from a thread other than the simulator's (the window's),
// while the simulator thread may be blocked inside a stream, holding its
// lock: flushes standard output, standard error and the simulated
// program's output files (platform/process.h's flush_program_output),
// skipping any stream held by another thread, and ends the process with
// `code`.
[[noreturn]] void end_process_from_another_thread(int code);
// After SIGTERM or SIGHUP (platform/process.h): flushes every stream and
// exits with 128 plus the signal number.
[[noreturn]] void end_by_signal(const simulator_streams& streams);
// Bracket a host call that may wait for ever (a FIFO's writer or its
// data, a pipe, a terminal): begin_host_wait flushes the output stream and
// sets the flags' waiting_for_console (platform/process.h), so that a
// termination signal during the call ends the process at once with
// nothing lost (the program's files are flushed after every write
// primitive), and ends the run at once if a signal came before;
// end_host_wait clears the flag.
struct signal_flags;
void begin_host_wait(signal_flags& flags, const simulator_streams& streams);
void end_host_wait(signal_flags& flags);
[[noreturn]] void panic(const simulator_streams& streams, const char* what);  // "Panic: %s!\n", -2
// The panic of a fault inside a layer that holds no simulator (a check
// that the arithmetic makes of itself), on the process's streams.
[[noreturn]] void panic(const char* what);
[[noreturn]] void bad_object_file(const simulator_streams& streams);           // -4
// The same for a file that looks like a program's source: after the
// message, how to assemble it and run the object file.
[[noreturn]] void source_as_object_file(const simulator_streams& streams, const char* name);  // -4
[[noreturn]] void cannot_open_object_file(const simulator_streams& streams, const char* name,
                                          const char* suffixed);              // -3
[[noreturn]] void no_room_for_file_name(const simulator_streams& streams);     // -5
// The text of cannot_open_object_file on `to`, without ending anything (the
// start-up questions print it and ask again).
void report_cannot_open_object_file(std::FILE* to, const char* name, const char* suffixed);
