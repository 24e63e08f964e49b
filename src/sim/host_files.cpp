/*
 * Opens host files for reading while turning away directories, or anything but regular files, and
 * fills closed standard descriptors.
 */
#include "sim/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* open_for_reading(const char* name, const char* mode) {
  std::FILE* f = std::fopen(name, mode);
  struct stat status;
  if (f && fstat(fileno(f), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

std::FILE* open_regular_file(const char* name, const char* mode) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block before fstat could reject
  // it.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  if (f == nullptr) close(fd);
  return f;
}

void reserve_standard_descriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    // A descriptor left closed here would go to the next file opened, which would then receive
    // console output.
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}
