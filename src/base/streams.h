// The simulator's own streams: every byte it writes goes to `out` or
// `err` (trace lines, statistics, the profile, the debugger's prompt and
// answers, warnings, and the simulated program's standard output and
// standard error), and its console input comes from `in`. The command line
// keeps the process's standard streams; a program that holds several
// simulators gives each its own.
#pragma once
#include <cstdio>

struct simulator_streams {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};
