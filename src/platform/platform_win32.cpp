// The platform layer on Windows.
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"

namespace {

std::atomic<void (*)(int)> interrupt_handler{nullptr};

// The console calls this on a thread of its own for each control event.
// The interrupt keys go to the simulator's handler and count as handled;
// closing the console and the rest go to the next handler (the default
// ends the process).
BOOL WINAPI on_console_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  void (*handler)(int) = interrupt_handler.load();
  if (handler == nullptr) return FALSE;
  handler(SIGINT);
  return TRUE;
}

}  // namespace

bool stream_is_terminal(std::FILE* f) {
  if (f == nullptr) return false;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

std::size_t physical_memory_bytes() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return std::size_t(status.ullTotalPhys);
}

void install_interrupt_handler(void (*handler)(int)) {
  // The console keeps a list of handlers: this one joins it once.
  if (interrupt_handler.exchange(handler) == nullptr) SetConsoleCtrlHandler(on_console_control, TRUE);
}

stream_status status_of_stream(std::FILE* f) {
  stream_status s;
  struct _stat64 st;
  if (f == nullptr || _fstat64(_fileno(f), &st) != 0) return s;
  s.known = true;
  s.is_directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  s.is_regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  s.modification_time = std::int64_t(st.st_mtime);
  return s;
}

// The run time has no way to try a stream's lock without waiting for it,
// so a stream that might be held is not touched. The console streams are
// unbuffered on this host and need no flush.
void flush_stream_if_free(std::FILE*) {}

void end_process_at_once(int code) { _exit(code); }


std::FILE* open_regular_file_only(const char* name, const char* mode) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_DEVICE))
    return nullptr;
  return std::fopen(name, mode);
}

// Written in place: a failure may leave the file part written, but never
// removes it.
int write_whole_file(const char* path, bool (*write)(std::FILE*, void*), void* context) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return errno != 0 ? errno : EIO;
  errno = 0;
  bool ok = write(f, context);
  int error = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

// The Windows shell binds the three standard streams to its console.
void open_missing_standard_streams() {}

// The console's close and log-off events end a Windows console program on
// their own; there are no termination signals to catch.
void install_termination_handler(void (*)(int)) {}

#endif
