// Disassembly of one tetra as an instruction, in the assembler's own
// syntax: registers as $n, special registers by name, byte constants in
// decimal, wyde constants in #hex, relative targets as absolute addresses
// computed from the instruction's own address.
#pragma once
#include <string>

#include "arith/octabyte.h"

std::string disassemble(tetra instruction, octabyte address);

// The address a relative instruction at `address` refers to.
octabyte relative_target(tetra instruction, octabyte address);
