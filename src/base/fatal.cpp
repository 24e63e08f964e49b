#include "base/fatal.h"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/process.h"

namespace {
const char panic_format[] = "Panic: %s!\n";
const char bad_object_text[] = "Bad object file! (Try running ZOVided.)\n";
const char source_hint_format[] =
    "%s looks like assembly source; assemble it first, then run the object file:\n"
    "  qxoas -o %s %s\n"
    "  rarizav %s\n";
const char object_suffix[] = ".qxo";
const char cannot_open_format[] = "Can't open the object file %s or %s!\n";
const char no_room_text[] = "No room to store the file name!\n";
const char output_lost[] = "Can't write the standard output";
}  // namespace

// Every stream is flushed, then the process ends at once: static
// destructors are not run, since the window's thread may still be using
// what they would destroy.
void end_process(const simulator_streams& streams, int code) {
  if (end_process_hook) end_process_hook(code);
  bool lost = std::fflush(streams.out) != 0 || std::ferror(streams.out);
  std::fflush(streams.err);
  std::fflush(nullptr);
  if (lost && (code == exit_normal || code == exit_after_dump)) {
    std::fprintf(streams.err, panic_format, output_lost);
    std::fflush(streams.err);
    code = exit_panic;
  }
  run_before_process_end(code);
  end_process_at_once(code);
}

void end_by_signal(const simulator_streams& streams) {
  const int code = 128 + termination_signal();
  if (end_process_hook) end_process_hook(code);
  std::fflush(streams.out);
  std::fflush(streams.err);
  std::fflush(nullptr);
  run_before_process_end(code);
  end_process_at_once(code);
}

void begin_host_wait(signal_flags& flags, const simulator_streams& streams) {
  std::fflush(streams.out);
  flags.waiting_for_console.store(1);
  if (termination_signal()) end_by_signal(streams);
}

void end_host_wait(signal_flags& flags) { flags.waiting_for_console.store(0); }

void end_process_from_another_thread(int code) {
  flush_stream_if_free(stdout);
  flush_stream_if_free(stderr);
  if (void (*flush)() = flush_program_output.load()) flush();
  run_before_process_end(code);
  end_process_at_once(code);
}

void panic(const simulator_streams& streams, const char* what) {
  std::fflush(streams.out);
  std::fprintf(streams.err, panic_format, what);
  end_process(streams, exit_panic);
}

void panic(const char* what) { panic(simulator_streams{}, what); }

void bad_object_file(const simulator_streams& streams) {
  std::fflush(streams.out);
  std::fputs(bad_object_text, streams.err);
  end_process(streams, exit_bad_object);
}

namespace {

// A name as a word of a command line: as it is when the shell takes it
// so, else in single quotes (POSIX shells; Windows splits at blanks only).
std::string command_word(const std::string& name) {
#ifdef _WIN32
  return name;
#else
  bool plain = !name.empty();
  for (unsigned char c : name) plain = plain && (std::isalnum(c) || std::strchr("_./+-:@%=,", c) != nullptr);
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

// The source's name with its extension, if its own name has one,
// replaced by the object file's.
std::string object_name_of(const std::string& source) {
  std::size_t base = source.find_last_of("/\\");
  base = base == std::string::npos ? 0 : base + 1;
  std::size_t dot = source.rfind('.');
  std::string object = dot != std::string::npos && dot > base ? source.substr(0, dot) : source;
  return object + object_suffix;
}

}  // namespace

void source_as_object_file(const simulator_streams& streams, const char* name) {
  std::fflush(streams.out);
  std::fputs(bad_object_text, streams.err);
  const std::string source = command_word(name);
  const std::string object = command_word(object_name_of(name));
  std::fprintf(streams.err, source_hint_format, name, object.c_str(), source.c_str(), object.c_str());
  end_process(streams, exit_bad_object);
}

void report_cannot_open_object_file(std::FILE* to, const char* name, const char* suffixed) {
  std::fprintf(to, cannot_open_format, name, suffixed);
}

void cannot_open_object_file(const simulator_streams& streams, const char* name, const char* suffixed) {
  std::fflush(streams.out);
  report_cannot_open_object_file(streams.err, name, suffixed);
  end_process(streams, exit_cannot_open);
}

void no_room_for_file_name(const simulator_streams& streams) {
  std::fflush(streams.out);
  std::fputs(no_room_text, streams.err);
  end_process(streams, exit_no_name_room);
}
