/*
 * Connects the core to the layers above it: each simulator's constructor points at one shared
 * constant table, whose entries cast the core back to the record their target needs.
 */
#include "sim/services.h"

#include "debugger/interact.h"
#include "io/sim_io.h"
#include "sim/options.h"
#include "sim/simulator.h"
#include "trace/listing.h"
#include "trace/trace.h"

namespace {

// These casts are unchecked; they hold because the core passed in is the base of a whole
// simulator.
simulator_trace& traced(simulator_core& s) { return static_cast<simulator_trace&>(s); }
simulator_io& with_io(simulator_core& s) { return static_cast<simulator_io&>(s); }
simulator_debugger& debugged(simulator_core& s) { return static_cast<simulator_debugger&>(s); }

}  // namespace

// Entries fill core_services by position, so their order must follow its fields.
const core_services simulator_services = {
    [](simulator_core& s) { trace_instruction(traced(s)); },
    [](simulator_core& s, int file, int line) { show_source_line(traced(s), file, line); },
    [](simulator_core& s, int number, byte handle, octabyte first, octabyte second) {
      return perform_trap_primitive(with_io(s), number, handle, first, second);
    },
    [](simulator_core& s, int trip_number, octabyte location) {
      print_trip_warning(with_io(s), trip_number, location);
    },
    [](simulator_core& s) { return debugged(s).debugger.interactive_mode; },
    [](simulator_core& s) { return debugged(s).debugger.interact_after_halt; },
};

simulator::simulator() {
  services = &simulator_services;
  // Without the leading ::, the name would find this member, not the free function.
  scan_option = [](simulator_debugger& s, const char* option) {
    ::scan_option(static_cast<simulator&>(s), option, false);
  };
}

simulator::~simulator() {
  // fclose must not be given null, hence the tests.
  if (options.stdin_substitute != nullptr) std::fclose(options.stdin_substitute);
  if (options.dump_output != nullptr) std::fclose(options.dump_output);
}
