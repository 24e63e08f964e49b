// The simulator with its trace output: the trace line's state, the source
// listing and the profile over the simulated I/O.
#pragma once
#include "io/sim_io.h"
#include "trace/listing.h"
#include "trace/profile.h"
#include "trace/trace.h"

struct simulator_trace : simulator_io {
  trace_state trace;
  listing_state listing;
  profile_state profile;
  // The left part that %l prints, composed on demand (compose_lhs_text).
  char composed_lhs[48] = {};

  simulator_trace() = default;
  // Closes the source stream and frees the line buffer and the line
  // starts.
  ~simulator_trace();
};
