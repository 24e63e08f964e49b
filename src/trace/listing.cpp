// The source listing: opening source files, mapping their lines, and
// showing the current line with the short gap before it.
#include "trace/listing.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "memory/loader.h"
#include "platform/platform.h"
#include "base/fatal.h"
#include "base/host_files.h"
#include "base/host_memory.h"
#include "trace/simulator_trace.h"

namespace {

// Everything the listing prints.
const char cannot_open_warning[] = "Warning: I can't open file %s; source listing omitted.\n";
const char modified_warning[] = "Warning: File %s was modified; it may not match the program!\n";
const char file_name_line[] = "\"%s\"\n";
const char skip_marker[] = "     ...\n";
const char backward_marker[] = "--------\n";
const char line_number_format[] = "%d:    ";
const char source_line_format[] = "line %.6s %s";
const char no_room_for_line_map[] = "No room for a source-line map";

// Opens the source file of a recorded name (open_source_file) as the one
// source stream, closing the file it held. (A failed reopen of the same
// stream would leave its record behind on this host, so the old stream is
// closed and a new one opened instead.) On failure no stream is left. The
// file is read in binary:
// its line map holds byte positions, which a text stream need not report
// faithfully (one host's run time miscounts a file with LF line ends),
// and a CR before a line's LF is dropped when the line is printed.
bool open_recorded_source(listing_state& listing, const char* name) {
  if (listing.source_stream != nullptr) std::fclose(listing.source_stream);
  listing.source_stream = open_source_file(listing.object_file_name, name);
  return listing.source_stream != nullptr;
}

}  // namespace

std::FILE* open_source_file(const char* object_file_name, const char* name) {
  if (std::FILE* f = open_regular_file(name, "rb")) return f;
  if (path_is_absolute(name) || object_file_name == nullptr) return nullptr;
  const std::size_t folder = folder_part_length(object_file_name);
  if (folder == 0) return nullptr;   // the object file is here: nothing else to try
  std::string beside(object_file_name, folder);
  beside += name;
  return open_regular_file(beside.c_str(), "rb");
}

namespace {

void warn(simulator_trace& s, const char* format, const char* name) {
  std::fflush(s.streams.out);   // keep the warning in its place among the lines
  std::fprintf(s.streams.err, format, name);
}

}  // namespace

void build_line_map(simulator_trace& s, int file) {
  listing_state& listing = s.listing;
  std::FILE* in = listing.source_stream;
  if (in == nullptr || file < 0 || file >= source_file_count) return;
  source_file& f = s.loader.source_files[file];

  stream_status st = status_of_stream(in);
  if (st.known && tetra(st.modification_time) > s.loader.object_file_time)
    warn(s, modified_warning, f.name);

  if (listing.line_starts == nullptr) {
    listing.line_starts = static_cast<long*>(std::calloc(max_mapped_lines + 1, sizeof(long)));
    if (listing.line_starts == nullptr) panic(s.streams, no_room_for_line_map);
  }
  long* const line_starts = listing.line_starts;

  // A line ends at its newline; a last line without one is mapped too.
  // Reading byte by byte also keeps a NUL inside a line from hiding the
  // newline after it.
  int k = 1;
  while (k <= max_mapped_lines) {
    long start = std::ftell(in);
    int c = std::getc(in);
    if (c == EOF) break;
    while (c != '\n' && c != EOF) c = std::getc(in);
    line_starts[k++] = start;
    if (c == EOF) break;
  }

  std::size_t bytes = sizeof(long) * std::size_t(k);
  if (!reserve_host_memory(s.host_memory, s.streams, bytes)) panic(s.streams, no_room_for_line_map);
  long* map = static_cast<long*>(listing.allocate_line_map(bytes));
  if (map == nullptr) panic(s.streams, no_room_for_line_map);
  map[0] = 0;
  std::memcpy(map + 1, line_starts + 1, sizeof(long) * std::size_t(k - 1));
  f.line_map = map;
  f.line_count = k;
}

void print_source_line(simulator_trace& sim, int k) {
  listing_state& listing = sim.listing;
  const listing_state& s = listing;
  if (s.source_stream == nullptr || s.shown_file < 0 || s.shown_file >= source_file_count) return;
  const source_file& f = sim.loader.source_files[s.shown_file];
  if (f.line_map == nullptr || k < 1 || k >= f.line_count) return;
  // The buffer that start-up allocated, whatever -b says now.
  char* buffer = listing.line_buffer;
  std::size_t length = listing.line_buffer_length;
  if (buffer == nullptr || length < 3) return;
  if (std::fseek(s.source_stream, f.line_map[k], SEEK_SET) != 0) return;
  // The host's line read of line_buffer_size bytes: a line shows at most
  // line_buffer_size - 1 characters, 71 at the least size.
  int most = length - 1 > std::size_t(INT_MAX) ? INT_MAX : int(length - 1);
  if (std::fgets(buffer, most, s.source_stream) == nullptr) return;

  // A CR LF line end lists as LF alone, also when the read stopped
  // between the two.
  std::size_t n = std::strlen(buffer);
  if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
    buffer[n - 2] = '\n';
    buffer[--n] = '\0';
  } else if (n >= 1 && buffer[n - 1] == '\r' && std::getc(s.source_stream) == '\n') {
    buffer[--n] = '\0';
  }

  char number[16];
  std::snprintf(number, sizeof number, line_number_format, k);
  std::fprintf(sim.streams.out, source_line_format, number, buffer);
  if (n == 0 || buffer[n - 1] != '\n') std::fputc('\n', sim.streams.out);
  listing.line_printed = true;
}

void show_source_line(simulator_trace& sim, int file, int line) {
  listing_state& s = sim.listing;
  if (s.open_failed && !s.on) return;
  if (file < 0 || file >= source_file_count) return;

  if (file != s.shown_file) {
    const char* name = sim.loader.source_files[file].name;
    if (name == nullptr) return;   // no file item named it
    if (!open_recorded_source(s, name)) {
      warn(sim, cannot_open_warning, name);
      s.on = false;
      s.open_failed = true;
      s.shown_file = -1;   // no stream holds the file shown before
      return;
    }
    s.open_failed = false;
    std::fprintf(sim.streams.out, file_name_line, name);
    s.shown_file = file;
    s.shown_line = 0;
    if (sim.loader.source_files[file].line_map == nullptr) build_line_map(sim, file);
  } else if (s.shown_line == line) {
    return;
  }

  const long long wanted = line;
  const long long shown = s.shown_line;
  const long long gap = s.gap_limit;
  if (wanted > shown + gap + 1 || wanted < shown) {
    if (shown > 0) std::fputs(wanted < shown ? backward_marker : skip_marker, sim.streams.out);
    print_source_line(sim, line);
  } else {
    for (long long k = shown + 1 < 1 ? 1 : shown + 1; k <= wanted; k++) print_source_line(sim, int(k));
  }
  s.shown_line = line;
}
