// Sparse simulated memory: 2048-byte chunks in a treap keyed by address,
// each tetra with a record of its value and its bookkeeping.
#pragma once
#include "arith/octabyte.h"

enum memory_flag : byte {
  exec_break = 0x01,
  write_break = 0x02,
  read_break = 0x04,
  trace_point = 0x08,
};

struct memory_tetra {
  tetra value;
  tetra count;   // times fetched as an instruction
  byte flags;    // memory_flag bits
  byte file;     // source file number, meaningful when line != 0
  wyde line;     // source line, 0 for none
};

constexpr int chunk_tetras = 512;
constexpr int chunk_bytes = 4 * chunk_tetras;

struct memory_chunk {
  octabyte key;  // address of the first byte; low 11 bits zero
  tetra stamp;   // treap priority: smaller stamps lie nearer the root
  memory_chunk* left;
  memory_chunk* right;
  memory_tetra tetras[chunk_tetras];
};

struct memory_state {
  memory_chunk* memory_root = nullptr;
  memory_chunk* last_chunk = nullptr;
  tetra next_stamp = 314159265;
};
extern memory_state memory;

memory_chunk* allocate_chunk();
memory_tetra* find_tetra(octabyte address);
