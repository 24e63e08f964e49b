// Start-up called in-process, as the shell calls it after reading the
// command line, and the giving back of what it allocated.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arith/octabyte.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "machine_setup.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "trace/listing.h"
#include "sim/options.h"
#include "sim/startup.h"
#include "state_reset.h"

namespace startup_setup {

// Frees the local ring, the line buffer and the option files start-up
// opened, then resets every record (which gives back the memory store and
// the source file names). Only for state start-up made: a ring a test owns
// is not the heap's.
inline void release_start_up() {
  std::free(machine.l);
  std::free(listing.line_buffer);
  if (options.stdin_substitute) std::fclose(options.stdin_substitute);
  if (options.dump_output) std::fclose(options.dump_output);
  state_reset::reset_all_state();
}

// Runs start-up on `words` (the options, the program file, its arguments)
// after slot 0. The words must outlive the run: the slots point into them.
inline void start_with(const std::vector<std::string>& words) {
  startup.arg_count = 1;
  for (const std::string& w : words) startup.arg_vector[startup.arg_count++] = w.c_str();
  startup.arg_vector[startup.arg_count] = nullptr;
  start_up();
}

}  // namespace startup_setup
