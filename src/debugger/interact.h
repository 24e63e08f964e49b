// The interactive debugger's command interpreter: the prompt, command
// files, stepping and continuing, registers and memory shown and changed
// in four formats, breakpoints and tracepoints.
#pragma once
#include <cstdio>

#include "arith/octabyte.h"
#include "memory/segments.h"
#include "trace/simulator_trace.h"

// Room for one command line: at most 1023 characters and the NUL. A
// longer line keeps its first 1023 characters; the rest of it is read and
// thrown away, never obeyed as a command of its own.
constexpr int command_buffer_size = 1024;

// The string display format (the double-quote character).
constexpr char string_format = '"';

struct debugger_state {
  char command_buffer[command_buffer_size] = {};  // newline included
  std::FILE* command_file = nullptr;    // inserted by "i<file>"
  char current_kind = 'l';              // 'l', 'g', '$' or 'M'
  char current_format = '!';            // '!', '.', '#' or '"'
  octabyte current_location = 0;        // register number (low tetra) or address
  octabyte current_segment = text_segment;
  octabyte new_value = 0;               // the value of "=<value>"
  bool value_given = false;
  int display_count = 0;
  // Interactive mode: the run loop stops at the prompt whenever a break is
  // requested. -i sets it, and so does an interrupt; -I asks for it once
  // the program halts, and the run loop then sets it.
  bool interactive_mode = false;
  bool interact_after_halt = false;
};

// The simulator with its debugger. Commands come from the command file
// while one is open, otherwise from the simulator's input stream.
struct simulator_debugger : simulator_trace {
  debugger_state debugger;
  // Obeys "-<option>" as the command line would, with the usage text as a
  // warning; the option scanner lives with the command line's, above the
  // debugger, and the simulator that holds this record puts it here.
  void (*scan_option)(simulator_debugger& s, const char* option) = nullptr;

  simulator_debugger() = default;
  // Closes the command file.
  ~simulator_debugger();
};

// What a command asks of the interpreter.
enum command_outcome : int {
  keep_prompting = 0,   // back to the prompt
  let_run,              // return to the run loop
  end_the_run,          // "q" or the end of standard input
};

// Reads and obeys commands until one lets the simulation go on (true) or
// ends the run (false: "q", or the end of the input stream).
bool interact(simulator_debugger& s);

// Puts the next command into command_buffer: from the command file while
// one is open, otherwise after the prompt from the console; the console's
// "i<file>" lines are handled here. At the end of the console's input the
// command is "q".
void read_command(simulator_debugger& s);

// Obeys the command in command_buffer.
command_outcome obey_command(simulator_debugger& s);

// Hexadecimal digits at `text`, pushed in from the right (excess digits
// push the high ones out), plus `base` (64-bit addition); no digits give
// `base`; the end is the position after the last digit.
struct scanned_hex {
  octabyte value = 0;
  const char* end = nullptr;
};
scanned_hex scan_hex(const char* text, octabyte base);

// Lists every tetra with breakpoint or tracepoint bits, in increasing
// address order.
void show_breakpoints(simulator_debugger& s);
