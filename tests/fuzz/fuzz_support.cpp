/*
 * Lets a fuzz target run simulator code over and over in one process. A fatal end reaches
 * come_back through end_process_hook and jumps to the innermost catching_fatal_ends, which hands
 * its code to the caller; load_object_bytes wraps the loader this way. Runs with streams go
 * between enter_sandbox and leave_sandbox, which swap the standard streams and set the flag that
 * the fopen wrapper looks at. All this state is global and holds one saved set of streams, so
 * sandboxes must not nest.
 */
#include "fuzz_support.h"

#include <csetjmp>
#include <cstdlib>

#include "core/cycle.h"
#include "debugger/interact.h"
#include "io/sim_io.h"
#include "machine_reset.h"
#include "memory/loader.h"
#include "base/fatal.h"
#include "sim/options.h"
#include "trace/listing.h"

extern "C" std::FILE* __real_fopen(const char* name, const char* mode);

namespace fuzz {

namespace {

std::jmp_buf* catcher = nullptr;
int caught_code = 0;

// The code travels in caught_code because longjmp cannot deliver 0: setjmp would return 1 instead.
void come_back(int code) {
  if (catcher == nullptr) broken("a fatal end outside the harness");
  caught_code = code;
  std::longjmp(*catcher, 1);
}

struct load_context {
  std::FILE* file;
};

void load_body(void* context) {
  load_object_file(static_cast<load_context*>(context)->file);
}

constexpr std::size_t scratch_room = 4096;

// The harness's own report stream, taken before any target changes stderr.
std::FILE* const report = stderr;

bool sandboxed = false;
std::FILE* saved_stdout = nullptr;
std::FILE* saved_stderr = nullptr;
std::FILE* console_stream = nullptr;

// Streams that leave_sandbox closes by itself at the end; closing them through a handle as well
// would close them twice.
bool ours(std::FILE* f) { return f == stdout || f == stderr || f == console_stream; }
void close_unless_ours(std::FILE*& f) {
  if (f != nullptr && !ours(f)) std::fclose(f);
  f = nullptr;
}

}  // namespace

void reset_simulator() {
  // The line maps are freed while the loader's record still lists them.
  for (source_file& f : loader.source_files) std::free(f.line_map);
  machine_setup::release_loader();
  machine_setup::fresh_memory();
  cycle.current_file = -1;
  cycle.current_line = 0;
}

int catching_fatal_ends(void (*body)(void*), void* context) {
  std::jmp_buf here;
  // The outer landing place is put back on both paths, so calls can nest.
  std::jmp_buf* outer = catcher;
  end_process_hook = come_back;
  catcher = &here;
  int code = 0;
  if (setjmp(here) == 0)
    body(context);
  else
    code = caught_code;
  catcher = outer;
  return code;
}

load_outcome load_object_bytes(const std::uint8_t* data, std::size_t size) {
  reset_simulator();
  // Gives an empty input a real address, since fmemopen takes a null pointer as a request for its
  // own buffer.
  static const std::uint8_t nothing = 0;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(size ? data : &nothing), size, "rb");
  if (f == nullptr) broken("fmemopen failed");
  load_context context{f};
  int code = catching_fatal_ends(load_body, &context);
  std::fclose(f);
  loader.object_file = nullptr;
  return load_outcome{code == 0, code};
}

std::FILE* scratch_stream() {
  std::FILE* f = fmemopen(nullptr, scratch_room, "w+b");
  if (f == nullptr) broken("fmemopen failed");
  // Unbuffered, so a write beyond the room fails at once and not at a later flush.
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

std::FILE* enter_sandbox(const std::uint8_t* console_input, std::size_t size) {
  saved_stdout = stdout;
  saved_stderr = stderr;
  stdout = scratch_stream();
  stderr = scratch_stream();
  console_stream = scratch_stream();
  if (size > 0) {
    std::fwrite(console_input, 1, size < scratch_room ? size : scratch_room, console_stream);
    std::rewind(console_stream);
  }
  io = io_state{};
  io.console = console_stream;
  sim_file_init();
  sandboxed = true;
  return console_stream;
}

void leave_sandbox() {
  sandboxed = false;
  // Skipped in the loop and closed once after it, as a handle may hold the same stream.
  std::FILE* substitute = io.substitute;
  for (sim_file& f : io.sim_files)
    if (f.stream != substitute) close_unless_ours(f.stream);
  close_unless_ours(substitute);
  close_unless_ours(debugger.command_file);
  close_unless_ours(options.dump_output);
  close_unless_ours(listing.source_stream);
  std::fclose(stdout);
  std::fclose(stderr);
  std::fclose(console_stream);
  console_stream = nullptr;
  stdout = saved_stdout;
  stderr = saved_stderr;
  io = io_state{};
}

void broken(const char* what) {
  std::fprintf(report, "fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz

extern "C" std::FILE* __wrap_fopen(const char* name, const char* mode) {
  if (!fuzz::sandboxed) return __real_fopen(name, mode);
  if (name[0] & 1) return nullptr;
  return fuzz::scratch_stream();
}
