// The memory dump for other simulators: runs of an address octabyte and
// the non-zero octabytes from there on, in increasing address order, each
// run after the first preceded by a zero octabyte, a zero octabyte at the
// end. Big-endian tetras, written to the dump file that -D opened.
#pragma once
#include <cstdio>

#include "arith/octabyte.h"
#include "memory/memory.h"

struct dump_state {
  // The address the next data octabyte has if the current run goes on;
  // 1 (no octabyte address) also marks that no run has been written yet.
  octabyte dump_expected = 1;
};

// Writes t's four bytes to `out`, most significant first.
void dump_tetra(std::FILE* out, tetra t);

// Writes the runs of every chunk of `m` to `out`, in increasing address
// order.
void dump_memory(const memory_state& m, dump_state& dump, std::FILE* out);

// The whole dump to `output`: from dump_expected = 1 over the whole tree,
// the final zero octabyte; then `output` is closed (and set to null) and
// the run ends with exit_after_dump. When the file could not be
// written completely it ends instead with the panic "Can't write the dump
// file" (-2).
[[noreturn]] void write_memory_dump(const memory_state& m, dump_state& dump, std::FILE*& output);
