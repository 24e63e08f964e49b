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
