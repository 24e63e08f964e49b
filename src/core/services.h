// What the core asks of the layers above it: the trace line, the source
// line before a register-stack note, the trap primitives on host files,
// the trip warning and whether the debugger is interacting. Those layers fill this record (install_services in
// sim/services.h does it at start-up, and the tests' fresh machine does it
// too), so that the core includes nothing above itself.
#pragma once
#include "arith/octabyte.h"

struct core_services {
  // The trace line of the instruction just performed.
  void (*trace_instruction)() = nullptr;
  // The source line of the instruction being performed, before a -r note.
  void (*show_source_line)(int file, int line) = nullptr;
  // The trap primitive with Y = number (1 Fopen .. 10 Ftell) on `handle`,
  // with the arguments TRAP gathered: the two octabytes of the argument
  // block, or $255 as `first` for the primitives that take one.
  octabyte (*trap_primitive)(int number, byte handle, octabyte first, octabyte second) = nullptr;
  // "Warning: <trip> at location <address>" on the simulated standard
  // error, from a handler's TRAP 0,Halt,1.
  void (*trip_warning)(int trip_number, octabyte location) = nullptr;
  // The debugger's interactive mode (-i, or after an interrupt), and its
  // wish to interact once the program halts (-I).
  bool (*interactive_mode)() = nullptr;
  bool (*interact_after_halt)() = nullptr;
};
extern core_services services;
