// The option variables that configure tracing, listing, profiling,
// interaction and start-up; set by scan_option.
#pragma once
#include <cstdint>
#include <cstdio>
#include "arith/octabyte.h"

struct option_state {
  tetra trace_count_limit = 0;
  tetra trace_exception_mask = 0;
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
extern option_state options;

// Applies one option; `text` is the word without its leading '-'. An
// unknown letter prints the usage: with `usage_is_fatal` the usage line and
// every help line on standard error, ending the process with -1; otherwise
// (the debugger) only the tracing options, lines 0 to 11, on standard output.
// -f closes the file of an earlier -f; when the new file cannot be opened,
// simulated standard input goes back to the host's standard input.
// -D closes the file of an earlier -D.
void scan_option(const char* text, bool usage_is_fatal);

// The sixteen help lines, ended by an empty string.
extern const char* const option_help_lines[17];
