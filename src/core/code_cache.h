// The untraced engine's code cache: straight-line blocks of decoded
// instructions, one starting at each tetra where a run of the engine
// began or a branch led, each within one chunk of memory.
//
// A block is current while its chunk's code generation is the one it was
// made at; the memory advances the generation whenever a tetra of a block
// is written or its record (breakpoint bits) is changed, by whatever path
// (memory/memory.h, "Code watch"). Its registers are bound to places in
// the ring or among the globals for one frame (ring origin, rL, rG), and
// bound again whenever it starts in another. Its executions are counted
// once per run of the block (runs) and added into its tetras' counts
// whenever the engine returns and before its memory is reused, so the
// counts are exact wherever anyone reads them.
//
// The blocks and their links live in slabs counted against the
// simulator's host-memory cap; when the cache is full, or the cap is
// reached, it is dropped whole and made again as the program runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "arith/octabyte.h"
#include "core/opcodes.h"
#include "memory/memory.h"

struct simulator_core;

// What a decoded instruction's dispatch goes to: a label's address with
// computed goto, a handler number in the portable switch build.
#if defined(__GNUC__) && !defined(RARIZAV_SWITCH_DISPATCH)
#define RARIZAV_COMPUTED_GOTO 1
using handler_ref = const void*;
#else
#define RARIZAV_COMPUTED_GOTO 0
using handler_ref = std::uintptr_t;
#endif

// The handlers that the builder puts into blocks: two per opcode (one
// that finds its registers in the current frame's window of the ring,
// when they are all locals that it reaches without wrapping around the
// ring's end, and one that finds them through pointers bound for the
// frame), the step that makes a marginal $X local before its
// instruction, and the two ends of a block that does not end with a jump.
struct handler_table {
  handler_ref direct[256];
  handler_ref by_pointer[256];
  handler_ref make_local;
  handler_ref end_continue;    // go on with the block at the next tetra
  handler_ref end_hand_back;   // the next tetra is for the full cycle
};

// One decoded instruction.
enum operand_place : byte { place_x, place_y, place_z, place_b };
struct block_op {
  handler_ref handler;        // where dispatch goes: own, or make_local first
  handler_ref own_handler;    // the instruction's own handler
  // For the handler by pointer: the registers of x ($X as the
  // destination), y, z and b ($X as a source, or the third operand), by
  // operand_place. The direct handler finds its locals by number in the
  // window and the third operand here.
  octabyte* place[4];
  octabyte y_value;           // an immediate Y, or a relative row's next address
  octabyte z_value;           // an immediate Z, a relative target, a wyde in place
  octabyte cost_before;       // rC's cost of the instructions before it in the block
  // The block it jumps to: for a branch or JMP or PUSHJ the block at its
  // target, once followed; for a jump whose target is found as it runs
  // (POP, GO, PUSHGO) the block it last went to.
  code_block* last_target;
  // Runs of the block that left it here, by a branch taken in its
  // middle, not yet in the counts.
  tetra exits;
  code_block* block;          // the block it belongs to
  // The chunk of memory it last loaded from or stored into, when that
  // chunk had no bookkeeping (so no breakpoint and no code).
  memory_chunk* data;
  tetra instruction;
  std::uint16_t index;        // its place in the block
  bool last;                  // the block's last instruction
  // The numbers of its registers X, Y and Z, where the direct handler
  // finds them in the window (and make_local finds $X).
  byte x_number, y_number, z_number;
};

struct code_block {
  octabyte address;           // of the first instruction
  memory_chunk* chunk;        // where it lies
  memory_tetra* records;      // the first instruction's record; the others follow
  tetra generation;           // the chunk's code generation it was made at
  octabyte length;            // instructions, before the end
  octabyte cost;              // rC's cost of all of them
  // The frame its registers are bound for, with the stamp of the stretch
  // of runs in which it was last entered (frame_key).
  octabyte frame;
  // The bits of the frame that its binding depends on: the origin only
  // when it has registers by pointer in the ring; and the last window
  // start from which its direct handlers reach their registers.
  octabyte frame_mask;
  const octabyte* window_limit;
  tetra runs;                 // complete runs not yet in the counts
  tetra counts_checked_for;   // the -t limit its counts are known to reach
  int ring_places;            // how many of its registers by pointer lie in the ring
  int highest_direct;         // the highest register its direct handlers use, or -1
  code_block* next;           // the block at the end, once followed
  std::size_t bytes;          // the block's size in its slab

  block_op* ops() { return reinterpret_cast<block_op*>(this + 1); }
  // The registers in the ring, which follow the ops (and their end).
  struct ring_place {
    std::uint16_t op;
    byte place;   // an operand_place
    byte k;       // the register's number
  };
  ring_place* ring() { return reinterpret_cast<ring_place*>(ops() + length + 1); }
  octabyte end_address() const { return address + 4 * octabyte(length); }
  bool current() const { return generation == chunk->code_generation; }
};

