// The simulator with its trace output: the trace line's state, the source
// listing and the profile over the simulated I/O.
#pragma once
#include "io/sim_io.h"
#include "trace/listing.h"
#include "trace/printers.h"
#include "trace/profile.h"
#include "trace/trace.h"

struct simulator_trace : simulator_io {
  trace_state trace;
  listing_state listing;
  profile_state profile;
  // The left part that %l prints, composed on demand (compose_lhs_text):
  // at most 33 characters, and the printers' slack behind them.
  char composed_lhs[40 + put_slack] = {};

  simulator_trace() = default;
  // Closes the source stream and frees the line buffer and the line
  // starts.
  ~simulator_trace();
};
