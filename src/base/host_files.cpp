/*
 * Opens host files through the platform layer; open_for_reading closes a stream that proves to be
 * a folder and returns null instead.
 */
#include "base/host_files.h"

#include "platform/platform.h"

std::FILE* open_for_reading(const char* name, const char* mode) {
  std::FILE* f = std::fopen(name, mode);
  if (f && status_of_stream(f).is_directory) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

std::FILE* open_regular_file(const char* name, const char* mode) {
  return open_regular_file_only(name, mode);
}

void reserve_standard_descriptors() { open_missing_standard_streams(); }
