// Opening host files that the simulator reads.
#pragma once
#include <cstdio>

// fopen for reading, except that a folder (which opens on this host but
// holds nothing to read) counts as a file that cannot be opened.
std::FILE* open_for_reading(const char* name, const char* mode);
