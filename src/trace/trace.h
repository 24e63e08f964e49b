// Trace output: the trace line of every traced instruction, the separator
// after a traced stretch, and the statistics after a traced instruction.
#pragma once
#include "trace/trace_format.h"

struct simulator_trace;

// The value styles that a trace escape's modifier selects.
enum trace_value_style : int {
  signed_decimal_mode = 0,   // no modifier
  hex_mode = 1,              // '#': "#" and hexadecimal without leading zeros
  full_hex_mode = 2,         // '0': sixteen hexadecimal digits
  float_mode = 3,            // '.': floating decimal
  handle_mode = 4,           // '!': StdIn, StdOut, StdErr for 0, 1, 2
};

// A text that %r continues with, compiled the first time the trace line
// meets it and known from then on by its address and its characters (the
// texts the instructions leave in the cycle's rhs_text are constants, so
// the address alone finds it, and the comparison keeps a text that came
// to the same address later from taking its pieces). A text longer than
// kept here, or met when all places are taken, is compiled each time.
constexpr int right_part_pieces = 12;
constexpr int right_part_text_room = 64;
constexpr int right_parts_kept = 24;
struct compiled_right_part {
  const char* text = nullptr;
  char characters[right_part_text_room] = {};   // the text as it was compiled
  trace_piece pieces[right_part_pieces];
};

// The head of an instruction from memory, "%10d. %08x%08x: %08x (%s) ",
// kept for the instructions traced last at a few places: the address,
// the tetra and the opcode decide all of it but the count, and in a
// traced loop the count has gone up by one since the place last showed
// it, which counts its text up by one as well.
constexpr int head_texts_kept = 16;   // a power of 2
struct head_text {
  octabyte address = 1;   // no instruction's: the place is empty
  tetra instruction = 0;
  tetra count = 0;
  byte op = 0;
  byte length = 0;
  char text[64] = {};
};

// The left part "$X=l[index]" of a local destination, kept by register
// number: a traced loop writes the same registers at the same places of
// the ring again and again.
constexpr int local_left_parts_kept = 16;   // a power of 2
struct local_left_part {
  tetra ring_index = 0;
  byte reg = 0;
  byte length = 0;   // 0: the place is empty
  char text[32] = {};
};

// What the trace line keeps from one line to the next. All of it is
// decided by what it is kept under, so it only ever saves work.
struct trace_state {
  compiled_right_part right_parts[right_parts_kept];
  int right_part_count = 0;
  head_text heads[head_texts_kept];
  local_left_part local_left_parts[local_left_parts_kept];
};

// Bracket characters of %( and %) by rounding mode (1 off, 2 up, 3 down,
// 4 near); index 0 is never used.
extern const char bracket_left[5];
extern const char bracket_right[5];

// Called by the instruction cycle once per performed instruction. When
// the cycle's tracing is set: lists the source line (with -l), prints the
// trace line on the simulator's output stream, then the statistics when
// -s is on or a break is due, and sets the cycle's last_traced. Otherwise
// prints the separator line once after a traced stretch. Clears the
// cycle's trip_taken on every path.
void trace_instruction(simulator_trace& s);

// Prints a trace format with the operand values that the cycle left, on
// the simulator's output stream ("%r" goes on with the cycle's rhs_text),
// as trace_instruction does for the part of the line after its head and
// notes. The format is compiled for this call alone; this entry lets the
// formats be checked one at a time.
void print_trace_format(simulator_trace& s, const char* format);

// The text that %l prints: the cycle's lhs_text when an instruction's
// semantics or its refusal set one, otherwise "$%d=g[%d]" or "$%d=l[%d]"
// for the destination register the cycle bound. Composed only on demand
// (the untraced path never formats text); the result also becomes the
// cycle's lhs_text and stays valid until the next call.
const char* compose_lhs_text(simulator_trace& s);
