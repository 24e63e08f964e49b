// Simulated I/O: the table of file handles that a simulated program uses,
// the ten trap primitives that act on it, the two routines that copy byte
// strings between host buffers and simulated memory, and the simulated
// program's console input.
#pragma once
#include <cstddef>
#include <cstdio>
#include "arith/octabyte.h"
#include "base/streams.h"
#include "core/simulator_core.h"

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
  // The stream last given to sim_file_substitute_stdin, if any.
  std::FILE* substitute = nullptr;
  // The console's line buffer: characters from stdin_pos up to stdin_end
  // are still to be delivered.
  char stdin_buffer[stdin_buffer_size] = {};
  int stdin_pos = 0;
  int stdin_end = 0;
};

// Reads go through a fixed buffer a piece at a time, whatever the size
// asked for, so a huge Fread takes no more host memory than a small one
// (simulated memory, which the bytes fill, has its own cap).
constexpr std::size_t transfer_room = 1 << 16;

// The simulator with its simulated I/O. The console is the simulator's
// input stream (streams.in): a handle whose stream is that one is read
// through stdin_char; handles 1 and 2 start on streams.out and
// streams.err.
struct simulator_io : simulator_core {
  io_state io;
  char transfer_buffer[transfer_room];

  simulator_io() = default;
  // Closes every host file that the simulated program opened.
  ~simulator_io();
};

// Handle 0 = console input (mode 1), 1 = standard output (mode 2),
// 2 = standard error (mode 2), all others closed.
void sim_file_init(simulator_io& s);

// Makes `stream` the stream of handle 0, its mode unchanged. Passing
// nullptr undoes an earlier substitution: if handle 0 still holds the
// stream last substituted, it goes back to the console. The -f option
// calls this with the newly opened file, or with nullptr when the new file
// cannot be opened after an earlier one was closed, so handle 0 never
// keeps a closed stream.
void sim_file_substitute_stdin(simulator_io& s, std::FILE* stream);

// The trap primitives. Each returns the octabyte that goes into $255;
// failures are reported only through it (-1 is #FFFFFFFFFFFFFFFF).
octabyte Fopen(simulator_io& s, byte handle, octabyte name_address, octabyte mode);
octabyte Fclose(simulator_io& s, byte handle);
octabyte Fread(simulator_io& s, byte handle, octabyte buffer, octabyte size);
octabyte Fgets(simulator_io& s, byte handle, octabyte buffer, octabyte size);
octabyte Fgetws(simulator_io& s, byte handle, octabyte buffer, octabyte size);
octabyte Fwrite(simulator_io& s, byte handle, octabyte buffer, octabyte size);

// The simulator's output stream is buffered; before anything is written
// to another stream (its error stream above all, which may share a pipe
// or a terminal with it) what the output stream holds goes out first, so
// the two keep their order.
void flush_standard_output_before(const simulator_streams& streams, std::FILE* stream);
octabyte Fputs(simulator_io& s, byte handle, octabyte string);
octabyte Fputws(simulator_io& s, byte handle, octabyte string);
octabyte Fseek(simulator_io& s, byte handle, octabyte offset);
octabyte Ftell(simulator_io& s, byte handle);

// Terminator kinds of get_sim_string.
constexpr int zero_byte_terminator = 0;   // stop at a zero byte
constexpr int zero_wyde_terminator = 1;   // stop at a zero wyde on an even address
constexpr int no_terminator = -1;         // copy exactly `size` bytes

// Copies bytes from simulated memory at `address` into `buffer`, at most
// `size` of them, stopping at the terminator that `kind` selects (any
// positive kind means a zero wyde, any negative kind means none). Returns
// the number of bytes before the terminator, or `size` when none was
// found. A read breakpoint on a tetra touched sets the cycle's tracing and
// break_requested.
int get_sim_string(simulator_core& s, char* buffer, int size, octabyte address, int kind);

// Stores `n` bytes from `buffer` into simulated memory at `address`. A
// write breakpoint on a tetra touched sets the cycle's tracing and
// break_requested.
void put_sim_bytes(simulator_core& s, const char* buffer, octabyte n, octabyte address);

// The next character of the console's standard input (0..255), read a
// line at a time, with the prompt "StdIn> " first when interactive.
// Returns stdin_end_of_file when the host's standard input reports its
// end: the reading primitives then end as they do at the end of a file.
// The end is not remembered: the next call reads the host again, so a
// terminal can go on after its end-of-file key.
constexpr int stdin_end_of_file = -1;
int stdin_char(simulator_io& s);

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
octabyte perform_trap_primitive(simulator_io& s, int number, byte handle, octabyte first, octabyte second);

// "Warning: %s at location %08x%08x\n" on the stream of simulated handle 2,
// printed only while that handle allows writing.
void print_trip_warning(simulator_io& s, int trip_number, octabyte location);

// Flushes every simulated file open for writing, skipping any stream that
// another thread holds (for an end of the process from another thread).
void flush_program_files(simulator_io& s);
