// What the fuzz targets share: an in-process harness for the simulator's
// library. The library ends the process on fatal conditions; here every
// such end comes back to the harness with its exit code instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace fuzz {

// The outcome of loading an object file: clean, or the exit code of the
// fatal condition that ended the load.
struct load_outcome {
  bool clean = false;
  int code = 0;
};

// Empties the memory store (keeping a fresh root) and the loader's record.
void reset_simulator();

// Loads `size` bytes as an object file into a fresh memory store, as the
// start-up does.
load_outcome load_object_bytes(const std::uint8_t* data, std::size_t size);

// Runs `body` with fatal ends caught: returns 0 when it returned, else the
// exit code it ended with. `body` must not hold anything that needs a
// destructor across a fatal end (the stack is abandoned).
int catching_fatal_ends(void (*body)(void*), void* context);

// A read-and-write stream on a small private buffer, for the harness's
// standard streams and for every file a simulated program opens: writes
// beyond its room fail, reads see what was written.
std::FILE* scratch_stream();

// Stops the process with a message naming the broken promise (the fuzzer
// reports the abort as a crash with its input).
[[noreturn]] void broken(const char* what);

}  // namespace fuzz

namespace fuzz {

// The sandbox of the targets that run simulated programs or debugger
// commands. Their binaries are linked with fopen wrapped: while the
// sandbox is up, every host file opened through fopen (by Fopen, a dump,
// the -f option) is a scratch stream instead, and one whose name starts
// with an odd byte cannot be opened, so both paths are taken; nothing on
// the host is ever written. (Source and command files are opened for
// reading only, as regular files, and stay real.) The standard streams
// are scratch streams too, so output is small and its failures are
// exercised.
// Returns the console stream, which holds `console_input`.
std::FILE* enter_sandbox(const std::uint8_t* console_input, std::size_t size);
// Closes every stream that the run left open and restores the standard
// streams.
void leave_sandbox();

}  // namespace fuzz
