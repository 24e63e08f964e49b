// The one way out for every end of a run: each fatal condition prints its
// fixed text on the simulator's error stream, flushes the simulator's
// streams, and ends the run with its fixed code (seen by a POSIX shell as
// 256 + code for the negative ones); the normal end and the end after a
// dump leave the same way.
//
// An end never returns to the code that asked for it, but it does not end
// the process either: it records its code and message in the simulator's
// run_end and jumps back to the one guarded call that runs the simulator
// (guarded_call below, which the library's API and the command line both
// use), past every frame between them. That jump is the only non-local
// exit of the simulator, and those frames hold nothing that needs a
// destructor: no function on a path that can end the run keeps an owning
// local (a string, a vector) alive across the call that ends it, and
// every record the run owns stays reachable from the simulator, whose
// destructor gives it back. An end outside any guarded call (a program
// that drives the layers below the API directly, as some tests do) ends
// the process as the command line always did. The process-wide hooks of
// that end are in platform/process.h.
#pragma once
#include <csetjmp>
#include <cstdio>
#include <string>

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

// How a simulator's run ended, and where its end returns to; one in each
// simulator, which its streams point at.
struct run_end {
  // The guarded call in progress; null outside one.
  std::jmp_buf* catcher = nullptr;
  bool over = false;
  int code = 0;
  // Everything the end printed on the error stream (the panic's line, the
  // usage text, ...), byte for byte; empty for an end that prints nothing.
  std::string message;
};

// Calls body(context) with the ends of the run caught: true when body
// returned, false when the run ended inside it (run_end then holds the
// code and the message). `streams.end` must point at the simulator's
// record. Nested calls each restore the one outside them.
bool guarded_call(const simulator_streams& streams, void (*body)(void* context), void* context);

// Flushes the streams and ends the run with `code`. A run that would end
// well but whose output did not all reach the host (a full disk, a closed
// pipe) ends with the panic instead.
[[noreturn]] void end_run(const simulator_streams& streams, int code);
// Prints `text` on the error stream as part of the text of an end, which
// the end's message keeps too. The fatal ends below print through it; a
// caller that composes a text of its own (the usage) does the same before
// end_run.
void print_end_text(const simulator_streams& streams, const char* text);
[[gnu::format(printf, 2, 3)]] void print_end_format(const simulator_streams& streams, const char* format, ...);
// Ends the process once a run has ended with `code` (the command line's
// last step, and an end outside any guarded call): flushes every stream of
// the process, runs the hooks of platform/process.h and exits at once.
[[noreturn]] void end_process(int code);
// Ends the process from a thread other than the simulator's (the window's),
// while the simulator thread may be blocked inside a stream, holding its
// lock: flushes standard output, standard error and the simulated
// program's output files (platform/process.h's flush_program_output),
// skipping any stream held by another thread, and ends the process with
// `code`.
[[noreturn]] void end_process_from_another_thread(int code);
// After SIGTERM or SIGHUP (platform/process.h): flushes the streams and
// ends the run with 128 plus the signal number.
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
// "Can't open the object file %s or %s!\n", with the name as typed and the
// name with the object file's suffix.
[[noreturn]] void cannot_open_object_file(const simulator_streams& streams, const char* name);  // -3
[[noreturn]] void no_room_for_file_name(const simulator_streams& streams);     // -5
// The text of cannot_open_object_file on `to`, without ending anything (the
// start-up questions print it and ask again).
void report_cannot_open_object_file(std::FILE* to, const char* name, const char* suffixed);
