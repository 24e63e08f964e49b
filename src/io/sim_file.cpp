// The simulated file-handle table and the trap primitives that act on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include "io/sim_io.h"

#include "base/fatal.h"
#include "core/special.h"
#include "platform/platform.h"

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

bool is_console(const simulator_io& s, const sim_file& f) {
  return f.stream != nullptr && f.stream == s.streams.in;
}

// Whether reading `s` may wait for ever: anything but a plain file.
bool reading_may_wait(std::FILE* s) { return !status_of_stream(s).is_regular; }

// A read of a host stream other than the console, bracketed as a wait on
// the host when it may never end; the console waits in stdin_char.
void begin_read(simulator_io& s, const sim_file& f) {
  if (f.may_wait && !is_console(s, f)) begin_host_wait(s.signals, s.streams);
}
void end_read(simulator_io& s, const sim_file& f) {
  if (f.may_wait && !is_console(s, f)) end_host_wait(s.signals);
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

// Whether the stream of a handle was opened by Fopen, so that nobody else
// holds it: none of the simulator's own streams, nor the -f file.
bool opened_by_program(const simulator_io& s, std::FILE* f) {
  return f != nullptr && f != s.streams.in && f != s.streams.out && f != s.streams.err &&
         f != s.streams.program_out && f != s.io.substitute;
}

// The host stream that handle 0, 1 or 2 starts with; a closed standard
// handle keeps it, so that it never holds a stream that was closed.
std::FILE* standard_stream(const simulator_io& s, byte handle) {
  if (handle == 0) return s.io.substitute ? s.io.substitute : s.streams.in;
  return handle == 1 ? program_output(s.streams) : s.streams.err;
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
int read_console_line(simulator_io& s, char* buffer, int k) {
  int n = 0;
  while (n < k) {
    int c = stdin_char(s);
    if (c == stdin_end_of_file) break;
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  return n == 0 && k > 0 ? -1 : n;
}

}  // namespace

simulator_io::~simulator_io() {
  for (int k = 0; k < sim_file_count; k++) {
    std::FILE* f = io.sim_files[k].stream;
    if (k >= 3 ? f != nullptr : opened_by_program(*this, f)) std::fclose(f);
  }
}

void sim_file_init(simulator_io& s) {
  io_state& io = s.io;
  for (sim_file& f : io.sim_files) f = sim_file{};
  io.sim_files[0] = {s.streams.in, mode_read};
  io.sim_files[1] = {program_output(s.streams), mode_write};
  io.sim_files[2] = {s.streams.err, mode_write};
  io.substitute = nullptr;
  io.stdin_pos = io.stdin_end = 0;
}

void sim_file_substitute_stdin(simulator_io& s, std::FILE* stream) {
  io_state& io = s.io;
  sim_file& f = io.sim_files[0];
  if (stream == nullptr || stream == s.streams.in) {
    if (f.stream == io.substitute || stream != nullptr) f.stream = s.streams.in;
    io.substitute = nullptr;
    return;
  }
  if (opened_by_program(s, f.stream)) std::fclose(f.stream);
  f.stream = stream;
  f.may_wait = reading_may_wait(stream);
  io.substitute = stream;
}

octabyte Fopen(simulator_io& s, byte handle, octabyte name_address, octabyte mode) {
  sim_file& f = s.io.sim_files[handle];
  char name[file_name_room];
  if (mode < 5 && get_sim_string(s, name, file_name_room, name_address, zero_byte_terminator) <
                      file_name_room) {
    if ((handle >= 3 || opened_by_program(s, f.stream)) && f.stream != nullptr) {
      std::fclose(f.stream);
      f.stream = handle >= 3 ? nullptr : standard_stream(s, handle);
    }
    const open_mode& m = open_modes[mode];
    // Opening a FIFO waits for its other end.
    begin_host_wait(s.signals, s.streams);
    std::FILE* opened = std::fopen(name, m.host);
    end_host_wait(s.signals);
    if (opened != nullptr) {
      f.stream = opened;
      f.mode = m.bits;
      f.may_wait = reading_may_wait(opened);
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

octabyte Fclose(simulator_io& s, byte handle) {
  sim_file& f = s.io.sim_files[handle];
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

octabyte Fread(simulator_io& s, byte handle, octabyte buffer, octabyte size) {
  sim_file& f = s.io.sim_files[handle];
  char* const transfer_buffer = s.transfer_buffer;
  if (!(f.mode & mode_read)) return failure - size;
  note_read(f);
  if (hi_tetra(size) != 0) return failure - size;
  octabyte n = 0;
  if (is_console(s, f)) {
    bool ended = false;
    while (n < size && !ended) {
      std::size_t k = 0;
      for (; k < transfer_room && n + k < size; k++) {
        int c = stdin_char(s);
        if (c == stdin_end_of_file) {
          ended = true;
          break;
        }
        transfer_buffer[k] = char(c);
      }
      put_sim_bytes(s, transfer_buffer, k, buffer + n);
      n += k;
    }
  } else {
    // A host error fails the call; pieces stored before it stay stored.
    std::clearerr(f.stream);
    while (n < size) {
      std::size_t want = size - n < transfer_room ? std::size_t(size - n) : transfer_room;
      begin_read(s, f);
      std::size_t got = std::fread(transfer_buffer, 1, want, f.stream);
      end_read(s, f);
      if (std::ferror(f.stream)) return failure - size;
      put_sim_bytes(s, transfer_buffer, got, buffer + n);
      n += got;
      if (got < want) break;
    }
  }
  return n - size;
}

octabyte Fgets(simulator_io& s, byte handle, octabyte buffer, octabyte size) {
  sim_file& f = s.io.sim_files[handle];
  if (!(f.mode & mode_read) || size == 0) return failure;
  note_read(f);
  size -= 1;  // room for the terminating zero
  octabyte total = 0;
  bool eof = false;
  char line[line_chunk + 1];
  for (;;) {
    int k = size < line_chunk ? int(size) : line_chunk;
    bool console = is_console(s, f);
    int n;
    if (console) {
      n = read_console_line(s, line, k);
    } else {
      begin_read(s, f);
      n = read_line(f.stream, line, k);
      end_read(s, f);
    }
    // Nothing more to read: earlier pieces of this line were stored and
    // are counted; with none, the call fails.
    if (n < 0) return total > 0 ? total : failure;
    if (console)
      eof = n < k && (n == 0 || line[n - 1] != '\n');
    else
      eof = std::feof(f.stream) || std::ferror(f.stream);
    line[n] = 0;
    put_sim_bytes(s, line, octabyte(n) + 1, buffer);
    total += n;
    size -= n;
    if ((n > 0 && line[n - 1] == '\n') || size == 0 || eof) return total;
    buffer += n;
  }
}

octabyte Fgetws(simulator_io& s, byte handle, octabyte buffer, octabyte size) {
  sim_file& f = s.io.sim_files[handle];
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
      if (is_console(s, f)) {
        int c0 = stdin_char(s);
        int c1 = c0 == stdin_end_of_file ? c0 : stdin_char(s);
        if (c1 == stdin_end_of_file) {
          eof = true;  // a single trailing byte is dropped
          break;
        }
        w[0] = char(c0);
        w[1] = char(c1);
      } else {
        begin_read(s, f);
        const std::size_t got = std::fread(w, 1, 2, f.stream);
        end_read(s, f);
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
    put_sim_bytes(s, line, 2 * octabyte(n) + 2, buffer);
    total += n;
    size -= n;
    if (newline || size == 0 || eof) return total;
    buffer += 2 * octabyte(n);
  }
}

void flush_standard_output_before(const simulator_streams& streams, std::FILE* stream) {
  if (stream != streams.out) std::fflush(streams.out);
}

octabyte Fwrite(simulator_io& s, byte handle, octabyte buffer, octabyte size) {
  sim_file& f = s.io.sim_files[handle];
  if (!(f.mode & mode_write)) return 0 - size;
  note_write(f);
  flush_standard_output_before(s.streams, f.stream);
  char data[write_chunk];
  for (;;) {
    int k = size < write_chunk ? int(size) : write_chunk;
    get_sim_string(s, data, k, buffer, no_terminator);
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
octabyte put_string(simulator_io& s, std::FILE* to, octabyte string, int kind, bool wydes) {
  flush_standard_output_before(s.streams, to);
  char data[write_chunk];
  octabyte total = 0;
  for (;;) {
    int n = get_sim_string(s, data, write_chunk, string, kind);
    if (std::fwrite(data, 1, n, to) < std::size_t(n)) return failure;
    total += wydes ? n / 2 : n;
    if (n < write_chunk) return std::fflush(to) == 0 ? total : failure;
    string += write_chunk;
  }
}

}  // namespace

octabyte Fputs(simulator_io& s, byte handle, octabyte string) {
  sim_file& f = s.io.sim_files[handle];
  if (!(f.mode & mode_write)) return failure;
  note_write(f);
  return put_string(s, f.stream, string, zero_byte_terminator, false);
}

// Unlike Fputs, this leaves the reading bit of an update stream alone.
octabyte Fputws(simulator_io& s, byte handle, octabyte string) {
  sim_file& f = s.io.sim_files[handle];
  if (!(f.mode & mode_write)) return failure;
  return put_string(s, f.stream, string, zero_wyde_terminator, true);
}

octabyte Fseek(simulator_io& s, byte handle, octabyte offset) {
  sim_file& f = s.io.sim_files[handle];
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

octabyte Ftell(simulator_io& s, byte handle) {
  sim_file& f = s.io.sim_files[handle];
  if (!(f.mode & mode_binary)) return failure;
  long p = std::ftell(f.stream);
  return p >= 0 ? octabyte(p) : failure;
}

octabyte perform_trap_primitive(simulator_io& s, int number, byte handle, octabyte first, octabyte second) {
  switch (number) {
    case 1: return Fopen(s, handle, first, second);
    case 2: return Fclose(s, handle);
    case 3: return Fread(s, handle, first, second);
    case 4: return Fgets(s, handle, first, second);
    case 5: return Fgetws(s, handle, first, second);
    case 6: return Fwrite(s, handle, first, second);
    case 7: return Fputs(s, handle, first);
    case 8: return Fputws(s, handle, first);
    case 9: return Fseek(s, handle, first);
    default: return Ftell(s, handle);
  }
}

void print_trip_warning(simulator_io& s, int trip_number, octabyte location) {
  static const char trip_warning_format[] = "Warning: %s at location %08x%08x\n";
  const sim_file& f = s.io.sim_files[2];
  if (!(f.mode & mode_write) || f.stream == nullptr) return;
  if (trip_number < 0 || trip_number > 8) return;
  flush_standard_output_before(s.streams, f.stream);
  std::fprintf(f.stream, trip_warning_format, trip_names[trip_number],
               hi_tetra(location), lo_tetra(location));
}

void flush_program_files(simulator_io& s) {
  for (const sim_file& f : s.io.sim_files)
    if (f.mode & mode_write) flush_stream_if_free(f.stream);
}
