/*
 * Makes one machine from the command line's words, keeps it in a global and runs it until the
 * process ends; make_shell_machine has to come before run_shell_machine, which works on that
 * global.
 */
#include "shell/shell_run.h"

#include <cstdio>

#include "base/fatal.h"
#include "shell/window.h"
#include "sim/startup.h"

rarizav::machine* shell_machine = nullptr;

std::vector<std::string> words_of(const startup_state& arguments) {
  std::vector<std::string> words;
  for (int k = 1; k < arguments.arg_count; k++) words.push_back(arguments.arg_vector[k]);
  return words;
}

rarizav::machine& make_shell_machine(std::vector<std::string> words) {
  rarizav::machine_setup setup;
  setup.input.stream = stdin;
  setup.out.stream = stdout;
  setup.err.stream = stderr;
  setup.words = std::move(words);
  setup.interrupt_key = true;
  setup.memory_ready = [](void*) { release_painter(); };
  // release() gives up the owning pointer, so the machine is not destroyed when this function
  // returns.
  shell_machine = rarizav::create(std::move(setup)).release();
  return *shell_machine;
}

void run_shell_machine() {
  rarizav::machine& m = *shell_machine;
  rarizav::stop s = rarizav::start(m);
  // An interrupted run is taken up again; a start that gives any reason but these two skips the
  // loop and ends the process with its code.
  while (s.reason == rarizav::stop_reason::ready || s.reason == rarizav::stop_reason::interrupted)
    s = rarizav::run(m);
  end_process(s.exit_code);
}
