// The interactive debugger's command interpreter: the prompt, command
// files, stepping and continuing, registers and memory shown and changed
// in four formats, breakpoints and tracepoints.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>

#include "arith/octabyte.h"
#include "debugger/names.h"
#include "memory/segments.h"
#include "trace/simulator_trace.h"

// Room for one command line: at most 1023 characters and the NUL. A
// longer line keeps its first 1023 characters; the rest of it is read and
// thrown away, never obeyed as a command of its own.
constexpr int command_buffer_size = 1024;

// The string display format (the double-quote character).
constexpr char string_format = '"';

struct line_editor;

// Where a run that "o" or "f" started stops by itself: after the first
// instruction that leaves rO, the register stack's top, at most (or, for
// `or_equal` false, below) `depth`, that is, once the frame that was
// current has been popped (f) or the call has returned (o). Deeper frames
// of the same subroutine pop to higher rO, so recursion cannot stop it
// early. Every stop clears it; a breakpoint, a halt or the interrupt key
// stops the run first as they stop any.
struct run_goal {
  bool active = false;
  bool or_equal = false;
  octabyte depth = 0;
};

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
  // The program's symbols, for ":Name" and the labels shown.
  symbol_index symbols;
  run_goal goal;
  // The line editor at the prompt when the console is a terminal and the
  // host has one; opened at the first prompt (tried once).
  line_editor* editor = nullptr;
  bool editor_tried = false;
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
  // Closes the command file and the line editor.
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

// Steps back over the last `n` instructions that the history holds (as
// "<n" does) and returns the answer "<n" prints.
std::string step_back_answer(simulator_debugger& s, std::uint64_t n);
// The console's part of read_command for a line that a caller gives in
// place of the console (the library's debugger commands): the prompt,
// flushed as before a read; then take_console_line puts `line` into
// command_buffer as if it had been read after the prompt (up to its first
// newline, cut as a long line is cut, the newline added), and for an
// "i<file>" line opens the command file as the console's does, or says it
// cannot: false then, with nothing in command_buffer to obey.
void show_prompt(simulator_debugger& s);
bool take_console_line(simulator_debugger& s, const char* line, std::size_t length);
// The next command of the command file, as read_command takes one, into
// command_buffer; false when no file is open or it has ended (it is then
// closed).
bool next_file_command(simulator_debugger& s);
// Closes the command file, if one is open, with the rest of it unread.
void close_command_file(simulator_debugger& s);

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

// Whether the run loop is to run toward a goal that "o" or "f" set, and
// the run itself: instructions one at a time through the full cycle, until
// one of them stops the run as any stop does (a breakpoint, a halt, rI,
// the interrupt key) or reaches the goal, which stops after that
// instruction, traced, as a breakpoint would. Each instruction is counted
// in `cycles` as it completes, and the run also stops once `cycles` has
// reached `last` (but never between a RESUME and the instruction it
// inserts). True when it stopped at the goal.
inline bool goal_active(const simulator_debugger& s) { return s.debugger.goal.active; }
bool run_toward_goal(simulator_debugger& s, octabyte& cycles, octabyte last = ~octabyte(0));

// "o": the next instruction is performed and traced as "n" does it, unless
// it is a PUSHJ or PUSHGO: then the call runs until it has returned (rO
// is back where it was). The caller lets the simulation run.
void step_over(simulator_debugger& s);
// "f": the run goes on until the current subroutine has returned (rO has
// fallen below where it is). The caller lets the simulation run.
void finish_subroutine(simulator_debugger& s);
