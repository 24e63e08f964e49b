// The simulator's own streams: every byte it writes goes to `out` or
// `err` (trace lines, statistics, the profile, the debugger's prompt and
// answers, warnings, and the simulated program's standard output and
// standard error), and its console input comes from `in`. The command line
// keeps the process's standard streams; a program that holds several
// simulators gives each its own.
#pragma once
#include <cstdio>

struct run_end;

struct simulator_streams {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // The simulated program's standard output (handle 1) when it goes
  // elsewhere than `out`, which then holds only the simulator's own text;
  // null: both on `out`, as on the command line.
  std::FILE* program_out = nullptr;
  // Where the end of this simulator's run is recorded and returns to
  // (base/fatal.h); the simulator that owns these streams points it at its
  // own record. Null: an end ends the process.
  run_end* end = nullptr;
};

// The stream of the simulated program's standard output.
inline std::FILE* program_output(const simulator_streams& s) { return s.program_out ? s.program_out : s.out; }
