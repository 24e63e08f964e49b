// The cap on the host memory that a run takes: the chunks of simulated
// memory, the local register ring, the source line buffer and the line
// maps all count against one limit, so that a program or an option that
// asks for too much ends in the panic instead of being killed by the host
// (which overcommits, so an allocation alone would not fail in time).
// Transfers between files and simulated memory go through small fixed
// buffers and need no reservation.
//
// Each simulator has its own cap and counts against it alone.
#pragma once
#include <cstddef>

#include "base/streams.h"

struct host_memory_state {
  // The limit in bytes; 0 means "not yet decided": the first reservation
  // sets it from host_memory_limit_from_environment().
  std::size_t limit = 0;
  std::size_t used = 0;
};

// The environment variable that sets the limit, in MiB.
extern const char* const memory_limit_variable;

// The limit that `setting` (the variable's text, or null when it is not
// set) gives on a host with `physical` bytes of memory (0 when unknown):
// a positive decimal number of MiB, never more than the physical memory;
// without a setting, half of the physical memory, or 1 GiB when that is
// unknown. Returns 0 when the setting is not such a number.
std::size_t host_memory_limit_from_setting(const char* setting, std::size_t physical);

// The limit for this host and environment. A setting that is not a
// positive number of MiB is a panic naming the variable, on `streams`.
std::size_t host_memory_limit_from_environment(const simulator_streams& streams);

// Counts `bytes` against the limit of `h`; false (and nothing counted)
// when they do not fit under it. The first reservation decides the limit
// (the panic of a bad setting goes to `streams`).
bool reserve_host_memory(host_memory_state& h, const simulator_streams& streams, std::size_t bytes);
void release_host_memory(host_memory_state& h, std::size_t bytes);
