// Reading debugger commands: the prompt, the console, command files; and
// the interpreter's loop that the run loop calls at every stop.
#include "debugger/interact.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/host_files.h"
#include "platform/line_editor.h"
#include "platform/process.h"

namespace {

const char prompt[] = "qoxu> ";
const char cannot_open_format[] = "Can't open file `%s'!\n";
const char quit_command[] = "q";

// One character from a stream; an interrupted read (the interrupt key
// while waiting) is tried again rather than taken for the end.
int next_char(std::FILE* f) {
  for (;;) {
    int c = std::getc(f);
    if (c != EOF || !std::ferror(f) || errno != EINTR) return c;
    std::clearerr(f);
  }
}

// Reads one line into command_buffer: at most command_buffer_size - 1
// characters, the newline included when it fits; the rest of a longer
// line is read and dropped. Returns false when the stream had nothing
// more to give.
bool read_line(debugger_state& d, std::FILE* f) {
  char* buffer = d.command_buffer;
  int n = 0;
  int c = EOF;
  while (n < command_buffer_size - 1) {
    c = next_char(f);
    if (c == EOF) break;
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  if (n == command_buffer_size - 1 && c != '\n') {
    do c = next_char(f);
    while (c != EOF && c != '\n');
  }
  return n > 0;
}

}  // namespace

void close_command_file(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  if (d.command_file == nullptr) return;
  std::fclose(d.command_file);
  d.command_file = nullptr;
}

bool next_file_command(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  while (d.command_file != nullptr) {
    if (!read_line(d, d.command_file)) {
      close_command_file(s);
      return false;
    }
    char first = d.command_buffer[0];
    if (first == '\n' || first == 'i' || first == '%') continue;
    if (first == ' ') {
      std::fputs(d.command_buffer, s.streams.out);
      std::size_t n = std::strlen(d.command_buffer);
      if (n == command_buffer_size - 1 && d.command_buffer[n - 1] != '\n')
        std::fputc('\n', s.streams.out);  // its end was cut off with the newline
      continue;
    }
    return true;
  }
  return false;
}

namespace {

// A line from the line editor into command_buffer, as read_line puts one
// there; false at the end of the input.
bool edited_line(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  int length = 0;
  const char* text = read_edited_line(d.editor, prompt, length);
  if (text == nullptr) return false;
  const std::size_t n = std::size_t(length) < std::size_t(command_buffer_size - 1)
                            ? std::size_t(length)
                            : std::size_t(command_buffer_size - 1);
  std::memcpy(d.command_buffer, text, n);
  d.command_buffer[n] = '\0';
  return true;
}

// The console's next line: through the line editor when the console is a
// terminal that has one (opened at the first prompt) and echoes what is
// typed, else read as it comes after the prompt. False at the end of the
// input.
bool console_line(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  if (!d.editor_tried) {
    d.editor_tried = true;
    d.editor = open_line_editor(s.streams.in, s.streams.out);
  }
  const bool edited = d.editor != nullptr && line_editing_fits(d.editor);
  if (edited)
    std::fflush(s.streams.out);
  else
    show_prompt(s);
  s.signals.waiting_for_console.store(1);
  if (termination_signal()) end_by_signal(s.streams);
  bool got = edited ? edited_line(s) : read_line(d, s.streams.in);
  s.signals.waiting_for_console.store(0);
  return got;
}

// "i<file>" typed at the console: opens the command file, or says why not.
void insert_command_file(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  char* name = d.command_buffer + 1;
  std::size_t n = std::strlen(name);
  if (n > 0 && name[n - 1] == '\n') name[n - 1] = '\0';
  d.command_file = open_regular_file(name, "r");
  if (d.command_file == nullptr && std::isspace(static_cast<unsigned char>(name[0])))
    d.command_file = open_regular_file(name + 1, "r");
  if (d.command_file == nullptr) std::fprintf(s.streams.out, cannot_open_format, name);
}

}  // namespace

simulator_debugger::~simulator_debugger() {
  if (debugger.command_file != nullptr) std::fclose(debugger.command_file);
  close_line_editor(debugger.editor);
}

void show_prompt(simulator_debugger& s) {
  std::fputs(prompt, s.streams.out);
  std::fflush(s.streams.out);
}

bool take_console_line(simulator_debugger& s, const char* line, std::size_t length) {
  debugger_state& d = s.debugger;
  if (const void* newline = std::memchr(line, '\n', length))
    length = std::size_t(static_cast<const char*>(newline) - line);
  // As read_line keeps a line read from the console: its first
  // command_buffer_size - 1 characters, the newline among them when it fits.
  const std::size_t room = command_buffer_size - 1;
  std::size_t kept = length < room ? length : room;
  std::memcpy(d.command_buffer, line, kept);
  if (kept < room) d.command_buffer[kept++] = '\n';
  d.command_buffer[kept] = '\0';
  if (d.command_buffer[0] != 'i') return true;
  insert_command_file(s);
  return false;
}

void read_command(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  for (;;) {
    if (next_file_command(s)) return;
    if (!console_line(s)) {
      std::memcpy(d.command_buffer, quit_command, sizeof quit_command);
      return;
    }
    if (d.command_buffer[0] != 'i') return;
    insert_command_file(s);
  }
}

bool interact(simulator_debugger& s) {
  s.debugger.goal = {};   // every stop ends a run toward a goal
  for (;;) {
    read_command(s);
    switch (obey_command(s)) {
      case keep_prompting: break;
      case let_run: return true;
      case end_the_run: return false;
    }
  }
}