// The frame a block's registers are bound for, and in its top 16 bits
// the stamp of the stretch of runs in which it was last entered: a block
// entered for the first time since the counts were brought up to date
// finds another stamp, and goes on the list of blocks to count. No frame
// has the value unbound, nor the last stamp.
constexpr octabyte frame_key(tetra origin_place, int L, int G, tetra stamp) {
  return octabyte(origin_place) | octabyte(L) << 32 | octabyte(G) << 40 | octabyte(stamp) << 48;
}
constexpr int stamp_shift = 48;
constexpr tetra last_stamp = 0xFFFF;
constexpr octabyte unbound = ~octabyte(0);

struct code_slab;

struct code_cache_state {
  code_slab* slabs = nullptr;   // the newest first
  std::size_t bytes_reserved = 0;
  // Blocks entered since the counts were last brought up to date, and the
  // stamp of that stretch of runs.
  code_block** dirty = nullptr;
  int dirty_count = 0;
  tetra stamp = 0;
  // Advanced whenever the cache is dropped, so that a link being made
  // from a block that no longer exists is not made.
  tetra drops = 0;
  // The memory's count of code changes when the links were last known
  // good: links are made between current blocks and code changes only
  // outside the untraced engine, so the links stay good while the count
  // does.
  tetra links_good_at = 0;
  // What a marginal register reads as.
  octabyte zero_register = 0;

  code_cache_state() = default;
  code_cache_state(const code_cache_state&) = delete;
  code_cache_state& operator=(const code_cache_state&) = delete;
  ~code_cache_state();
};

// The most instructions in one block.
constexpr int block_length_limit = 64;
// The cache's size, at most.
constexpr std::size_t code_cache_limit = std::size_t(32) << 20;

// The block that starts at `address` (a multiple of 4 in the text
// segment), the tetra `index` of `chunk`, made from memory: as long a run
// as the untraced engine can perform, up to a jump, an instruction it
// leaves to the full cycle, a tetra with an execute breakpoint or a
// tracepoint, the chunk's end or the length limit. Null when no memory
// can be had for it. May drop the cache first.
code_block* make_block(simulator_core& s, memory_chunk* chunk, int index, octabyte address,
                       const handler_table& handlers);

// Binds the block's registers for the frame with ring origin `origin`,
// rL = L and the simulator's rG: globals to g, locals to their ring
// entries, marginal registers that are read to a zero, and a marginal $X
// to its ring entry with the step that makes it local first.
void bind_block(simulator_core& s, code_block* b, tetra origin, int L,
                const handler_table& handlers);
// The same for a frame that differs from the bound one only in its
// origin, where the window reaches every register of the direct handlers
// without wrapping: the registers by pointer in the ring move.
inline void move_block(code_block* b, octabyte* ring, tetra mask, tetra origin) {
  block_op* ops = b->ops();
  code_block::ring_place* p = b->ring();
  for (int i = 0; i < b->ring_places; i++)
    ops[p[i].op].place[p[i].place] = &ring[(origin + p[i].k) & mask];
}
// Whether two frames differ only in their origin (and stamp), and
// whether a block's direct handlers reach their registers in the window
// of a frame.
constexpr bool same_but_origin(octabyte a, octabyte b) {
  return ((a ^ b) >> 32 & 0xFFFF) == 0;
}
inline bool window_reaches(const code_block* b, tetra origin_place, tetra ring_size) {
  return origin_place + tetra(b->highest_direct + 1) <= ring_size;
}

// Forgets every link between blocks, after code has changed.
void forget_links(code_cache_state& cache);

// Adds the runs of every block that ran into its tetras' counts.
void bring_counts_up_to_date(code_cache_state& cache);

// A new stretch of runs: every block entered goes on the list again.
// Returns the stamp.
tetra new_stamp(code_cache_state& cache);

// Puts block b, entered for the first time in this stretch, on the list
// of blocks to count; a full list is counted first and starts a new
// stretch. Returns the stamp.
constexpr int dirty_capacity = 4096;
inline tetra note_block_entered(code_cache_state& cache, code_block* b) {
  if (cache.dirty_count == dirty_capacity) {
    bring_counts_up_to_date(cache);
    new_stamp(cache);
  }
  cache.dirty[cache.dirty_count++] = b;
  return cache.stamp;
}

// The rows that the untraced engine never performs: the full cycle does.
constexpr bool never_untraced(byte op) {
  return op == opcode_named("TRAP") || op == opcode_named("RESUME") || op == opcode_named("TRIP") ||
         op == opcode_named("SAVE") || op == opcode_named("UNSAVE");
}
// Whether the untraced engine performs the instruction at all: not the
// rows above, nor PUT of a special register with rules of its own (rC ..
// rV, rG, rL, rA). Everything else it performs, or gives to the full
// cycle part way by the rule of core/semantics.h.
bool performed_untraced(tetra instruction);
