// The object-file loader: checks the preamble, places data tetras with
// their source lines into simulated memory, applies fix-ups, collects the
// source-file names and hands over the postamble's global registers.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include "arith/octabyte.h"
#include "memory/memory.h"
#include "memory/segments.h"

// An entry of the source-file table. The loader sets `name`; the listing
// code fills line_count and line_map when it first lists a line.
struct source_file {
  char* name = nullptr;       // NUL-terminated, absent until a file item names it
  int line_count = 0;         // one more than the number of mapped lines; 0 until mapped
  long* line_map = nullptr;   // line_map[k]: file position where line k starts
};
constexpr int source_file_count = 256;

inline void* zeroed_room(std::size_t count, std::size_t size) { return std::calloc(count, size); }

struct loader_state {
  octabyte load_location = 0;   // where the next data tetra goes
  bool postamble_seen = false;
  tetra object_file_time = 0;   // from the preamble; #FFFFFFFF without one
  int G = 0;                    // the postamble's Z: the first global register
  octabyte entry_address = 0;   // the last postamble octabyte (the value of $255)
  // The source file and line that the next data tetra gets: the file of
  // the last file item (-1 before any), the line counting on from the
  // last line item (0: none).
  int current_file = -1;
  int current_line = 0;
  // The object file while it is being loaded (null once the load is
  // done); a load cut short by the end of the run leaves it here, and the
  // destructor closes it.
  std::FILE* object_file = nullptr;
  // The object file's name as given (it was opened under it, or with the
  // suffix added), and the judge, registered from above, of whether a
  // file without a preamble, of which it is given the first bytes, is a
  // program's source: then the loader ends with the hint of
  // source_as_object_file. Null for either: no hint.
  const char* object_file_name = nullptr;
  bool (*is_source)(const unsigned char* bytes, std::size_t size, const char* name) = nullptr;
  source_file source_files[source_file_count];
  // Reserves the zero-filled room of a file name (calloc's contract); a
  // test may put a failing one here to reach "No room to store the file
  // name!".
  void* (*allocate_name)(std::size_t count, std::size_t size) = zeroed_room;

  loader_state() = default;
  loader_state(const loader_state&) = delete;
  loader_state& operator=(const loader_state&) = delete;
  // Frees the file names and the line maps, and closes an object file
  // whose load was cut short.
  ~loader_state();
};

// Loads the open object file (binary, at its start) into memory `m` up to
// the end of the postamble's values, using loader.current_file and
// loader.current_line for source lines. The 2*(256-G) postamble tetras are stored as they are read
// with plain stores from postamble_values_address on; G and the entry
// address are left in loader.G and loader.entry_address. Every defect ends
// the run (bad_object_file, no_room_for_file_name, on m's streams; a
// file that is a program's source instead ends with the hint of
// source_as_object_file); nothing after the postamble's values is read.
void load_object_file(memory_state& m, loader_state& loader, std::FILE* file);
