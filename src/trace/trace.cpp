// TEMPORARY stand-in for the trace output, so that the instruction cycle
// can run and be tested before the real trace lines are built. It does the
// plumbing around the trace line (separator, statistics, last_traced,
// trip_taken) and prints a placeholder where the trace line belongs. The
// real trace output replaces this whole file.
#include "trace/trace.h"

#include <cstdio>

#include "core/cycle.h"
#include "core/machine.h"
#include "sim/options.h"

namespace {
const char separator_line[] = " ...............................................\n";
const char placeholder_line[] = "[trace line not built yet]\n";
const char no_listing_text[] = "rarizav: source listing is not built yet\n";
}  // namespace

// TEMPORARY as well: the source listing belongs with the trace output. This
// weak stand-in says plainly that it does nothing (once per run) and yields
// to the real listing as soon as that is linked in.
__attribute__((weak)) void show_source_line() {
  static bool said = false;
  if (!said) std::fputs(no_listing_text, stderr);
  said = true;
}

void trace_instruction() {
  cycle_state& c = cycle;
  if (!c.tracing) {
    c.trip_taken = false;
    if (c.last_traced) {
      std::fputs(separator_line, stdout);
      c.last_traced = false;
    }
    return;
  }
  std::fputs(placeholder_line, stdout);
  c.trip_taken = false;
  if (options.stats_after_trace || c.break_requested) print_statistics(c.break_requested);
  c.last_traced = true;
}
