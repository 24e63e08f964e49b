// The command line's machine: one, made from the command line by the
// process entry (main.cpp, or the Windows shell's WinMain), run to its end
// on whichever thread runs the simulator, and ending the process.
#pragma once
#include <string>
#include <vector>

#include "api/rarizav.h"

struct startup_state;

// The words of an argument vector after slot 0, as the machine takes them.
std::vector<std::string> words_of(const startup_state& arguments);

// The shell's machine, once made.
extern rarizav::machine* shell_machine;

// Makes the shell's machine on the process's standard streams, serving the
// process's interrupt key, with `words` as its command line; the painter
// is released once the program is in memory.
rarizav::machine& make_shell_machine(std::vector<std::string> words);

// Starts the shell's machine and runs it to its end, as the command line
// runs a program, then ends the process with the run's code. On any
// thread.
[[noreturn]] void run_shell_machine();
