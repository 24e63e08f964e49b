// Process entry: the argument vector, then the simulator, which ends the
// process itself. With a display the simulator runs on a thread of its
// own and this thread keeps the frame-buffer window; without one the
// simulator runs here. The command line's simulator writes to the
// process's standard output and standard error and reads its standard
// input.
#include <cstdio>

#include "base/fatal.h"
#include "base/host_files.h"
#include "io/sim_io.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "shell/host.h"
#include "shell/picture.h"
#include "shell/window.h"
#include "sim/simulator.h"

namespace {
// Trace output is heavy: away from a terminal, standard output gets a
// large buffer. Everything that reads the console flushes it first.
constexpr std::size_t output_buffer_size = 1 << 16;

// The simulator this process runs, for the hooks at the end of the
// process (which may run on the window's thread).
simulator* shell_simulator = nullptr;

// The last things before the process ends, whichever way it ends: the
// picture file, then (when asked for) the window kept open until closed.
void at_process_end(int code) {
  write_picture_if_asked(shell_simulator->memory, shell_simulator->streams.err);
  hold_window_after_run(code);
}
}  // namespace

int main(int argc, char** argv) {
  reserve_standard_descriptors();
  if (!stream_is_terminal(stdout)) std::setvbuf(stdout, nullptr, _IOFBF, output_buffer_size);
  simulator s;
  s.streams = {stdin, stdout, stderr};
  shell_simulator = &s;
  before_process_end = at_process_end;
  flush_program_output = [] { flush_program_files(*shell_simulator); };
  build_arg_vector(s.startup, argc, argv);
  s.startup.memory_ready = [](simulator&) { release_painter(); };
  if (open_frame_window(s.memory)) run_frame_window(s);
  simulator_main(s);
}
