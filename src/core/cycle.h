// The instruction cycle: performs one instruction from fetch to trace.
#pragma once

// Performs one instruction (one step of the run loop).
void perform_instruction();

// "  %d instruction%s, ..." and, when `location` is set, the location line.
void print_statistics(bool location);
