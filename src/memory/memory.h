// Sparse simulated memory: 2048-byte chunks in a treap keyed by address.
// A chunk holds its 512 tetras of data; the bookkeeping of each tetra (its
// execution count, breakpoint bits, source line and the block of decoded
// instructions that starts there) lives in a second array that a chunk
// gets only when something needs it: an execution, a source line from the
// loader, a breakpoint. Data that is only loaded and stored costs its own
// bytes and a small header.
//
// Code watch. The untraced engine (core/blocks.h) keeps blocks of decoded
// instructions; each tetra that a block holds has the bit in_block in its
// record. A chunk's data can be written only through tetra_to_write (and
// memory_value, which uses it), and a chunk's records changed only through
// find_tetra: both advance the chunk's code generation when they touch a
// tetra in a block, which makes every block of the chunk stale. So no
// path, present or future, can change code under a block.
#pragma once
#include <atomic>
#include <cstddef>
#include <vector>
#include "arith/octabyte.h"
#include "base/host_memory.h"
#include "base/streams.h"
#include "memory/segments.h"

enum memory_flag : byte {
  exec_break = 0x01,
  write_break = 0x02,
  read_break = 0x04,
  trace_point = 0x08,
  in_block = 0x10,    // the tetra is an instruction of a live block (code watch)
};

// The block of decoded instructions that starts at a tetra; the memory
// never looks inside.
struct code_block;
struct memory_state;

// The bookkeeping of one tetra.
struct memory_tetra {
  byte flags;         // memory_flag bits
  byte file;          // source file number, meaningful when line != 0
  wyde line;          // source line, 0 for none
  tetra count;        // times fetched as an instruction (for the untraced
                      // engine's blocks, up to date whenever it returns)
  code_block* block;  // kept by the untraced engine; null for none
};

constexpr int chunk_tetras = 512;
constexpr int chunk_bytes = 4 * chunk_tetras;

struct memory_chunk {
  octabyte key;  // address of the first byte; low 11 bits zero
  tetra stamp;   // treap priority: smaller stamps lie nearer the root
  // Advanced whenever a tetra in a block, or its record, may have changed.
  tetra code_generation;
  memory_chunk* left;
  memory_chunk* right;
  memory_tetra* book;   // chunk_tetras records, null until needed

  // The data, read by anyone; written only through tetra_to_write.
  const tetra* data() const { return words; }

 private:
  tetra words[chunk_tetras];
  friend tetra* tetra_to_write(memory_state& m, memory_chunk* c, int index);
};

constexpr tetra first_stamp = 314159265;     // #12B9B0A1, the root's stamp
constexpr tetra stamp_step = 0x9E3779B9;     // added for each later chunk

// The frame buffer: every address whose high tetra is this one.
constexpr tetra frame_buffer_hi = hi_tetra(frame_buffer_address);

// A flag that one thread sets and another reads.
struct shared_flag {
  std::atomic<bool> value{false};
  shared_flag& operator=(bool b) {
    value.store(b, std::memory_order_relaxed);
    return *this;
  }
  operator bool() const { return value.load(std::memory_order_relaxed); }
};

// Recently used chunks, direct-mapped by key, so that several streams of
// accesses (code, two buffers, a stack) each find their chunk at once.
// Frame-buffer chunks are never kept here, so a hit never needs a repaint.
constexpr int chunk_cache_size = 64;

// The chunks of the frame buffer that the painter reads, published for it
// as they are made (the painter never looks anything up).
constexpr int frame_buffer_chunks = 5;

// A chunk published to another thread.
struct published_chunk {
  std::atomic<memory_chunk*> chunk{nullptr};
  void publish(memory_chunk* c) { chunk.store(c, std::memory_order_release); }
  memory_chunk* load() const { return chunk.load(std::memory_order_acquire); }
};

