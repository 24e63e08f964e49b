// The dispatch seam: which family performs each opcode, and how the cycle
// gets there. The mechanism (a table of families and one switch over it)
// lives only here, so a faster one can be tried without touching the cycle
// or the semantics files.
#pragma once
#include "arith/octabyte.h"
#include "core/integer_semantics.h"
#include "core/opcodes.h"
#include "core/semantics.h"
#include "core/simulator_core.h"

// A switch over the family; the integer family, which most instructions
// belong to, is inlined into the cycle.
[[gnu::always_inline]] inline refusal dispatch_instruction(simulator_core& s, byte op) {
  switch (opcode_table[op].family) {
    case family_branch: return perform_branch(s);
    case family_conditional_set: return perform_conditional_set(s);
    case family_scaled_add: return perform_scaled_add(s);
    case family_wyde_immediate: return perform_wyde_immediate(s);
    case family_integer: return perform_integer(s);
    case family_floating: return perform_floating(s);
    case family_memory: return perform_memory_access(s);
    case family_register_stack: return perform_register_stack(s);
    case family_special: return perform_special(s);
  }
  return refused_illegal;
}
