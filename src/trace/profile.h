// The execution profile printed at the end of a run: every executed tetra
// in address order with its execution count, optionally with the source
// lines that produced them.
#pragma once
#include "arith/octabyte.h"
#include "memory/memory.h"

struct simulator_trace;

struct profile_state {
  // The address just after the tetra printed last (the profile's next
  // address): a tetra printed elsewhere marks the never-executed ones
  // between.
  octabyte last_printed_address = 0xffffffffffffffff;
  bool profile_printed = false;   // at least one tetra printed
  // The profile's listing switches, in force while the profile prints:
  // set by the option scanner from -L, -v and -q.
  bool listing_on = false;
  int gap_limit = 0;
};

// Resets the listing state for the profile: no file or line shown yet, the
// profile's gap limit and listing switch in force, nothing printed yet.
void reset_listing_for_profile(simulator_trace& s);

// Prints the profile of every executed tetra, in increasing address order.
void print_profile(simulator_trace& s);
