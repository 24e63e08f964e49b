// The option variables that configure tracing, listing, profiling,
// interaction and start-up, one record in each simulator: set from the
// command line by sim's scan_option, and from the debugger's "-<option>"
// command through it.
// The record holds what those options said; nothing else writes it. The
// switches that change during a run belong to their subsystems (the
// listing's and the profile's records, the debugger's interactive mode),
// and the scanner sets those too whenever an option changes them.
#pragma once
#include <cstdint>
#include <cstdio>

struct option_state {
  std::uint32_t trace_count_limit = 0;      // a tetra
  std::uint32_t trace_exception_mask = 0;   // a tetra
  bool trace_register_stack = false;
  bool source_listing = false;
  int list_gap_limit = 0;
  bool stats_after_trace = false;
  bool profile_at_end = false;
  bool profile_listing = false;
  int profile_list_gap = 0;
  bool interactive_mode = false;
  bool interact_after_halt = false;
  int line_buffer_size = 0;
  // Wider than the ring's own size, so that a power of two too large for
  // the ring is still seen as one (and refused for want of room).
  std::int64_t local_ring_size = 0;
  std::FILE* stdin_substitute = nullptr;
  std::FILE* dump_output = nullptr;

  bool operator==(const option_state&) const = default;
};

