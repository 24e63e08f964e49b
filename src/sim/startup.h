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
  // Whether the process's interrupt key and termination signals serve this
  // simulator (from the step of the start-up that installs the interrupt
  // handler on): the shell's choice, for its one simulator.
  bool serve_signals = false;
  // Whether the object file comes from memory, the `object_size` bytes at
  // `object_bytes`, rather than from the file that the program-file slot
  // names (which then names it only, as argument 0 and in messages).
  bool object_in_memory = false;
  const unsigned char* object_bytes = nullptr;
  std::size_t object_size = 0;
};

// The most words after slot 0 that the argument vector holds.
constexpr int command_line_word_room = arg_vector_slots - 2;
extern const char too_many_arguments_text[];   // "Too many command line arguments\n"

// Puts `count` words into the argument vector after slot 0 (the slot after
// them null). More than command_line_word_room words end the run with
// too_many_arguments_text and the usage's code. The words must outlive the
// run: the slots point into them.
void take_words(simulator& s, int count, const char* const* words);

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
// context, registers, the ring, the interrupt handler (when the simulator
// serves the process's signals), the argument image, the entry address and
// the inserted first instruction. Returns normally; every failure ends the
// run with its code.
void start_up(simulator& s);

// The start of a run: start_up, then, with -D, the dump, which ends the
// run. Callable on any thread.
void start_run(simulator& s);
