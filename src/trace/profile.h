// The execution profile printed at the end of a run.
#pragma once
#include "arith/octabyte.h"
#include "memory/memory.h"

struct profile_state {
  octabyte last_printed_address = 0xffffffffffffffff;  // the profile's last printed address
};
extern profile_state profile;

// Resets the listing state for the profile: no file or line shown yet, the
// profile's gap limit and listing switch in force, nothing printed yet.
void reset_listing_for_profile();

// Prints the profile of the memory tree below `root`.
void print_profile(memory_chunk* root);
