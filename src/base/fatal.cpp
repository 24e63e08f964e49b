#include "base/fatal.h"

#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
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

namespace {

// The way out of every end: back to the guarded call in progress, or,
// outside one, out of the process.
[[noreturn]] void leave(const simulator_streams& streams, int code) {
  run_end* end = streams.end;
  if (end != nullptr && end->catcher != nullptr) {
    end->over = true;
    end->code = code;
    std::longjmp(*end->catcher, 1);
  }
  end_process(code);
}

}  // namespace

bool guarded_call(const simulator_streams& streams, void (*body)(void*), void* context) {
  run_end& end = *streams.end;
  std::jmp_buf here;
  std::jmp_buf* const outer = end.catcher;
  end.catcher = &here;
  if (setjmp(here) != 0) {
    end.catcher = outer;
    return false;
  }
  body(context);
  end.catcher = outer;
  return true;
}

void print_end_text(const simulator_streams& streams, const char* text) {
  std::fputs(text, streams.err);
  if (streams.end != nullptr) streams.end->message += text;
}

void print_end_format(const simulator_streams& streams, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? std::size_t(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  print_end_text(streams, text.c_str());
}

// The simulator's streams are flushed here; the process's other streams
// (the program's files among them) only when the process ends.
void end_run(const simulator_streams& streams, int code) {
  bool lost = std::fflush(streams.out) != 0 || std::ferror(streams.out);
  if (streams.program_out != nullptr)
    lost = std::fflush(streams.program_out) != 0 || std::ferror(streams.program_out) || lost;
  std::fflush(streams.err);
  if (lost && (code == exit_normal || code == exit_after_dump)) {
    print_end_format(streams, panic_format, output_lost);
    std::fflush(streams.err);
    code = exit_panic;
  }
  leave(streams, code);
}

// Every stream is flushed, then the process ends at once: static
// destructors are not run, since the window's thread may still be using
// what they would destroy.
void end_process(int code) {
  std::fflush(nullptr);
  run_before_process_end(code);
  end_process_at_once(code);
}

void end_by_signal(const simulator_streams& streams) {
  const int code = 128 + termination_signal();
  std::fflush(streams.out);
  if (streams.program_out != nullptr) std::fflush(streams.program_out);
  std::fflush(streams.err);
  leave(streams, code);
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
  print_end_format(streams, panic_format, what);
  end_run(streams, exit_panic);
}

void panic(const char* what) { panic(simulator_streams{}, what); }

void bad_object_file(const simulator_streams& streams) {
  std::fflush(streams.out);
  print_end_text(streams, bad_object_text);
  end_run(streams, exit_bad_object);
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

// The strings are gone before the end leaves this frame.
void print_source_hint(const simulator_streams& streams, const char* name) {
  const std::string source = command_word(name);
  const std::string object = command_word(object_name_of(name));
  print_end_format(streams, source_hint_format, name, object.c_str(), source.c_str(), object.c_str());
}

}  // namespace

void source_as_object_file(const simulator_streams& streams, const char* name) {
  std::fflush(streams.out);
  print_end_text(streams, bad_object_text);
  print_source_hint(streams, name);
  end_run(streams, exit_bad_object);
}

void report_cannot_open_object_file(std::FILE* to, const char* name, const char* suffixed) {
  std::fprintf(to, cannot_open_format, name, suffixed);
}

namespace {

void print_cannot_open(const simulator_streams& streams, const char* name) {
  const std::string suffixed = std::string(name) + object_suffix;
  print_end_format(streams, cannot_open_format, name, suffixed.c_str());
}

}  // namespace

void cannot_open_object_file(const simulator_streams& streams, const char* name) {
  std::fflush(streams.out);
  print_cannot_open(streams, name);
  end_run(streams, exit_cannot_open);
}

void no_room_for_file_name(const simulator_streams& streams) {
  std::fflush(streams.out);
  print_end_text(streams, no_room_text);
  end_run(streams, exit_no_name_room);
}
