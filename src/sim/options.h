// The scanner of the command line's options and of the debugger's
// "-<option>" command, over the option record in base/options.h.
#pragma once
#include "base/options.h"

struct simulator;

// Applies one option; `text` is the word without its leading '-'. An
// unknown letter prints the usage: with `usage_is_fatal` a line that names
// the option (unless the text is "?", the start-up's call when no program
// file follows the options), the usage line, every help line and the line
// of -h on the error stream, ending the run with -1; otherwise (the
// debugger) only the tracing options, lines 0 to 11, on the output stream.
// The options that switch a subsystem also set its own switch: -l, -v and
// -q the listing's, -L, -v and -q the profile's, -i and -I the debugger's.
// -f closes the file of an earlier -f; when the new file cannot be opened,
// simulated standard input goes back to the host's standard input.
// -D closes the file of an earlier -D. Given to the debugger, -D touches
// no file: it says on the error stream that a dump is asked for only on
// the command line.
void scan_option(simulator& s, const char* text, bool usage_is_fatal);

// "-h" and "--help" on the command line ask for the usage, which
// help_and_end prints on the output stream before ending the run with 0.
bool is_help_request(const char* word);
[[noreturn]] void help_and_end(simulator& s);

// The sixteen help lines, ended by an empty string.
extern const char* const option_help_lines[17];
