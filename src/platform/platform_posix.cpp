// The platform layer on POSIX hosts. In the browser (and under node) the
// same code serves, except for what platform_web.cpp does instead: the
// terminal check, physical memory, signals, a new file's permissions and
// the end of the process.
#ifndef _WIN32

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_host.h"

#ifndef __EMSCRIPTEN__
bool stream_is_terminal(std::FILE* f) { return f != nullptr && isatty(fileno(f)); }

std::size_t physical_memory_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for what it cannot tell, which would turn into a huge size if converted.
  if (pages <= 0 || page_size <= 0) return 0;
  return std::size_t(pages) * std::size_t(page_size);
}

void install_interrupt_handler(void (*handler)(int)) { signal(SIGINT, handler); }
#endif

stream_status status_of_stream(std::FILE* f) {
  stream_status s;
  struct stat st;
  if (f == nullptr || fstat(fileno(f), &st) != 0) return s;
  s.known = true;
  s.is_directory = S_ISDIR(st.st_mode);
  s.is_regular = S_ISREG(st.st_mode);
  s.modification_time = std::int64_t(st.st_mtime);
  return s;
}

void flush_stream_if_free(std::FILE* f) {
  if (f == nullptr || ftrylockfile(f) != 0) return;
  fflush_unlocked(f);
  funlockfile(f);
}

#ifndef __EMSCRIPTEN__
void end_process_at_once(int code) { _exit(code); }
#endif


std::FILE* open_regular_file_only(const char* name, const char* mode) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The type is then checked on
  // the descriptor, so it is that of the file really opened.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  // Once fdopen succeeds the stream owns the descriptor; until then it has to be closed here.
  if (f == nullptr) close(fd);
  return f;
}

void open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open gives the lowest free descriptor, and the loop goes upwards, so it is normally fd
    // itself and needs no copy.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

namespace {

constexpr int max_link_hops = 40;

// What `path` names once every symbolic link on its last part is
// followed: the final path, with `status` its file's and `exists` false
// when nothing is there yet. Returns 0 or the error number.
int follow_links(std::string& path, struct stat& status, bool& exists) {
  for (int hops = 0;; hops++) {
    if (lstat(path.c_str(), &status) != 0) {
      exists = false;
      return errno == ENOENT ? 0 : errno;
    }
    exists = true;
    if (!S_ISLNK(status.st_mode)) return 0;
    if (hops == max_link_hops) return ELOOP;
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0) return errno;
    if (std::size_t(n) == sizeof target) return ENAMETOOLONG;
    std::string next(target, std::size_t(n));
    if (next.empty()) return ENOENT;
    // A relative link is read from the folder that holds it.
    std::size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
}

// Writes through `fd` (closed here), and gives 0 or the error number.
int write_through(int fd, bool (*write)(std::FILE*, void*), void* context) {
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    int error = errno;
    close(fd);
    return error;
  }
  errno = 0;
  const bool ok = write(f, context) && std::fflush(f) == 0 && !std::ferror(f);
  int error = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

}  // namespace

int write_whole_file(const char* path, bool (*write)(std::FILE*, void*), void* context) {
  std::string target = path;
  struct stat status;
  bool exists = false;
  if (int error = follow_links(target, status, exists)) return error;
  if (exists && S_ISDIR(status.st_mode)) return EISDIR;
  // A file that may not be written is not replaced either.
  if (exists && access(target.c_str(), W_OK) != 0) return errno;
  if (exists && !S_ISREG(status.st_mode)) {
    // A device or a FIFO: in place, neither truncated nor waited for.
    int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return write_through(fd, write, context);
  }
  std::string temporary = target + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    if (!exists) return errno;
    // No room beside it (a folder that is not writable, a name too long
    // for the suffix): in place, as a plain open for writing does.
    fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return errno;
    return write_through(fd, write, context);
  }
  // The new file takes the old one's permissions, or else those a new
  // file gets.
  fchmod(fd, exists ? status.st_mode & 0777 : new_file_permissions());
  int error = write_through(fd, write, context);
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  return error;
}

int open_read_descriptor(const char* name, bool without_waiting) {
  return open(name, O_RDONLY | O_CLOEXEC | (without_waiting ? O_NONBLOCK : 0));
}

int create_temporary_file(char* name_template) {
  int fd = mkstemp(name_template);
  if (fd < 0) return -1;
  fchmod(fd, new_file_permissions());
  return fd;
}

bool rename_replacing(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool same_existing_file(const char* a, const char* b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::size_t folder_part_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : std::size_t(slash - path) + 1;
}

bool path_is_absolute(const char* path) { return path[0] == '/'; }

void forget_end_of_input(std::FILE* f) { std::clearerr(f); }

namespace {
// Nothing to read: a stream over no bytes still needs a place.
const unsigned char no_bytes[1] = {0};

// The context of a stream over functions, owned by the stream and freed
// when it is closed.
struct function_stream {
  write_function write = nullptr;
  read_function read = nullptr;
  void* context = nullptr;
};

ssize_t write_to_function(void* cookie, const char* bytes, std::size_t size) {
  const function_stream* f = static_cast<const function_stream*>(cookie);
  f->write(f->context, bytes, size);
  return ssize_t(size);
}

ssize_t read_from_function(void* cookie, char* bytes, std::size_t room) {
  const function_stream* f = static_cast<const function_stream*>(cookie);
  return ssize_t(f->read(f->context, bytes, room));
}

int close_function_stream(void* cookie) {
  delete static_cast<function_stream*>(cookie);
  return 0;
}

std::FILE* open_function_stream(const function_stream& f, const char* mode) {
  cookie_io_functions_t functions = {};
  functions.read = f.read != nullptr ? read_from_function : nullptr;
  functions.write = f.write != nullptr ? write_to_function : nullptr;
  functions.close = close_function_stream;
  function_stream* cookie = new function_stream(f);
  std::FILE* stream = fopencookie(cookie, mode, functions);
  if (stream == nullptr) delete cookie;
  return stream;
}
}  // namespace

std::FILE* open_bytes_for_reading(const void* bytes, std::size_t size) {
  return fmemopen(const_cast<void*>(size > 0 ? bytes : no_bytes), size, "rb");
}

std::FILE* open_function_output(write_function write, void* context) {
  return open_function_stream({write, nullptr, context}, "wb");
}

std::FILE* open_function_input(read_function read, void* context) {
  return open_function_stream({nullptr, read, context}, "rb");
}

#ifndef __EMSCRIPTEN__
mode_t new_file_permissions() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void install_termination_handler(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Host reads and writes go on after the handler: a write cut short
  // would lose output, which is what the handler is there to prevent.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}
#endif

#endif
