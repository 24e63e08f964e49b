// The debugger is not built yet: this placeholder says so and ends the run
// as the quit command does, so that interactive runs end cleanly.
#include "debugger/interact.h"

#include <cstdio>

#include "sim/run_loop.h"

namespace {
const char not_built_text[] = "rarizav: the interactive debugger is not built yet\n";
}  // namespace

void interact() {
  std::fflush(stdout);
  std::fputs(not_built_text, stderr);
  end_of_run();
}
