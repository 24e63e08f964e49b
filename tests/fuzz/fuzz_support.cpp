/*
 * Runs a simulator inside the fuzzing process, turning a run that ends early into an exit code and
 * keeping its files in memory. A target that needs streams calls enter_sandbox, then
 * catching_fatal_ends, then leave_sandbox; load_object_bytes needs no sandbox and makes its own
 * simulator. The flag sandboxed, set and cleared by the sandbox calls, tells the fopen wrapper
 * whether to reach the host.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <memory>

#include "fresh_simulator.h"
#include "memory/loader.h"
#include "base/fatal.h"
#include "sim/simulator.h"

extern "C" std::FILE* __real_fopen(const char* name, const char* mode);

namespace fuzz {

namespace {

struct load_context {
  simulator* s;
  std::FILE* file;
};

void load_body(void* context) {
  load_context* c = static_cast<load_context*>(context);
  load_object_file(c->s->memory, c->s->loader, c->file);
}

constexpr std::size_t scratch_room = 4096;

// The harness's own report stream.
std::FILE* const report = stderr;

bool sandboxed = false;

}  // namespace

int catching_fatal_ends(simulator& s, void (*body)(void*), void* context) {
  return guarded_call(s.streams, body, context) ? 0 : s.end.code;
}

load_outcome load_object_bytes(const std::uint8_t* data, std::size_t size) {
  auto s = std::make_unique<simulator>();
  machine_setup::add_memory_root(s->memory);
  static const std::uint8_t nothing = 0;
  // Empty input may come with a null pointer, so a static byte stands in while the size stays 0.
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(size ? data : &nothing), size, "rb");
  if (f == nullptr) broken("fmemopen failed");
  load_context context{s.get(), f};
  int code = catching_fatal_ends(*s, load_body, &context);
  std::fclose(f);
  // The stream is already closed, so the loader must not keep it when the simulator is destroyed
  // at return.
  s->loader.object_file = nullptr;
  return load_outcome{code == 0, code};
}

std::FILE* scratch_stream() {
  std::FILE* f = fmemopen(nullptr, scratch_room, "w+b");
  if (f == nullptr) broken("fmemopen failed");
  // Without buffering, a write past the room fails at that write, not at a later flush.
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

void enter_sandbox(simulator& s, const std::uint8_t* console_input, std::size_t size) {
  s.streams.out = scratch_stream();
  s.streams.err = scratch_stream();
  s.streams.in = scratch_stream();
  if (size > 0) {
    std::fwrite(console_input, 1, size < scratch_room ? size : scratch_room, s.streams.in);
    std::rewind(s.streams.in);
  }
  sim_file_init(s);
  sandboxed = true;
}

void leave_sandbox(simulator* s) {
  // Copied first because delete frees the struct; the streams stay open until the simulator is
  // gone.
  const simulator_streams streams = s->streams;
  delete s;
  sandboxed = false;
  std::fclose(streams.out);
  std::fclose(streams.err);
  std::fclose(streams.in);
}

void broken(const char* what) {
  std::fprintf(report, "fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz

extern "C" std::FILE* __wrap_fopen(const char* name, const char* mode) {
  if (!fuzz::sandboxed) return __real_fopen(name, mode);
  // For example, "a" (97) fails to open and "b" (98) gets a scratch stream.
  if (name[0] & 1) return nullptr;
  return fuzz::scratch_stream();
}
