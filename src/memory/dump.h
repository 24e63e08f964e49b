// The memory dump for other simulators: runs of an address octabyte and
// the non-zero octabytes from there on, in increasing address order, each
// run after the first preceded by a zero octabyte, a zero octabyte at the
// end. Big-endian tetras, written to options.dump_output.
#pragma once
#include "arith/octabyte.h"
#include "memory/memory.h"

struct dump_state {
  // The address the next data octabyte has if the current run goes on;
  // 1 (no octabyte address) also marks that no run has been written yet.
  octabyte dump_expected = 1;
};
extern dump_state dump;

// Writes t's four bytes, most significant first.
void dump_tetra(tetra t);

// Writes the runs of every chunk, in increasing address order.
void dump_memory();

// The whole dump: from dump_expected = 1 over the whole tree, the final
// zero octabyte, then the end of the process with exit_after_dump. When
// the file could not be written completely it ends instead with the panic
// "Can't write the dump file" (-2).
[[noreturn]] void write_memory_dump();
