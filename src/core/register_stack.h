// The register stack: PUSHJ, PUSHGO, POP, SAVE and UNSAVE
// (perform_register_stack in semantics.h), and the two transfers between
// the local ring and the memory stack at rS.
#pragma once

struct simulator_core;

// Stores the oldest hidden ring entry (at ring_base) at rS; rS += 8.
// The cycle calls it before taking a new local when the ring is full.
void spill_one(simulator_core& s);

// Brings back the entry below ring_base from rS - 8; rS -= 8.
void fill_one(simulator_core& s);