struct memory_state {
  // The tree of chunks. It is made from the index when it is asked for
  // (memory_tree), with the shape that inserting the chunks one by one in
  // the order they were made would give; until then it may be stale.
  memory_chunk* memory_root = nullptr;
  bool tree_stale = false;
  memory_chunk* last_chunk = nullptr;
  memory_chunk* chunk_cache[chunk_cache_size] = {};
  // The instruction fetch's own cache (kept by the cycle), so that data
  // accesses elsewhere do not evict the chunk the program runs in.
  memory_chunk* fetch_chunk = nullptr;
  // Every chunk by key, open addressing: finding a chunk never walks the
  // tree, whatever shape the order of insertion gave it.
  memory_chunk** index = nullptr;
  std::size_t index_size = 0;   // a power of two, or 0 before the first chunk
  std::size_t chunk_count = 0;
  tetra next_stamp = first_stamp;
  published_chunk frame_chunks[frame_buffer_chunks];
  // Set by the painter while it reads the frame buffer; while set, no
  // lookup requests a repaint.
  shared_flag painting;
  // Asks the window to repaint; null until a window exists.
  void (*repaint_request)(memory_state& m) = nullptr;
  // Advanced with every chunk's code generation: while it stays, no block
  // anywhere has become stale.
  tetra code_changes = 0;
  // What the chunks and their bookkeeping take of the host memory's cap
  // (base/host_memory.h).
  std::size_t chunk_memory_used = 0;
  // The simulator's cap, which the chunks count against, and its streams,
  // where running out of memory is reported: the simulator that holds
  // this store sets both when it is made.
  host_memory_state* host = nullptr;
  const simulator_streams* streams = nullptr;

  memory_state() = default;
  memory_state(const memory_state&) = delete;
  memory_state& operator=(const memory_state&) = delete;
  // Frees every chunk and the index.
  ~memory_state();
};

// The cap on the memory that chunks may take is the simulator's
// (base/host_memory.h): the environment variable RARIZAV_MEMORY_LIMIT, a
// positive decimal number of MiB, sets it; without it the cap is half of
// the machine's physical memory, or 1 GiB when that cannot be found out.
// Going over the cap is the same panic as a failed allocation: "Can't
// allocate any more memory". (The host overcommits, so without a cap a
// runaway program would be killed by the host instead of stopped by us.)

// A new chunk, all zero except its stamp, which takes next_stamp; then
// next_stamp advances by stamp_step (mod 2^32).
memory_chunk* allocate_chunk(memory_state& m);

// The chunk with the given key (low 11 bits zero), found through the index
// or made; it becomes last_chunk. Makes no entry in the chunk cache.
memory_chunk* find_chunk(memory_state& m, octabyte key);

// Enters a chunk made outside find_chunk (the start-up root) in the index.
void index_chunk(memory_state& m, memory_chunk* chunk);

// The treap of all chunks: ordered by key as unsigned numbers, smaller
// stamps nearer the root; null when there are none.
memory_chunk* memory_tree(memory_state& m);

// Gives a chunk its bookkeeping records (all zero), once.
memory_tetra* allocate_book(memory_state& m, memory_chunk* chunk);

// A chunk's place in the cache: the key's bits mixed, so that buffers a
// power of two apart (a copy from one to the other) do not share a place.
inline int chunk_cache_slot(octabyte key) {
  static_assert((chunk_cache_size & (chunk_cache_size - 1)) == 0 && chunk_cache_size == 64);
  return int(((key >> 11) * 0x9E3779B97F4A7C15) >> 58);
}
inline int tetra_index(octabyte address) { return int(lo_tetra(address) & 0x7FC) >> 2; }

memory_chunk* chunk_of_missed(memory_state& m, octabyte key);
// The same for a chunk that exists, or null: makes none (so that it can
// neither fail nor end the run).
memory_chunk* existing_chunk_cached(memory_state& m, octabyte key);

// The chunk of an address, through the cache.
inline memory_chunk* chunk_of(memory_state& m, octabyte address) {
  octabyte key = address & ~octabyte(chunk_bytes - 1);
  memory_chunk* c = m.chunk_cache[chunk_cache_slot(key)];
  if (c != nullptr && c->key == key) [[likely]] return m.last_chunk = c;
  return chunk_of_missed(m, key);
}

