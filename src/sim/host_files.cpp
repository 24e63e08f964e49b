#include "sim/host_files.h"

#include <sys/stat.h>

std::FILE* open_for_reading(const char* name, const char* mode) {
  std::FILE* f = std::fopen(name, mode);
  struct stat status;
  if (f && fstat(fileno(f), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}
