// The simulated file-handle table and the trap primitives that act on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include "io/sim_io.h"

#include "base/fatal.h"
#include "core/special.h"
#include "platform/platform.h"

io_state io;

const char* const handle_names[3] = {"StdIn", "StdOut", "StdErr"};

namespace {

constexpr octabyte failure = neg_one_octa;
constexpr int file_name_room = 260;
constexpr int write_chunk = 256;
constexpr int line_chunk = 255;
constexpr int wide_line_chunk = 127;

struct open_mode {
  const char* host;
  tetra bits;
};
const open_mode open_modes[5] = {
    {"r", mode_read},
    {"w", mode_write},
    {"rb", mode_read | mode_binary},
    {"wb", mode_write | mode_binary},
    {"w+b", mode_read | mode_write | mode_binary | mode_update},
};

bool is_console(const sim_file& f) { return f.stream != nullptr && f.stream == io.console; }

// Whether reading `s` may wait for ever: anything but a plain file.
bool reading_may_wait(std::FILE* s) { return !status_of_stream(s).is_regular; }

// A read of a host stream other than the console, bracketed as a wait on
// the host when it may never end; the console waits in stdin_char.
void begin_read(const sim_file& f) {
  if (f.may_wait && !is_console(f)) begin_host_wait();
}
void end_read(const sim_file& f) {
  if (f.may_wait && !is_console(f)) end_host_wait();
}

// A reading primitive on an update stream must be followed by a
// positioning call before the next write, and a writing one by a
// positioning call before the next read.
void note_read(sim_file& f) {
  if (f.mode & mode_update) f.mode &= ~tetra(mode_write);
}
void note_write(sim_file& f) {
  if (f.mode & mode_update) f.mode &= ~tetra(mode_read);
}

// Whether the stream of handle 0, 1 or 2 was opened by Fopen, so that
// nobody else holds it.
bool opened_by_program(std::FILE* s) {
  return s != nullptr && s != stdin && s != stdout && s != stderr && s != io.console &&
         s != io.substitute;
}

// The host stream that handle 0, 1 or 2 starts with; a closed standard
// handle keeps it, so that it never holds a stream that was closed.
std::FILE* standard_stream(byte handle) {
  if (handle == 0) return io.substitute ? io.substitute : io.console;
  return handle == 1 ? stdout : stderr;
}

// The host's line read: at most k characters, through the first newline.
// Returns the number read, or -1 when not one character could be read
// (end of file or an error) although k allowed some.
int read_line(std::FILE* s, char* buffer, int k) {
  int n = 0;
  while (n < k) {
    int c = std::getc(s);
    if (c == EOF) break;
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  return n == 0 && k > 0 ? -1 : n;
}

// The same from the console, a character at a time.
int read_console_line(char* buffer, int k) {
  int n = 0;
  while (n < k) {
    int c = stdin_char();
    if (c == stdin_end_of_file) break;
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  return n == 0 && k > 0 ? -1 : n;
}

}  // namespace

void sim_file_init() {
  if (io.console == nullptr) io.console = stdin;
  for (sim_file& f : io.sim_files) f = sim_file{};
  io.sim_files[0] = {io.console, mode_read};
  io.sim_files[1] = {stdout, mode_write};
  io.sim_files[2] = {stderr, mode_write};
  io.substitute = nullptr;
  io.stdin_pos = io.stdin_end = 0;
}

void sim_file_substitute_stdin(std::FILE* stream) {
  sim_file& f = io.sim_files[0];
  if (stream == nullptr || stream == io.console) {
    if (f.stream == io.substitute || stream != nullptr) f.stream = io.console;
    io.substitute = nullptr;
    return;
  }
  if (opened_by_program(f.stream)) std::fclose(f.stream);
  f.stream = stream;
  f.may_wait = reading_may_wait(stream);
  io.substitute = stream;
}

octabyte Fopen(byte handle, octabyte name_address, octabyte mode) {
  sim_file& f = io.sim_files[handle];
  char name[file_name_room];
  if (mode < 5 && get_sim_string(name, file_name_room, name_address, zero_byte_terminator) <
                      file_name_room) {
    if ((handle >= 3 || opened_by_program(f.stream)) && f.stream != nullptr) {
      std::fclose(f.stream);
      f.stream = handle >= 3 ? nullptr : standard_stream(handle);
    }
    const open_mode& m = open_modes[mode];
    // Opening a FIFO waits for its other end.
    begin_host_wait();
    std::FILE* s = std::fopen(name, m.host);
    end_host_wait();
    if (s != nullptr) {
      f.stream = s;
      f.mode = m.bits;
      f.may_wait = reading_may_wait(s);
      return 0;
    }
  } else if (handle >= 3 && f.stream != nullptr) {
    // The handle ends up closed, so its old stream must not linger.
    std::fclose(f.stream);
    f.stream = nullptr;
  }
  f.mode = 0;
  return failure;
}

octabyte Fclose(byte handle) {
  sim_file& f = io.sim_files[handle];
  tetra mode = f.mode;
  if (mode == 0) return failure;
  f.mode = 0;
  if (handle < 3) return 0;  // the host's standard streams stay open
  // The host stream is gone after fclose even when it reports a failure,
  // so the handle is closed either way. A write that failed earlier on the
  // stream is a failure of the close too: its bytes never reached the file.
  bool lost = std::ferror(f.stream) && (mode & (mode_write | mode_update));
  int rc = std::fclose(f.stream);
  f.stream = nullptr;
  return rc == 0 && !lost ? 0 : failure;
}

namespace {

// Reads go through this fixed buffer a piece at a time, whatever the size
// asked for, so a huge Fread takes no more host memory than a small one
// (simulated memory, which the bytes fill, has its own cap).
constexpr std::size_t transfer_room = 1 << 16;
char transfer_buffer[transfer_room];

}  // namespace

octabyte Fread(byte handle, octabyte buffer, octabyte size) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_read)) return failure - size;
  note_read(f);
  if (hi_tetra(size) != 0) return failure - size;
  octabyte n = 0;
  if (is_console(f)) {
    bool ended = false;
    while (n < size && !ended) {
      std::size_t k = 0;
      for (; k < transfer_room && n + k < size; k++) {
        int c = stdin_char();
        if (c == stdin_end_of_file) {
          ended = true;
          break;
        }
        transfer_buffer[k] = char(c);
      }
      put_sim_bytes(transfer_buffer, k, buffer + n);
      n += k;
    }
  } else {
    // A host error fails the call; pieces stored before it stay stored.
    std::clearerr(f.stream);
    while (n < size) {
      std::size_t want = size - n < transfer_room ? std::size_t(size - n) : transfer_room;
      begin_read(f);
      std::size_t got = std::fread(transfer_buffer, 1, want, f.stream);
      end_read(f);
      if (std::ferror(f.stream)) return failure - size;
      put_sim_bytes(transfer_buffer, got, buffer + n);
      n += got;
      if (got < want) break;
    }
  }
  return n - size;
}

