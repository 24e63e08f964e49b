// The seam between the instruction cycle and the semantics of each family.
// The cycle has gathered y, z and b, bound the destination and computed
// w = y + z; a family computes x and its side effects from the cycle state
// and says whether it refused the instruction. Each family lives in a file
// of its own under src/core and switches on cycle.op.
#pragma once

enum refusal : int {
  performed = 0,
  refused_illegal,
  refused_privileged,
};

// The integer family (arithmetic, logic, branches, sets, JMP, GETA, GO,
// wyde immediates) is defined inline in core/integer_semantics.h.
refusal perform_memory_access();   // loads, stores, CSWAP, cache hints, LDVTS
refusal perform_floating();        // #01 to #17: FCMP .. FINT and the FLOT family
refusal perform_register_stack();  // PUSHJ, PUSHGO, POP, SAVE, UNSAVE
refusal perform_special();         // GET, PUT, TRAP, TRIP, RESUME, SYNC, SWYM
