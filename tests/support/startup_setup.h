// Start-up called in-process, as the shell calls it after reading the
// command line, on a simulator of the test's own; the simulator gives back
// what start-up allocated when it goes.
#pragma once
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "sim/startup.h"

namespace startup_setup {

// Runs start-up on `words` (the options, the program file, its arguments)
// after slot 0. The words must outlive the run: the slots point into them.
inline void start_with(simulator& s, const std::vector<std::string>& words) {
  startup_state& startup = s.startup;
  startup.arg_count = 1;
  for (const std::string& w : words) startup.arg_vector[startup.arg_count++] = w.c_str();
  startup.arg_vector[startup.arg_count] = nullptr;
  start_up(s);
}

}  // namespace startup_setup
