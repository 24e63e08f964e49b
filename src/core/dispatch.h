// The dispatch seam: which family performs each opcode, and how the cycle
// gets there. The mechanism (a table of families and one switch over it)
// lives only here, so a faster one can be tried without touching the cycle
// or the semantics files.
#pragma once
#include "arith/octabyte.h"
#include "core/integer_semantics.h"
#include "core/opcodes.h"
#include "core/semantics.h"

// A switch over the family; the integer family, which most instructions
// belong to, is inlined into the cycle.
[[gnu::always_inline]] inline refusal dispatch_instruction(byte op) {
  switch (opcode_table[op].family) {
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
