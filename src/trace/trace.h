// Trace output: the trace line of every traced instruction, the separator
// after a traced stretch, and the statistics after a traced instruction.
#pragma once

struct simulator_trace;

// The value styles that a trace escape's modifier selects.
enum trace_value_style : int {
  signed_decimal_mode = 0,   // no modifier
  hex_mode = 1,              // '#': "#" and hexadecimal without leading zeros
  full_hex_mode = 2,         // '0': sixteen hexadecimal digits
  float_mode = 3,            // '.': floating decimal
  handle_mode = 4,           // '!': StdIn, StdOut, StdErr for 0, 1, 2
};

struct trace_state {
  // The style chosen by the escape being interpreted; reset at every '%'.
  int trace_value_mode = signed_decimal_mode;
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

// Interprets a trace format with the operand values that the cycle left,
// printing on the simulator's output stream ("%r" goes on with the
// cycle's rhs_text), as trace_instruction does for the part of the line
// after its head and notes. trace_instruction writes through its own
// buffer; this entry lets the formats be checked one at a time.
void print_trace_format(simulator_trace& s, const char* format);

// The text that %l prints: the cycle's lhs_text when an instruction's
// semantics or its refusal set one, otherwise "$%d=g[%d]" or "$%d=l[%d]"
// for the destination register the cycle bound. Composed only on demand
// (the untraced path never formats text); the result also becomes the
// cycle's lhs_text and stays valid until the next call.
const char* compose_lhs_text(simulator_trace& s);
