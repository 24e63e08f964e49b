/*
 * Connects the callbacks of the lower layers to the trace, listing, I/O and option code; start_up
 * runs it before anything else.
 */
#include "sim/services.h"

#include "base/fatal.h"
#include "core/services.h"
#include "debugger/interact.h"
#include "io/sim_io.h"
#include "platform/platform.h"
#include "sim/options.h"
#include "trace/listing.h"
#include "trace/trace.h"

void install_services() {
  services.trace_instruction = trace_instruction;
  services.show_source_line = show_source_line;
  services.trap_primitive = perform_trap_primitive;
  services.trip_warning = print_trip_warning;
  // Reads the debugger's state at each call, so later changes to the mode are seen.
  services.interactive_mode = [] { return debugger.interactive_mode; };
  services.interact_after_halt = [] { return debugger.interact_after_halt; };
  // Passing false keeps an unknown option typed in the debugger from ending the process.
  scan_debugger_option = [](const char* option) { scan_option(option, false); };
  flush_program_output = [] {
    for (const sim_file& f : io.sim_files)
      if (f.mode & mode_write) flush_stream_if_free(f.stream);
  };
}
