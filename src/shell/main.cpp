// Process entry: the argument vector, then the simulator, which ends the
// process itself. With a display the simulator runs on a thread of its
// own and this thread keeps the frame-buffer window; without one the
// simulator runs here.
#include <unistd.h>

#include <cstdio>

#include "shell/host.h"
#include "shell/window.h"
#include "sim/host_files.h"
#include "sim/startup.h"

namespace {
// Trace output is heavy: away from a terminal, standard output gets a
// large buffer. Everything that reads the console flushes it first.
constexpr std::size_t output_buffer_size = 1 << 16;
}  // namespace

int main(int argc, char** argv) {
  reserve_standard_descriptors();
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOFBF, output_buffer_size);
  build_arg_vector(argc, argv);
  if (open_frame_window()) run_frame_window();
  simulator_main();
}
