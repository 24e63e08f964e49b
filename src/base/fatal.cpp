#include "base/fatal.h"

#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/platform.h"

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

volatile std::sig_atomic_t termination_signal = 0;
volatile std::sig_atomic_t waiting_for_console = 0;

void (*end_process_hook)(int code) = nullptr;

std::atomic<void (*)(int)> before_process_end{nullptr};
std::atomic<void (*)()> flush_program_output{nullptr};

namespace {
void end_at_once_on_signal(int signal) { end_process_at_once(128 + signal); }

// The hook runs at most once, on whichever thread ends the process first.
// Everything has been flushed by then, so whatever the hook waits for (a
// picture file's reader, a window kept open) ends at once at a
// termination signal or the interrupt key, with 128 plus its number.
void run_before_process_end(int code) {
  if (void (*hook)(int) = before_process_end.exchange(nullptr)) {
    install_termination_handler(end_at_once_on_signal);
    install_interrupt_handler(end_at_once_on_signal);
    hook(code);
  }
}
}  // namespace

// Every stream is flushed, then the process ends at once: static
// destructors are not run, since the window's thread may still be using
// what they would destroy. A run that would end well but whose standard
// output did not all reach the host (a full disk, a closed pipe) ends with
// the panic instead.
void end_process(int code) {
  if (end_process_hook) end_process_hook(code);
  bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  std::fflush(nullptr);
  if (lost && (code == exit_normal || code == exit_after_dump)) {
    std::fprintf(stderr, panic_format, output_lost);
    code = exit_panic;
  }
  run_before_process_end(code);
  end_process_at_once(code);
}

void end_by_signal() {
  const int code = 128 + termination_signal;
  if (end_process_hook) end_process_hook(code);
  std::fflush(nullptr);
  run_before_process_end(code);
  end_process_at_once(code);
}

void begin_host_wait() {
  std::fflush(stdout);
  waiting_for_console = 1;
  if (termination_signal) end_by_signal();
}

void end_host_wait() { waiting_for_console = 0; }

void end_process_from_another_thread(int code) {
  flush_stream_if_free(stdout);
  flush_stream_if_free(stderr);
  if (void (*flush)() = flush_program_output.load()) flush();
  run_before_process_end(code);
  end_process_at_once(code);
}

void panic(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, panic_format, what);
  end_process(exit_panic);
}

void bad_object_file() {
  std::fflush(stdout);
  std::fputs(bad_object_text, stderr);
  end_process(exit_bad_object);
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

void source_as_object_file(const char* name) {
  std::fflush(stdout);
  std::fputs(bad_object_text, stderr);
  const std::string source = command_word(name);
  const std::string object = command_word(object_name_of(name));
  std::fprintf(stderr, source_hint_format, name, object.c_str(), source.c_str(), object.c_str());
  end_process(exit_bad_object);
}

void report_cannot_open_object_file(std::FILE* to, const char* name, const char* suffixed) {
  std::fprintf(to, cannot_open_format, name, suffixed);
}

void cannot_open_object_file(const char* name, const char* suffixed) {
  std::fflush(stdout);
  report_cannot_open_object_file(stderr, name, suffixed);
  end_process(exit_cannot_open);
}

void no_room_for_file_name() {
  std::fflush(stdout);
  std::fputs(no_room_text, stderr);
  end_process(exit_no_name_room);
}
