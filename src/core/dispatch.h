// The dispatch seam: which family performs each opcode, and how the cycle
// gets there. The mechanism (a table of families and one switch over it)
// lives only here, so a faster one can be tried without touching the cycle
// or the semantics files.
#pragma once
#include <array>
#include "arith/octabyte.h"
#include "core/integer_semantics.h"
#include "core/semantics.h"

// The integer family is reached in five parts (core/integer_semantics.h),
// so that no part tests the opcode for the others.
enum instruction_family : byte {
  family_branch,
  family_conditional_set,
  family_scaled_add,
  family_wyde_immediate,
  family_integer,
  family_floating,
  family_memory,
  family_register_stack,
  family_special,
};

constexpr instruction_family family_of(int op) {
  if (op == 0x00) return family_special;                 // TRAP
  if (op <= 0x17) return family_floating;                // FCMP .. FINT
  if (op >= 0x28 && op <= 0x2F) return family_scaled_add;      // 2ADDU .. 16ADDUI
  if (op >= 0x40 && op <= 0x5F) return family_branch;          // BN .. PBEV
  if (op >= 0x60 && op <= 0x7F) return family_conditional_set; // CSN .. ZSEVI
  if (op >= 0xE0 && op <= 0xEF) return family_wyde_immediate;  // SETH .. ANDNL
  if (op <= 0x7F) return family_integer;                 // MUL .. SRUI
  if (op == 0x9E || op == 0x9F) return family_integer;   // GO, GOI
  if (op == 0xBE || op == 0xBF) return family_register_stack;  // PUSHGO
  if (op <= 0xBD) return family_memory;                  // loads, stores, hints
  if (op <= 0xF5) {
    if (op == 0xF2 || op == 0xF3) return family_register_stack;  // PUSHJ
    return family_integer;                               // bitwise .. GETA
  }
  if (op == 0xF8 || op == 0xFA || op == 0xFB) return family_register_stack;
  return family_special;                                 // PUT, RESUME, SYNC, SWYM, GET, TRIP
}

// The family of each opcode, one entry per opcode byte.
inline constexpr std::array<instruction_family, 256> opcode_families = [] {
  std::array<instruction_family, 256> t{};
  for (int op = 0; op < 256; op++) t[op] = family_of(op);
  return t;
}();

// A switch over the family; the integer family, which most instructions
// belong to, is inlined into the cycle.
[[gnu::always_inline]] inline refusal dispatch_instruction(byte op) {
  switch (opcode_families[op]) {
    case family_branch: return perform_branch();
    case family_conditional_set: return perform_conditional_set();
    case family_scaled_add: return perform_scaled_add();
    case family_wyde_immediate: return perform_wyde_immediate();
    case family_integer: return perform_integer();
    case family_floating: return perform_floating();
    case family_memory: return perform_memory_access();
    case family_register_stack: return perform_register_stack();
    case family_special: return perform_special();
  }
  return refused_illegal;
}
