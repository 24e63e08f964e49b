// Sparse simulated memory: 2048-byte chunks in a treap keyed by address,
// each tetra with a record of its value and its bookkeeping.
#pragma once
#include <atomic>
#include <cstddef>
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

constexpr tetra first_stamp = 314159265;     // #12B9B0A1, the root's stamp
constexpr tetra stamp_step = 0x9E3779B9;     // added for each later chunk

// The frame buffer: every address whose high tetra is this one.
constexpr tetra frame_buffer_hi = 0x50000000;

// A flag that one thread sets and another reads; it copies and assigns like
// a bool so that the state record can still be reset as a whole.
struct shared_flag {
  std::atomic<bool> value{false};
  shared_flag() = default;
  shared_flag(const shared_flag& other) : value(bool(other)) {}
  shared_flag& operator=(const shared_flag& other) { return *this = bool(other); }
  shared_flag& operator=(bool b) {
    value.store(b, std::memory_order_relaxed);
    return *this;
  }
  operator bool() const { return value.load(std::memory_order_relaxed); }
};

struct memory_state {
  memory_chunk* memory_root = nullptr;
  memory_chunk* last_chunk = nullptr;
  // The instruction fetch's own cache (kept by the cycle), so that data
  // accesses elsewhere do not evict the chunk the program runs in.
  memory_chunk* fetch_chunk = nullptr;
  tetra next_stamp = first_stamp;
  // Set by the painter while it reads the frame buffer; while set, no
  // lookup requests a repaint.
  shared_flag painting;
  // Asks the window to repaint; null until a window exists.
  void (*repaint_request)() = nullptr;
  // The cap on chunk memory, in bytes, and what the chunks use so far.
  // A limit of 0 means "not yet decided": the first allocation sets it
  // from memory_limit_from_environment().
  std::size_t chunk_memory_limit = 0;
  std::size_t chunk_memory_used = 0;
};
extern memory_state memory;

// The cap on the memory that chunks may take. The environment variable
// RARIZAV_MEMORY_LIMIT, a positive decimal number of MiB, sets it; without
// it (or when it is not such a number) the cap is half of the machine's
// physical memory, or 1 GiB when that cannot be found out. Going over the
// cap is the same panic as a failed allocation: "Can't allocate any more
// memory". (The host overcommits, so without a cap a runaway program would
// be killed by the host instead of stopped by us.)
std::size_t memory_limit_from_environment();

// A new chunk, all zero except its stamp, which takes next_stamp; then
// next_stamp advances by stamp_step (mod 2^32).
memory_chunk* allocate_chunk();

// The chunk with the given key (low 11 bits zero), found in the tree or
// inserted there; it becomes last_chunk. Creates the root when the tree
// is empty.
memory_chunk* find_chunk(octabyte key);

inline memory_chunk* chunk_of(octabyte address) {
  octabyte key = address & ~octabyte(chunk_bytes - 1);
  memory_chunk* c = memory.last_chunk;
  if (c != nullptr && c->key == key) [[likely]] return c;
  return find_chunk(key);
}

inline memory_tetra* find_tetra(octabyte address) {
  memory_chunk* c = chunk_of(address);
  if (hi_tetra(address) == frame_buffer_hi && !memory.painting && memory.repaint_request)
    [[unlikely]] memory.repaint_request();
  return &c->tetras[(lo_tetra(address) & 0x7FC) >> 2];
}

// The record of the tetra containing `address` if its chunk exists, else
// null. Creates nothing, leaves last_chunk alone and requests no repaint:
// for a reader on another thread (the painter), which may call it while
// the simulator thread inserts. A new chunk is hung into the tree only
// when complete; a walk that meets the split of an insertion may miss an
// existing chunk for that moment and answer null, never a wrong record.
// Only the simulator thread may call find_tetra.
const memory_tetra* peek_tetra(octabyte address);
