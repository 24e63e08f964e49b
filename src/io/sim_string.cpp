// Copying byte strings between host buffers and simulated memory, and the
// simulated program's console input.
#include <cstdio>
#include "core/machine.h"
#include "core/services.h"
#include "core/watched_memory.h"
#include "io/sim_io.h"
#include "memory/memory.h"
#include "base/fatal.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace {

const char stdin_prompt[] = "StdIn> ";

// Byte k of a tetra counts from the most significant end.
inline int shift_of(octabyte address) { return 8 * (3 - int(address & 3)); }

// Fills the console's line buffer with one host line: characters up to
// and including the first newline, at most 255 of them. Returns false when
// the host's standard input has nothing more to give.
bool read_console_line(simulator_io& s) {
  io_state& io = s.io;
  std::FILE* console = s.streams.in;
  std::fflush(s.streams.out);  // the program's output and traces come first
  if (s.services->interactive_mode(s)) {
    std::fputs(stdin_prompt, s.streams.out);
    std::fflush(s.streams.out);
  }
  int n = 0;
  s.signals.waiting_for_console.store(1);
  if (termination_signal()) end_by_signal(s.streams);
  while (n < stdin_buffer_size - 1) {
    int c = std::getc(console);
    if (c == EOF) {
      // Forget the end so that the next read asks the host again: a
      // terminal may go on after its end-of-file key.
      forget_end_of_input(console);
      break;
    }
    io.stdin_buffer[n++] = char(c);
    if (c == '\n') break;
  }
  s.signals.waiting_for_console.store(0);
  io.stdin_pos = 0;
  io.stdin_end = n;
  return n > 0;
}

}  // namespace

int get_sim_string(simulator_core& s, char* buffer, int size, octabyte address, int kind) {
  int i = 0;
  while (i < size) {
    const tetra* t = tetra_to_read(s, address);
    if ((address & 3) == 0 && i <= size - 4) {
      tetra v = *t;
      char b0 = char(v >> 24), b1 = char(v >> 16), b2 = char(v >> 8), b3 = char(v);
      buffer[i] = b0;
      if (b0 == 0 && kind == 0) return i;
      buffer[i + 1] = b1;
      if (b0 == 0 && b1 == 0 && kind > 0) return i;
      if (b1 == 0 && kind == 0) return i + 1;
      buffer[i + 2] = b2;
      if (b2 == 0 && kind == 0) return i + 2;
      buffer[i + 3] = b3;
      if (b2 == 0 && b3 == 0 && kind > 0) return i + 2;
      if (b3 == 0 && kind == 0) return i + 3;
      i += 4;
      address += 4;
    } else {
      char c = char(*t >> shift_of(address));
      buffer[i] = c;
      if (c == 0) {
        if (kind == 0) return i;
        // A zero wyde counts only on an even address: the pair is the
        // previous byte (even address) and this one (odd).
        if (kind > 0 && (address & 1) && i > 0 && buffer[i - 1] == 0) return i - 1;
      }
      i += 1;
      address += 1;
    }
  }
  return size;
}

void put_sim_bytes(simulator_core& s, const char* buffer, octabyte n, octabyte address) {
  octabyte i = 0;
  while (i < n) {
    tetra* t = tetra_to_write(s, address);
    if ((address & 3) == 0 && n - i >= 4) {
      const byte* p = reinterpret_cast<const byte*>(buffer + i);
      *t = (tetra(p[0]) << 24) | (tetra(p[1]) << 16) | (tetra(p[2]) << 8) | p[3];
      i += 4;
      address += 4;
    } else {
      int s = shift_of(address);
      *t = (*t & ~(tetra(0xFF) << s)) | (tetra(byte(buffer[i])) << s);
      i += 1;
      address += 1;
    }
  }
}

// End of file on the host's standard input: the buffer is left empty and
// stdin_end_of_file is returned, so no earlier line is ever delivered
// again, and a last line without a newline gives just its characters.
// Each later call tries one more host line read: a pipe that has ended
// answers at once, a terminal waits for more typing. The reading
// primitives stop at stdin_end_of_file as they stop at the end of a file,
// so none of them loops.
int stdin_char(simulator_io& s) {
  io_state& io = s.io;
  if (io.stdin_pos == io.stdin_end && !read_console_line(s)) return stdin_end_of_file;
  return byte(io.stdin_buffer[io.stdin_pos++]);
}
