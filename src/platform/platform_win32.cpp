// The platform layer on Windows.
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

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

int open_read_descriptor(const char* name, bool) {
  return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int create_temporary_file(char* name_template) {
  return mkstemp(name_template);  // opened in binary; Windows files have no mode bits to set
}

// Unlike POSIX rename, the run time's rename does not replace a file.
bool rename_replacing(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {
// The volume and the file's index on it, which the run time's stat does
// not report (its inode number is always 0).
bool file_identity(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return ok;
}
}  // namespace

bool same_existing_file(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return file_identity(a, first) && file_identity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

namespace {
bool is_separator(char c) { return c == '/' || c == '\\'; }
bool has_drive(const char* path) {
  return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
}
}  // namespace

std::size_t folder_part_length(const char* path) {
  std::size_t length = has_drive(path) ? 2 : 0;
  for (std::size_t k = length; path[k] != '\0'; k++)
    if (is_separator(path[k])) length = k + 1;
  return length;
}

bool path_is_absolute(const char* path) { return is_separator(path[0]) || has_drive(path); }

void forget_end_of_input(std::FILE* f) {
  std::clearerr(f);
  if (!stream_is_terminal(f)) return;
  // The run time keeps the end of a console's input on the descriptor for
  // good; a fresh descriptor on the same console knows nothing of it.
  const int fd = _fileno(f);
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  HANDLE process = GetCurrentProcess(), copy;
  if (!DuplicateHandle(process, console, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return;
  const int fresh = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_TEXT | _O_RDONLY);
  if (fresh == -1) {
    CloseHandle(copy);
    return;
  }
  const bool standard = GetStdHandle(STD_INPUT_HANDLE) == console;
  _dup2(fresh, fd);  // closes `console`
  _close(fresh);
  HANDLE renewed = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (standard) SetStdHandle(STD_INPUT_HANDLE, renewed);
  // The console hands its lines over whole, so the rest of the line with
  // the Ctrl-Z, up to its end, is there to be read: it goes, as nothing
  // follows the end-of-file key of a POSIX terminal.
  DWORD mode;
  if (GetConsoleMode(renewed, &mode) && (mode & ENABLE_LINE_INPUT)) {
    int c;
    do c = std::getc(f);
    while (c != EOF && c != '\n');
    std::clearerr(f);
  }
}

namespace {
// Writes `path` through `write` on a stream opened with `mode`; 0 or the
// error number.
int write_stream(const char* path, const char* mode, bool (*write)(std::FILE*, void*), void* context) {
  std::FILE* f = std::fopen(path, mode);
  if (f == nullptr) return errno != 0 ? errno : EIO;
  errno = 0;
  const bool ok = write(f, context) && std::fflush(f) == 0 && !std::ferror(f);
  int error = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

// Whether `path` names something that is not a file on a disk (a device
// such as NUL, a pipe); a name that does not exist is none.
bool names_a_device(const char* path) {
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(h) != FILE_TYPE_DISK;
  CloseHandle(h);
  return device;
}
}  // namespace

int write_whole_file(const char* path, bool (*write)(std::FILE*, void*), void* context) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
  // A device is written in place and never replaced.
  if (names_a_device(path)) return write_stream(path, "wb", write, context);
  std::string temporary = std::string(path) + ".XXXXXX";
  int fd = create_temporary_file(temporary.data());
  if (fd < 0) return errno != 0 ? errno : EIO;
  _close(fd);
  int error = write_stream(temporary.c_str(), "wb", write, context);
  if (error == 0 && !rename_replacing(temporary.c_str(), path)) error = EACCES;
  if (error != 0) std::remove(temporary.c_str());
  return error;
}

// The Windows shell binds the three standard streams to its console.
void open_missing_standard_streams() {}

// The run time has no in-memory streams: the bytes go through a temporary
// file, deleted when the stream is closed.
std::FILE* open_bytes_for_reading(const void* bytes, std::size_t size) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return nullptr;
  if (std::fwrite(bytes, 1, size, f) != size || std::fflush(f) != 0) {
    std::fclose(f);
    return nullptr;
  }
  std::rewind(f);
  return f;
}

// Nor streams over functions.
std::FILE* open_function_output(write_function, void*) { return nullptr; }
std::FILE* open_function_input(read_function, void*) { return nullptr; }

// The console's close and log-off events end a Windows console program on
// their own; there are no termination signals to catch.
void install_termination_handler(void (*)(int)) {}

#endif
