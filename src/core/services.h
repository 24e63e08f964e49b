// What the core asks of the layers above it: the trace line, the source
// line before a register-stack note, the trap primitives on host files,
// the trip warning and whether the debugger is interacting. The sim layer
// defines the table of these functions (sim/services.h) and every
// simulator points at it, so that the core includes nothing above itself;
// a test that builds only a simulator_core gives it a table of its own.
// Each function gets the simulator_core it is called for and casts it
// down to the record of its own layer.
#pragma once
#include "arith/octabyte.h"

struct simulator_core;

struct core_services {
  // The trace line of the instruction just performed.
  void (*trace_instruction)(simulator_core& s) = nullptr;
  // The source line of the instruction being performed, before a -r note.
  void (*show_source_line)(simulator_core& s, int file, int line) = nullptr;
  // The trap primitive with Y = number (1 Fopen .. 10 Ftell) on `handle`,
  // with the arguments TRAP gathered: the two octabytes of the argument
  // block, or $255 as `first` for the primitives that take one.
  octabyte (*trap_primitive)(simulator_core& s, int number, byte handle, octabyte first,
                             octabyte second) = nullptr;
  // "Warning: <trip> at location <address>" on the simulated standard
  // error, from a handler's TRAP 0,Halt,1.
  void (*trip_warning)(simulator_core& s, int trip_number, octabyte location) = nullptr;
  // The debugger's interactive mode (-i, or after an interrupt), and its
  // wish to interact once the program halts (-I).
  bool (*interactive_mode)(simulator_core& s) = nullptr;
  bool (*interact_after_halt)(simulator_core& s) = nullptr;
};
