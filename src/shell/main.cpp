// Process entry: the argument vector, then the simulator, which ends the
// process itself.
#include <unistd.h>

#include <cstdio>

#include "shell/host.h"
#include "sim/startup.h"

namespace {
// Trace output is heavy: away from a terminal, standard output gets a
// large buffer. Everything that reads the console flushes it first.
constexpr std::size_t output_buffer_size = 1 << 16;
}  // namespace

int main(int argc, char** argv) {
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOFBF, output_buffer_size);
  build_arg_vector(argc, argv);
  simulator_main();
}
