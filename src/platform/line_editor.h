// Line editing with a history at a prompt on a terminal, through the
// host's line-editing library (libedit), which is loaded when the first
// editor is opened, so that a run that never prompts on a terminal pays
// nothing for it. A build without the library's headers, or a host
// without the library, has no editor: the caller then reads its lines as
// it always does.
#pragma once
#include <cstdio>

struct line_editor;

// An editor on the terminal of `in` and `out`, or null when either of
// them is not a terminal or there is no line-editing library.
line_editor* open_line_editor(std::FILE* in, std::FILE* out);
void close_line_editor(line_editor* editor);

// Whether the editor's terminal is one a person types at: it echoes what
// is typed, a line at a time. A terminal with echo switched off is driven
// by a program (or reads a secret), and an editor that shows every key
// has no place there: the caller then reads its line as it always does.
bool line_editing_fits(line_editor* editor);

// Shows `prompt` and reads one line, edited with the arrow keys and the
// usual keys of the library, and recalled from the history with up and
// down; puts it into the history unless it is empty. Gives the line with
// its newline, `length` its bytes (which may include zero bytes), or null
// at the end of the input (the end-of-file key on an empty line). The
// terminal's modes are as they were before, whatever the library set.
const char* read_edited_line(line_editor* editor, const char* prompt, int& length);

// Puts the terminal back as it was before the line being edited, if one
// is: for a termination signal that ends the process during a read, when
// the library has the terminal in its own mode. Async-signal-safe.
void restore_edited_terminal();
