// The source listing: the source line of a traced instruction, shown
// before its trace line, with short gaps to the line shown last filled in.
// Source files are read on demand: the first listing from a file records
// where each of its lines starts, so that any line is later one seek and
// one line read away.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>

struct simulator_trace;

// What the listing showed last. shown_line may be negative: after the
// separator line of a traced stretch it is set below any real line, so
// that the next line listed is shown alone.
struct listing_state {
  // The listing's switches: on or off, and the longest gap since the line
  // shown last that is filled in rather than marked. The option scanner
  // sets them from -l, -v and -q; the profile puts its own in force at the
  // end of the run; a source file that cannot be opened switches the
  // listing off.
  bool on = false;
  int gap_limit = 0;
  // The source-line buffer, allocated once at start-up with the size then
  // in force (line_buffer_length = that size + 1 bytes). A later -b in the
  // debugger changes options.line_buffer_size but not this buffer: readers
  // use line_buffer_length.
  char* line_buffer = nullptr;
  std::size_t line_buffer_length = 0;
  // The object file's name as typed, for finding a source file beside it.
  const char* object_file_name = nullptr;
  int shown_file = -1;
  int shown_line = 0;
  // The one open source file, reopened on each change of file; it stays
  // open until the process ends. Null before the first file and after a
  // file that could not be opened.
  std::FILE* source_stream = nullptr;
  bool line_printed = false;    // set whenever a source line is printed
  // A source file could not be opened: the listing was switched off, and
  // while it stays off nothing more is attempted (the register-stack notes
  // list lines even with the listing off, and must not repeat the warning
  // at every note). Switching the listing on again tries afresh.
  bool open_failed = false;
  // Takes the room of a line map (malloc's contract); a test may put a
  // failing one here to reach the panic.
  void* (*allocate_line_map)(std::size_t size) = std::malloc;
  // Where each line starts, collected while a file is read, before being
  // copied into the file's exactly sized map (max_mapped_lines + 1
  // entries, entry 0 not used); made on the first map.
  long* line_starts = nullptr;
};

// The most lines of one file that are mapped (a tetra's line is 16 bits).
constexpr int max_mapped_lines = 65535;

// Opens a source file by the name its object file records, in binary. A
// relative name is relative to the folder where the assembler ran; when it
// does not open from here, it is tried relative to the object file's
// folder too, so a program assembled in its own folder can be listed from
// any other. Only a regular file is a source file: a device or a FIFO
// would never end or would block. Null when it does not open.
std::FILE* open_source_file(const char* object_file_name, const char* name);

// Lists line `line` (not 0) of source file `file`, after the lines of a short gap since the last one, and
// updates shown_file and shown_line. Opens the file and maps its lines on
// first need; a file that cannot be opened is named in a warning on the
// simulator's error stream and switches the listing off.
void show_source_line(simulator_trace& s, int file, int line);

// Prints line k of the file open in source_stream (the file shown_file)
// as "line <k>: <text>"; prints nothing for a line that is not mapped or
// cannot be read. Reads into the start-up's line buffer and never beyond
// it; without a line buffer nothing is printed.
void print_source_line(simulator_trace& s, int k);

// Reads the file just opened in source_stream once and fills line_count
// and line_map of the loader's source_files[file]; warns on the error
// stream when the file is newer than the object file.
void build_line_map(simulator_trace& s, int file);
