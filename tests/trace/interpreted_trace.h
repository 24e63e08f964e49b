// The trace line as a plain interpreter of the format text, escape by
// escape, character by character: the oracle that the compiled formats of
// trace.cpp are checked against. It reads the simulator's state and
// changes none of it.
#pragma once
#include <string>

#include "trace/simulator_trace.h"

namespace interpreted {

// What trace_instruction prints for a traced instruction: the head, then
// the refusal, or the rL note, the account and the tail notes, and the
// newline (no source line, no statistics).
std::string trace_line(const simulator_trace& sim);

// What %l prints.
std::string left_part(const cycle_state& c);

// The format alone, as print_trace_format prints it.
std::string trace_format(const simulator_trace& sim, const char* format);

}  // namespace interpreted
