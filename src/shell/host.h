// The host shell on Linux: the argument vector from the command line, or
// from questions on the terminal when the command line is empty.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct startup_state;

// Puts the words of the command line (the shell has already split it, so
// a quoted path with blanks stays one word) into startup.arg_vector from
// slot 1 on, and sets startup.arg_count. The 24th word prints "Too many
// command line arguments" on standard error and ends the process with -1.
void take_command_line_words(startup_state& startup, int count, char** words);

// A line split into words as a POSIX shell splits them, with no expansion
// of any kind: blanks and tabs separate words; a backslash takes the next
// character as it is; single quotes take everything up to the next single
// quote as it is; inside double quotes a backslash takes only the dollar
// sign, the backquote, the double quote and the backslash as they are,
// and stays before anything else. Quotes make a word even
// when empty (''). `complete` is false when the line ends inside quotes
// or after a backslash.
struct shell_words {
  bool complete = true;
  std::vector<std::string> words;
};
shell_words split_shell_words(const std::string& line);

// With an empty command line: asks on `out` for the object file, reading
// answers from `in`, until a name (blanks around it removed) opens as an
// object file; then the seven questions of the set-up dialog, each until
// it is answered y, yes, n, no (in either case) or with an empty line,
// which is No; then the program's arguments, split by split_shell_words,
// until they are complete and fit the argument vector. Appends the chosen
// options, the name and the arguments to the argument vector.
// An empty name, or the end of input at any question, cancels as the
// file-open dialog's Cancel does: no more questions, and the argument
// vector gets only an empty program file (which the start-up then cannot
// open). Returns false when cancelled.
bool ask_for_program_and_options(startup_state& startup, std::FILE* in, std::FILE* out);

// Builds the argument vector from argv the way the host shell does: the
// words of the command line; or, when it is empty and standard input is a
// terminal, the questions, asked on standard error when it is a terminal
// and otherwise on the controlling terminal, never on standard output.
// With an empty command line and no terminal there is nothing to ask: the
// argument vector stays without a program file, and the start-up prints
// the usage text.
void build_arg_vector(startup_state& startup, int argc, char** argv);
