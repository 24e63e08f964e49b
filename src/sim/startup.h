// The simulator's start-up: from the argument vector to the first
// instruction, then the run loop.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include "arith/octabyte.h"
#include "memory/segments.h"

struct simulator;

constexpr int arg_vector_slots = 25;

struct startup_state {
  // Slot 0 is always "rarizav"; then the options, the program file and its
  // arguments; the slot after the last used one is null.
  const char* arg_vector[arg_vector_slots] = {"rarizav"};
  int arg_count = 1;                  // used slots; after option scanning,
                                      // the arguments from the program file on
  const char* program_name = "rarizav";
  int first_program_arg = 0;
  // Called once the program is in memory, from when on the shell's painter
  // may read the frame buffer; registered by the shell (null: no shell).
  void (*memory_ready)(simulator& s) = nullptr;
};

// UNSAVE $255, the first instruction, taken from rX.
constexpr tetra start_instruction = 0xFB0000FF;

// The object file is opened under its name as typed, or else with this
// suffix appended.
constexpr char object_file_suffix[] = ".qxo";
std::string suffixed_object_name(const char* name);
// The object file opened for reading in binary mode under `name` or
// suffixed_object_name(name), whichever opens first (a folder is not an
// object file); null when neither does.
std::FILE* try_object_file(const char* name);

// Start-up: options, memory, the object file, the start
// context, registers, the ring, the interrupt handler, the argument image,
// the entry address and the inserted first instruction. Returns normally;
// every failure ends the process with its code. The process's signals
// serve this simulator from here on.
void start_up(simulator& s);

// The body of the simulator: start_up, then the dump (-D) or the run loop.
// Never returns. Callable on any thread.
[[noreturn]] void simulator_main(simulator& s);
