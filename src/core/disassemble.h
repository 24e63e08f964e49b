// Disassembly of one tetra as an instruction, in the assembler's own
// syntax: registers as $n, special registers by name, byte constants in
// decimal, wyde constants in #hex, relative targets as absolute addresses
// computed from the instruction's own address: each by its row's operand
// form, through the opcode table's codec (core/opcodes.h).
#pragma once
#include <string>

#include "arith/octabyte.h"

std::string disassemble(tetra instruction, octabyte address);
