// The Windows shell's reading of its command line, kept free of the
// Windows API so that it can be checked on any host. The process gets its
// command line as one text; there is no quoting beyond the program's own
// name.
#pragma once

struct startup_state;

// The text after the program's own name (quoted or not) and after the
// blanks and tabs that follow it.
const char* command_tail(const char* command_line);

// Splits `tail` at white space into words (a double quote is an ordinary
// character) and puts them into the argument vector from slot 1 on, with
// the slot after the last one empty. False, when the 24th word is met:
// the caller ends the process (at most 23 words fit).
bool split_command_line(startup_state& startup, const char* tail);
