// The platform layer on POSIX hosts.
#ifndef _WIN32

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

bool stream_is_terminal(std::FILE* f) { return f != nullptr && isatty(fileno(f)); }

std::size_t physical_memory_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return std::size_t(pages) * std::size_t(page_size);
}

void install_interrupt_handler(void (*handler)(int)) { signal(SIGINT, handler); }

stream_status status_of_stream(std::FILE* f) {
  stream_status s;
  struct stat st;
  if (f == nullptr || fstat(fileno(f), &st) != 0) return s;
  s.known = true;
  s.is_directory = S_ISDIR(st.st_mode);
  s.modification_time = std::int64_t(st.st_mtime);
  return s;
}

void flush_stream_if_free(std::FILE* f) {
  if (f == nullptr || ftrylockfile(f) != 0) return;
  fflush_unlocked(f);
  funlockfile(f);
}

void end_process_at_once(int code) { _exit(code); }

#endif