inline void note_frame_access(memory_state& m, octabyte address) {
  if (hi_tetra(address) == frame_buffer_hi && !m.painting && m.repaint_request)
    [[unlikely]] m.repaint_request(m);
}

// Makes every block of the chunk stale: advances its code generation and
// the memory's count of code changes, and clears the in_block bits (the
// blocks made afresh set them again).
void note_code_change(memory_state& m, memory_chunk* c);

// The one way to write a chunk's data: a tetra in a block makes the
// chunk's blocks stale first. A chunk without bookkeeping holds no code,
// so a store there costs one test.
inline tetra* tetra_to_write(memory_state& m, memory_chunk* c, int index) {
  if (c->book != nullptr && (c->book[index].flags & in_block)) [[unlikely]] note_code_change(m, c);
  return &c->words[index];
}

// The data of the tetra containing `address`, to read.
inline tetra memory_read(memory_state& m, octabyte address) {
  memory_chunk* c = chunk_of(m, address);
  note_frame_access(m, address);
  return c->data()[tetra_index(address)];
}

// The data of the tetra containing `address`, to write (or to read and
// write): through tetra_to_write.
inline tetra& memory_value(memory_state& m, octabyte address) {
  memory_chunk* c = chunk_of(m, address);
  note_frame_access(m, address);
  return *tetra_to_write(m, c, tetra_index(address));
}

// The bookkeeping of the tetra containing `address`, made if need be, to
// change: its breakpoint bits, its source line. A tetra in a block makes
// the chunk's blocks stale, so a breakpoint set there takes effect.
inline memory_tetra* find_tetra(memory_state& m, octabyte address) {
  memory_chunk* c = chunk_of(m, address);
  note_frame_access(m, address);
  memory_tetra* book = c->book != nullptr ? c->book : allocate_book(m, c);
  memory_tetra* t = &book[tetra_index(address)];
  if (t->flags & in_block) [[unlikely]] note_code_change(m, c);
  return t;
}

// The bookkeeping of the tetra containing `address`, made if need be, to
// read (its count, say); the instruction fetch's chunk first.
inline const memory_tetra* tetra_record(memory_state& m, octabyte address) {
  memory_chunk* c = m.fetch_chunk;
  if (c == nullptr || c->key != (address & ~octabyte(chunk_bytes - 1))) c = chunk_of(m, address);
  memory_tetra* book = c->book != nullptr ? c->book : allocate_book(m, c);
  return &book[tetra_index(address)];
}

// The breakpoint bits of the tetra containing `address` within chunk c,
// without making bookkeeping for it.
inline byte tetra_flags(const memory_chunk* c, octabyte address) {
  return c->book != nullptr ? c->book[tetra_index(address)].flags : byte(0);
}

// The data of the tetra containing `address` if its chunk exists, else
// null (the tetra then holds zero). Creates nothing, touches no cache and
// requests no repaint: for looking at memory from outside a run.
const tetra* existing_tetra(const memory_state& m, octabyte address);

// For an address in the frame buffer's chunks, the data of its tetra if
// its chunk exists, else null; null for any other address. Creates
// nothing, touches no cache and requests no repaint: for the painter on
// another thread, which may call it while the simulator thread makes
// chunks (a chunk is published only when complete). Only the simulator
// thread may call the other lookups.
const tetra* peek_tetra(const memory_state& m, octabyte address);

// The chunk holding `address` if there is one, else null. Creates
// nothing and touches no cache: for looking at memory without making it
// (the debugger's disassembly). The simulator thread's only.
const memory_chunk* existing_chunk(const memory_state& m, octabyte address);

// Every chunk, from the index, in the order of their keys (the tree's
// in-order), without walking the tree: a tree made into a long chain by
// the order of insertion cannot overflow the host's stack.
std::vector<const memory_chunk*> chunks_in_key_order(const memory_state& m);

// Calls visit(chunk) for every chunk in the order of their keys.
template <class Visit>
void for_each_chunk(const memory_state& m, Visit visit) {
  for (const memory_chunk* c : chunks_in_key_order(m)) visit(*c);
}
