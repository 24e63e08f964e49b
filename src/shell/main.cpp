// Process entry: the command line's words (or the answers to the start-up
// questions), then the machine over them, which ends the process when its
// run is over. With a display the machine runs on a thread of its own and
// this thread keeps the frame-buffer window; without one it runs here. The
// command line's machine writes to the process's standard output and
// standard error and reads its standard input.
#include <cstdio>

#include "base/host_files.h"
#include "io/sim_io.h"
#include "memory/memory.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "shell/host.h"
#include "shell/picture.h"
#include "shell/shell_run.h"
#include "shell/window.h"
#include "sim/simulator.h"
#include "sim/startup.h"

namespace {
// Trace output is heavy: away from a terminal, standard output gets a
// large buffer. Everything that reads the console flushes it first.
constexpr std::size_t output_buffer_size = 1 << 16;

simulator& shell_simulator() { return rarizav::simulator_of(*shell_machine); }

// The last things before the process ends, whichever way it ends: the
// picture file, then (when asked for) the window kept open until closed.
void at_process_end(int code) {
  if (shell_machine != nullptr) {
    write_picture_if_asked(shell_simulator().memory, stderr);
  } else {
    const memory_state nothing_loaded;   // a command line that ends before its machine is made
    write_picture_if_asked(nothing_loaded, stderr);
  }
  hold_window_after_run(code);
}
}  // namespace

int main(int argc, char** argv) {
  reserve_standard_descriptors();
  if (!stream_is_terminal(stdout)) std::setvbuf(stdout, nullptr, _IOFBF, output_buffer_size);
  before_process_end = at_process_end;
  startup_state arguments;
  build_arg_vector(arguments, argc, argv);
  make_shell_machine(words_of(arguments));
  flush_program_output = [] { flush_program_files(shell_simulator()); };
  if (open_frame_window(shell_simulator().memory)) run_frame_window(run_shell_machine);
  run_shell_machine();
}
