/*
 * Gets an input by the name given or, when that fails for whatever reason, by that name with a
 * suffix appended. One entry point returns the whole contents in memory, the other a stdio stream.
 * Both test the opened descriptor, not the name, so the file checked is the file read. Failures
 * come back as a reason text in the result.
 */
#include "input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

const char* const not_a_regular_file = "not a regular file";

// Opens `name` as read_one reads it: the descriptor, or -1 with the reason.
int open_one(const std::string& name, bool regular_only, std::string& reason) {
  int fd = open_read_descriptor(name.c_str(), regular_only);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
  } else if (regular_only && !S_ISREG(info.st_mode)) {
    reason = not_a_regular_file;
  } else {
    // The descriptor passes to the caller still open; the refusals above fall through to the
    // close.
    return fd;
  }
  close(fd);
  return -1;
}

input_file read_one(const std::string& name, bool regular_only) {
  input_file f;
  f.name = name;
  // A named pipe must not hold the open when only plain files will do.
  int fd = open_read_descriptor(name.c_str(), regular_only);
  if (fd < 0) {
    f.reason = std::strerror(errno);
    return f;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    f.reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    f.reason = std::strerror(EISDIR);
  } else if (regular_only && !S_ISREG(info.st_mode)) {
    f.reason = not_a_regular_file;
  } else {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        f.reason = std::strerror(errno);
        break;
      }
      f.bytes.append(buffer, std::size_t(n));
    }
    // An empty file leaves no reason and so counts as success with no bytes.
    f.ok = f.reason.empty();
  }
  close(fd);
  // A read that fails midway must not hand over the part already gathered.
  if (!f.ok) f.bytes.clear();
  return f;
}

}  // namespace

input_file read_input_file(const std::string& given, const std::string& suffix, bool regular_only) {
  input_file first = read_one(given, regular_only);
  if (first.ok) return first;
  input_file second = read_one(given + suffix, regular_only);
  if (second.ok) return second;
  struct stat info;
  // With "a" missing and "a.x" a directory, the reason given is that of "a.x"; with neither
  // present, that of "a".
  return stat(second.name.c_str(), &info) == 0 ? second : first;
}

opened_input open_input_file(const std::string& given, const std::string& suffix, bool regular_only) {
  opened_input in;
  std::string first_reason, second_reason;
  int fd = open_one(given, regular_only, first_reason);
  in.name = given;
  if (fd < 0) {
    fd = open_one(given + suffix, regular_only, second_reason);
    if (fd >= 0) {
      in.name = given + suffix;
    } else {
      struct stat info;
      const bool suffixed_exists = stat((given + suffix).c_str(), &info) == 0;
      in.name = suffixed_exists ? given + suffix : given;
      in.reason = suffixed_exists ? second_reason : first_reason;
      return in;
    }
  }
  // On success the stream owns the descriptor, so it is closed here only when fdopen fails, after
  // errno is read.
  in.stream = fdopen(fd, "rb");
  if (in.stream == nullptr) {
    in.reason = std::strerror(errno);
    close(fd);
  }
  return in;
}