octabyte Fgets(byte handle, octabyte buffer, octabyte size) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_read) || size == 0) return failure;
  note_read(f);
  size -= 1;  // room for the terminating zero
  octabyte total = 0;
  bool eof = false;
  char line[line_chunk + 1];
  for (;;) {
    int k = size < line_chunk ? int(size) : line_chunk;
    bool console = is_console(f);
    int n;
    if (console) {
      n = read_console_line(line, k);
    } else {
      begin_read(f);
      n = read_line(f.stream, line, k);
      end_read(f);
    }
    // Nothing more to read: earlier pieces of this line were stored and
    // are counted; with none, the call fails.
    if (n < 0) return total > 0 ? total : failure;
    if (console)
      eof = n < k && (n == 0 || line[n - 1] != '\n');
    else
      eof = std::feof(f.stream) || std::ferror(f.stream);
    line[n] = 0;
    put_sim_bytes(line, octabyte(n) + 1, buffer);
    total += n;
    size -= n;
    if ((n > 0 && line[n - 1] == '\n') || size == 0 || eof) return total;
    buffer += n;
  }
}

octabyte Fgetws(byte handle, octabyte buffer, octabyte size) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_read) || size == 0) return failure;
  note_read(f);
  buffer &= ~octabyte(1);
  size -= 1;  // room for the terminating zero wyde
  octabyte total = 0;
  bool eof = false;
  char line[2 * wide_line_chunk + 2];
  for (;;) {
    int k = size < wide_line_chunk ? int(size) : wide_line_chunk;
    int n = 0;
    bool newline = false;
    while (n < k && !newline) {
      char* w = line + 2 * n;
      if (is_console(f)) {
        int c0 = stdin_char();
        int c1 = c0 == stdin_end_of_file ? c0 : stdin_char();
        if (c1 == stdin_end_of_file) {
          eof = true;  // a single trailing byte is dropped
          break;
        }
        w[0] = char(c0);
        w[1] = char(c1);
      } else {
        begin_read(f);
        const std::size_t got = std::fread(w, 1, 2, f.stream);
        end_read(f);
        if (got < 2) {
          eof = std::feof(f.stream);
          if (!eof) return total > 0 ? total : failure;
          break;  // a single trailing byte is dropped
        }
      }
      n++;
      newline = w[0] == 0 && w[1] == '\n';
    }
    line[2 * n] = line[2 * n + 1] = 0;
    put_sim_bytes(line, 2 * octabyte(n) + 2, buffer);
    total += n;
    size -= n;
    if (newline || size == 0 || eof) return total;
    buffer += 2 * octabyte(n);
  }
}

