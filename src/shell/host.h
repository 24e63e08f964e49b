// The host shell on Linux: the argument vector from the command line, or
// from prompts on the terminal when the command line is empty.
#pragma once
#include <cstdio>
#include <string>

// Puts the words of the command line (the shell has already split it, so
// a quoted path with blanks stays one word) into startup.arg_vector from
// slot 1 on, and sets startup.arg_count. The 24th word prints "Too many
// command line arguments" on standard error and ends the process with -1.
void take_command_line_words(int count, char** words);

// With an empty command line: asks on `out` for the object file's path,
// then the seven questions of the set-up dialog, reading answers from
// `in`, and appends the chosen options and then the path to the argument
// vector. An answer beginning with 'y' or 'Y' is yes.
void ask_for_program_and_options(std::FILE* in, std::FILE* out);

// Builds the argument vector from argv the way the host shell does: the
// words of the command line; or, when it is empty, the prompts when
// standard input is a terminal, and otherwise an empty program file (as a
// cancelled dialog leaves it).
void build_arg_vector(int argc, char** argv);
