// Process entry: the argument vector, then the simulator, which ends the
// process itself. With a display the simulator runs on a thread of its
// own and this thread keeps the frame-buffer window; without one the
// simulator runs here.
#include <cstdio>

#include "platform/platform.h"
#include "shell/host.h"
#include "shell/picture.h"
#include "shell/window.h"
#include "base/fatal.h"
#include "base/host_files.h"
#include "sim/startup.h"

namespace {
// Trace output is heavy: away from a terminal, standard output gets a
// large buffer. Everything that reads the console flushes it first.
constexpr std::size_t output_buffer_size = 1 << 16;

// The last things before the process ends, whichever way it ends: the
// picture file, then (when asked for) the window kept open until closed.
void at_process_end(int code) {
  write_picture_if_asked();
  hold_window_after_run(code);
}
}  // namespace

int main(int argc, char** argv) {
  reserve_standard_descriptors();
  if (!stream_is_terminal(stdout)) std::setvbuf(stdout, nullptr, _IOFBF, output_buffer_size);
  before_process_end = at_process_end;
  build_arg_vector(argc, argv);
  startup.memory_ready = release_painter;
  if (open_frame_window()) run_frame_window();
  simulator_main();
}
