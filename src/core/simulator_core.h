// The simulator as a value, the record of the core: everything that the
// machine, its memory and its instruction cycle keep, in one record that
// the core's functions take as their first parameter. The layers above
// extend it, one record each (simulator_io in io, simulator_trace in
// trace, simulator_debugger in debugger, simulator in sim); a function
// takes the lowest record that has what it needs, and a function that a
// higher layer registers in the core's services casts its argument down
// the chain to its own record.
#pragma once
#include <atomic>

#include "base/fatal.h"
#include "base/host_memory.h"
#include "base/options.h"
#include "base/streams.h"
#include "core/code_cache.h"
#include "core/history.h"
#include "core/machine.h"
#include "core/services.h"
#include "memory/dump.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "platform/process.h"

struct simulator_core {
  machine_state machine;
  cycle_state cycle;
  memory_state memory;
  // The untraced engine's blocks of decoded instructions.
  code_cache_state code;
  loader_state loader;
  dump_state dump;
  // The options as this run uses them.
  option_state options;
  // The functions of the layers above that the core calls.
  const core_services* services = nullptr;
  // Where every byte this simulator writes goes, and its console input.
  simulator_streams streams;
  // How the run ended, once it has; the streams point at it.
  run_end end;
  // The interrupt request (set by the interrupt key's handler while this
  // simulator is the one the process's signals serve) and the flag of a
  // wait for a console line.
  signal_flags signals;
  // The host memory this simulator takes, against its own cap.
  host_memory_state host_memory;
  // The instructions performed while the debugger keeps a history, with
  // what they overwrote (machine.history points here then).
  step_history history;

  simulator_core();
  simulator_core(const simulator_core&) = delete;
  simulator_core& operator=(const simulator_core&) = delete;
  // Gives back the ring, the memory store and the loader's names, and
  // stops the process's signals from reaching this simulator.
  ~simulator_core();
};

// Whether the interrupt key (or a termination signal) asks the run to stop.
inline bool interrupt_requested(const simulator_core& s) {
  return s.signals.interrupt_requested.load(std::memory_order_relaxed) != 0;
}
inline void clear_interrupt_request(simulator_core& s) {
  s.signals.interrupt_requested.store(0, std::memory_order_relaxed);
}
