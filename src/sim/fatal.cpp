/*
 * Ends the process with a message: each reporting function writes its text to standard error and
 * leaves through end_process, which flushes both streams and exits with the code it is given.
 */
#include "sim/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {
const char panic_format[] = "Panic: %s!\n";
const char bad_object_text[] = "Bad object file! (Try running ZOVided.)\n";
const char cannot_open_format[] = "Can't open the object file %s or %s!\n";
const char no_room_text[] = "No room to store the file name!\n";
}  // namespace

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void panic(const char* what) {
  // Flushing first keeps earlier output ahead of the message when both streams share one
  // destination.
  std::fflush(stdout);
  std::fprintf(stderr, panic_format, what);
  end_process(exit_panic);
}

void bad_object_file() {
  std::fflush(stdout);
  std::fputs(bad_object_text, stderr);
  end_process(exit_bad_object);
}

void cannot_open_object_file(const char* name, const char* suffixed) {
  std::fflush(stdout);
  std::fprintf(stderr, cannot_open_format, name, suffixed);
  end_process(exit_cannot_open);
}

void no_room_for_file_name() {
  std::fflush(stdout);
  std::fputs(no_room_text, stderr);
  end_process(exit_no_name_room);
}