void flush_standard_output_before(std::FILE* stream) {
  if (stream != stdout) std::fflush(stdout);
}

octabyte Fwrite(byte handle, octabyte buffer, octabyte size) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_write)) return 0 - size;
  note_write(f);
  flush_standard_output_before(f.stream);
  char data[write_chunk];
  for (;;) {
    int k = size < write_chunk ? int(size) : write_chunk;
    get_sim_string(data, k, buffer, no_terminator);
    // A chunk that the host did not take, or did not take to the file (the
    // flush failed), is lost with every byte after it: the result is
    // minus their count, never 0.
    if (std::fwrite(data, 1, k, f.stream) < std::size_t(k) || std::fflush(f.stream) != 0)
      return 0 - size;
    size -= k;
    if (size == 0) return 0;
    buffer += k;
  }
}

namespace {

// Fputs and Fputws: copy the string out in pieces of 256 bytes, stopping
// at the terminator of `kind`; returns the number of bytes written, or
// failure when the host refused a piece or the final flush.
octabyte put_string(std::FILE* s, octabyte string, int kind, bool wydes) {
  flush_standard_output_before(s);
  char data[write_chunk];
  octabyte total = 0;
  for (;;) {
    int n = get_sim_string(data, write_chunk, string, kind);
    if (std::fwrite(data, 1, n, s) < std::size_t(n)) return failure;
    total += wydes ? n / 2 : n;
    if (n < write_chunk) return std::fflush(s) == 0 ? total : failure;
    string += write_chunk;
  }
}

}  // namespace

octabyte Fputs(byte handle, octabyte string) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_write)) return failure;
  note_write(f);
  return put_string(f.stream, string, zero_byte_terminator, false);
}

// Unlike Fputs, this leaves the reading bit of an update stream alone.
octabyte Fputws(byte handle, octabyte string) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_write)) return failure;
  return put_string(f.stream, string, zero_wyde_terminator, true);
}

octabyte Fseek(byte handle, octabyte offset) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_binary)) return failure;
  if (f.mode & mode_update) f.mode = mode_read | mode_write | mode_binary | mode_update;
  constexpr std::int64_t limit = std::int64_t(1) << 31;
  std::int64_t o = std::int64_t(offset);
  int rc;
  if (o >= 0) {
    if (o >= limit) return failure;
    rc = std::fseek(f.stream, long(o), SEEK_SET);
  } else {
    if (o < -limit) return failure;
    rc = std::fseek(f.stream, long(o + 1), SEEK_END);
  }
  return rc == 0 ? 0 : failure;
}

octabyte Ftell(byte handle) {
  sim_file& f = io.sim_files[handle];
  if (!(f.mode & mode_binary)) return failure;
  long p = std::ftell(f.stream);
  return p >= 0 ? octabyte(p) : failure;
}

octabyte perform_trap_primitive(int number, byte handle, octabyte first, octabyte second) {
  switch (number) {
    case 1: return Fopen(handle, first, second);
    case 2: return Fclose(handle);
    case 3: return Fread(handle, first, second);
    case 4: return Fgets(handle, first, second);
    case 5: return Fgetws(handle, first, second);
    case 6: return Fwrite(handle, first, second);
    case 7: return Fputs(handle, first);
    case 8: return Fputws(handle, first);
    case 9: return Fseek(handle, first);
    default: return Ftell(handle);
  }
}

void print_trip_warning(int trip_number, octabyte location) {
  static const char trip_warning_format[] = "Warning: %s at location %08x%08x\n";
  const sim_file& f = io.sim_files[2];
  if (!(f.mode & mode_write) || f.stream == nullptr) return;
  if (trip_number < 0 || trip_number > 8) return;
  flush_standard_output_before(f.stream);
  std::fprintf(f.stream, trip_warning_format, trip_names[trip_number],
               hi_tetra(location), lo_tetra(location));
}
