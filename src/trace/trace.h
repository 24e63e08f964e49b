// Trace output: called by the instruction cycle once per instruction.
#pragma once

// Prints the trace line of the instruction just performed when it is
// traced, the statistics after it when due, and one separator line after
// a traced stretch; clears cycle.trip_taken.
void trace_instruction();
