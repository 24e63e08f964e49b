// One reset of every subsystem record, which every fixture calls so that no
// test sees what another left behind. Each record goes back to its
// declaration; what the records own on the heap or as open streams (the
// memory store, the loader's names and line maps, the listing's source
// stream, the debugger's command file) is given back first, never just
// forgotten.
//
// What start-up allocates beyond that (the local ring, the line buffer and
// the option files) is not the records' own in a test: a fixture's ring may
// be an array of its own. startup_setup::release_start_up gives those back
// before calling this.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "arith/octabyte.h"
#include "base/host_memory.h"
#include "core/machine.h"
#include "debugger/interact.h"
#include "io/sim_io.h"
#include "memory/dump.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "shell/window.h"
#include "sim/options.h"
#include "sim/services.h"
#include "sim/startup.h"
#include "trace/listing.h"
#include "trace/profile.h"
#include "trace/trace.h"

namespace state_reset {

inline void reset_all_state() {
  release_memory_store();
  for (source_file& f : loader.source_files) {
    std::free(f.name);
    std::free(f.line_map);
  }
  if (listing.source_stream != nullptr) std::fclose(listing.source_stream);
  if (debugger.command_file != nullptr) std::fclose(debugger.command_file);

  memory = memory_state{};
  loader = loader_state{};
  dump = dump_state{};
  machine = machine_state{};
  cycle = cycle_state{};
  io = io_state{};
  trace = trace_state{};
  listing = listing_state{};
  profile = profile_state{};
  debugger = debugger_state{};
  options = option_state{};
  startup = startup_state{};
  window = window_state{};
  host_memory = host_memory_state{};
  install_services();
  startup.memory_ready = release_painter;
}

}  // namespace state_reset
