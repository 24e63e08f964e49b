// Simulated I/O: the table of file handles that a simulated program uses,
// the ten trap primitives that act on it, the two routines that copy byte
// strings between host buffers and simulated memory, and the simulated
// program's console input.
#pragma once
#include <cstdio>
#include "arith/octabyte.h"

// Mode bits of a handle; 0 means closed.
enum sim_file_mode : tetra {
  mode_read = 1,    // reading allowed
  mode_write = 2,   // writing allowed
  mode_binary = 4,  // binary: only these may be positioned (Fseek, Ftell)
  mode_update = 8,  // update stream: reads and writes share one stream
};

struct sim_file {
  std::FILE* stream = nullptr;
  tetra mode = 0;
  // Reads may wait for ever (a FIFO, a pipe, a device): each is a wait on
  // the host that a termination signal ends.
  bool may_wait = false;
};

constexpr int sim_file_count = 256;
constexpr int stdin_buffer_size = 256;

struct io_state {
  sim_file sim_files[sim_file_count];
  // The host's own standard input: a handle whose stream is this one is
  // the console and is read through stdin_char. sim_file_init sets it to
  // stdin when it is still null (tests may point it at a file first).
  std::FILE* console = nullptr;
  // The stream last given to sim_file_substitute_stdin, if any.
  std::FILE* substitute = nullptr;
  // The console's line buffer: characters from stdin_pos up to stdin_end
  // are still to be delivered.
  char stdin_buffer[stdin_buffer_size] = {};
  int stdin_pos = 0;
  int stdin_end = 0;
};
extern io_state io;

// Handle 0 = console input (mode 1), 1 = standard output (mode 2),
// 2 = standard error (mode 2), all others closed.
void sim_file_init();

// Makes `stream` the stream of handle 0, its mode unchanged. Passing
// nullptr undoes an earlier substitution: if handle 0 still holds the
// stream last substituted, it goes back to the console. The -f option
// calls this with the newly opened file, or with nullptr when the new file
// cannot be opened after an earlier one was closed, so handle 0 never
// keeps a closed stream.
void sim_file_substitute_stdin(std::FILE* stream);

// The trap primitives. Each returns the octabyte that goes into $255;
// failures are reported only through it (-1 is #FFFFFFFFFFFFFFFF).
octabyte Fopen(byte handle, octabyte name_address, octabyte mode);
octabyte Fclose(byte handle);
octabyte Fread(byte handle, octabyte buffer, octabyte size);
octabyte Fgets(byte handle, octabyte buffer, octabyte size);
octabyte Fgetws(byte handle, octabyte buffer, octabyte size);
octabyte Fwrite(byte handle, octabyte buffer, octabyte size);

// Standard output is buffered; before anything is written to another
// stream (standard error above all, which may share a pipe or a terminal
// with it) what standard output holds goes out first, so the two keep
// their order.
void flush_standard_output_before(std::FILE* stream);
octabyte Fputs(byte handle, octabyte string);
octabyte Fputws(byte handle, octabyte string);
octabyte Fseek(byte handle, octabyte offset);
octabyte Ftell(byte handle);

// Terminator kinds of get_sim_string.
constexpr int zero_byte_terminator = 0;   // stop at a zero byte
constexpr int zero_wyde_terminator = 1;   // stop at a zero wyde on an even address
constexpr int no_terminator = -1;         // copy exactly `size` bytes

// Copies bytes from simulated memory at `address` into `buffer`, at most
// `size` of them, stopping at the terminator that `kind` selects (any
// positive kind means a zero wyde, any negative kind means none). Returns
// the number of bytes before the terminator, or `size` when none was
// found. A read breakpoint on a tetra touched sets cycle.tracing and
// cycle.break_requested.
int get_sim_string(char* buffer, int size, octabyte address, int kind);

// Stores `n` bytes from `buffer` into simulated memory at `address`. A
// write breakpoint on a tetra touched sets cycle.tracing and
// cycle.break_requested.
void put_sim_bytes(const char* buffer, octabyte n, octabyte address);

// The next character of the console's standard input (0..255), read a
// line at a time, with the prompt "StdIn> " first when interactive.
// Returns stdin_end_of_file when the host's standard input reports its
// end: the reading primitives then end as they do at the end of a file.
// The end is not remembered: the next call reads the host again, so a
// terminal can go on after its end-of-file key.
constexpr int stdin_end_of_file = -1;
int stdin_char();

// Names of handles 0, 1 and 2 in trace output.
extern const char* const handle_names[3];
// The name of `handle` when it is 0, 1 or 2, else nullptr.
inline const char* sim_file_name(octabyte handle) {
  return handle < 3 ? handle_names[handle] : nullptr;
}

// The primitive with TRAP's Y = number (1 Fopen .. 10 Ftell) on `handle`:
// Fopen, Fread, Fgets, Fgetws and Fwrite take the two octabytes of their
// argument block, Fputs, Fputws and Fseek take $255 as `first`, Fclose and
// Ftell nothing more. The instruction cycle reaches it through
// core_services.
octabyte perform_trap_primitive(int number, byte handle, octabyte first, octabyte second);

// "Warning: %s at location %08x%08x\n" on the stream of simulated handle 2,
// printed only while that handle allows writing.
void print_trip_warning(int trip_number, octabyte location);
