// What the fuzz targets share: an in-process harness for the simulator's
// library. Each run gets a fresh simulator, and every end of its run comes
// back to the harness with its exit code, as it comes back to the
// library's API.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct simulator;

namespace fuzz {

// The outcome of loading an object file: clean, or the exit code of the
// fatal condition that ended the load.
struct load_outcome {
  bool clean = false;
  int code = 0;
};

// Loads `size` bytes as an object file into a fresh simulator's memory
// store, as the start-up does.
load_outcome load_object_bytes(const std::uint8_t* data, std::size_t size);

// Runs `body` on `s` with the ends of its run caught (base/fatal.h's
// guarded call): returns 0 when it returned, else the exit code it ended
// with. `body` must not hold anything that needs a destructor across an
// end (the stack is abandoned).
int catching_fatal_ends(simulator& s, void (*body)(void*), void* context);

// A read-and-write stream on a small private buffer, for the simulator's
// streams and for every file a simulated program opens: writes beyond its
// room fail, reads see what was written.
std::FILE* scratch_stream();

// Stops the process with a message naming the broken promise (the fuzzer
// reports the abort as a crash with its input).
[[noreturn]] void broken(const char* what);

// The sandbox of the targets that run simulated programs or debugger
// commands. Their binaries are linked with fopen wrapped: while the
// sandbox is up, every host file opened through fopen (by Fopen, a dump,
// the -f option) is a scratch stream instead, and one whose name starts
// with an odd byte cannot be opened, so both paths are taken; nothing on
// the host is ever written. (Source and command files are opened for
// reading only, as regular files, and stay real.) The simulator's own
// streams are scratch streams too, so output is small and its failures
// are exercised; its console holds `console_input`.
void enter_sandbox(simulator& s, const std::uint8_t* console_input, std::size_t size);
// Gives the simulator back (it closes every file it opened) and closes
// its streams.
void leave_sandbox(simulator* s);

}  // namespace fuzz
