// The seam between the instruction cycle and the semantics of each family.
// The cycle has gathered y, z and b, bound the destination and computed
// w = y + z; a family computes x and its side effects from the cycle state
// and says whether it refused the instruction. Each family lives in a file
// of its own under src/core and switches on the cycle's op.
#pragma once

struct simulator_core;

enum refusal : int {
  performed = 0,
  refused_illegal,
  refused_privileged,
};

// The integer family (arithmetic, logic, branches, sets, JMP, GETA, GO,
// wyde immediates) is defined inline in core/integer_semantics.h.
refusal perform_memory_access(simulator_core& s);   // loads, stores, CSWAP, cache hints, LDVTS
refusal perform_floating(simulator_core& s);        // #01 to #17: FCMP .. FINT and the FLOT family
refusal perform_register_stack(simulator_core& s);  // PUSHJ, PUSHGO, POP, SAVE, UNSAVE
refusal perform_special(simulator_core& s);         // GET, PUT, TRAP, TRIP, RESUME, SYNC, SWYM
