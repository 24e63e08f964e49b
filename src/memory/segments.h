// The machine's segments and the fixed addresses of the simulator's
// conventions, in one place for everyone who names them: the debugger's
// relative addresses, start-up, the loader, the window, the assembler and
// the tests.
#pragma once
#include "arith/octabyte.h"

// Where each segment starts. Instructions lie below data_segment; loads and
// stores from negative_segment on are privileged.
constexpr octabyte text_segment = 0x0000000000000000;
constexpr octabyte data_segment = 0x2000000000000000;
constexpr octabyte pool_segment = 0x4000000000000000;
constexpr octabyte stack_segment = 0x6000000000000000;
constexpr octabyte negative_segment = 0x8000000000000000;

// The argument image at the start of the pool: the first free pool address,
// then argc pointers to the argument strings.
constexpr octabyte argument_image_address = pool_segment;
constexpr octabyte argument_pointers_address = pool_segment + 8;

// The start context at the start of the stack: the loader stores the
// postamble's register values, $G first, from postamble_values_address on
// (its global-register part), and the last octabyte (G, rA) lies at
// start_context_top(G) for a global threshold G.
constexpr octabyte start_context_address = stack_segment;
constexpr octabyte postamble_values_address = stack_segment + 0x18;
constexpr octabyte start_context_top(int G) { return stack_segment + 0x878 - 8 * octabyte(G); }

// The window's monochrome frame buffer, inside the pool segment.
constexpr octabyte frame_buffer_address = 0x5000000000000000;

// A program whose tetra here is not zero starts here instead of at the
// postamble's entry point.
constexpr octabyte fixed_entry_address = 0x90;
