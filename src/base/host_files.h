// Opening host files that the simulator reads.
#pragma once
#include <cstdio>

// fopen for reading, except that a folder (which opens on this host but
// holds nothing to read) counts as a file that cannot be opened.
std::FILE* open_for_reading(const char* name, const char* mode);

// fopen for reading a regular file only: anything else (a folder, a
// device such as /dev/zero, a FIFO, which would block or never end) counts
// as a file that cannot be opened. Opening does not wait for a FIFO's
// writer.
std::FILE* open_regular_file(const char* name, const char* mode);

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so
// that files opened later never take a standard stream's place (and the
// simulator's own output never lands in a program's file). Called first
// at process entry.
void reserve_standard_descriptors();
