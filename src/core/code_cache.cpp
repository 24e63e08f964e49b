// The code cache: making blocks from memory, binding their registers,
// their counts, and the slabs they live in.
#include "core/code_cache.h"

#include <cstdlib>
#include <new>

#include "base/host_memory.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/simulator_core.h"

struct code_slab {
  code_slab* older;
  std::size_t size;   // of the whole slab, this header included
  std::size_t used;   // from its start, this header included
};

namespace {

constexpr std::size_t slab_bytes = std::size_t(1) << 20;

// What a marginal register reads as.
constexpr octabyte marginal_register = 0;

// The rows that end a block: every jump, taken or not.
bool ends_block(byte op) {
  switch (opcode_table[op].family) {
    case family_integer:
      return op == opcode_named("GO") || op == opcode_named("GOI") ||
             op == opcode_named("JMP") || op == opcode_named("JMPB") ||
             (op >= opcode_named("BN") && op <= opcode_named("PBEVB"));
    case family_register_stack:
      return true;   // PUSHJ, PUSHGO, POP (and SAVE, UNSAVE, not performed here)
    default:
      return false;
  }
}

octabyte row_cost(byte op) { return octabyte(opcode_table[op].mems) << 32 | opcode_table[op].oops; }

void release_slabs(code_cache_state& cache, host_memory_state& host) {
  while (cache.slabs != nullptr) {
    code_slab* older = cache.slabs->older;
    std::free(cache.slabs);
    cache.slabs = older;
  }
  release_host_memory(host, cache.bytes_reserved);
  cache.bytes_reserved = 0;
}

// Drops every block: their counts first, then the records' links to them.
void drop_cache(simulator_core& s) {
  code_cache_state& cache = s.code;
  bring_counts_up_to_date(cache);
  for (code_slab* slab = cache.slabs; slab != nullptr; slab = slab->older) {
    std::size_t at = sizeof(code_slab);
    while (at < slab->used) {
      code_block* b = reinterpret_cast<code_block*>(reinterpret_cast<char*>(slab) + at);
      if (b->records->block == b) b->records->block = nullptr;
      at += b->bytes;
    }
  }
  release_slabs(cache, s.host_memory);
  cache.drops++;
}

// Room for a block of `bytes`, in the newest slab or a new one; null when
// the cache may not grow (it is then dropped, and the next block finds
// room) or the host's memory cap is reached.
void* room_for(simulator_core& s, std::size_t bytes) {
  code_cache_state& cache = s.code;
  code_slab* newest = cache.slabs;
  if (newest != nullptr && newest->used + bytes <= newest->size) {
    void* p = reinterpret_cast<char*>(newest) + newest->used;
    newest->used += bytes;
    return p;
  }
  if (cache.bytes_reserved + slab_bytes > code_cache_limit) drop_cache(s);
  if (!reserve_host_memory(s.host_memory, s.streams, slab_bytes)) {
    drop_cache(s);
    if (!reserve_host_memory(s.host_memory, s.streams, slab_bytes)) return nullptr;
  }
  void* memory = std::malloc(slab_bytes);
  if (memory == nullptr) {
    release_host_memory(s.host_memory, slab_bytes);
    return nullptr;
  }
  cache.bytes_reserved += slab_bytes;
  code_slab* slab = new (memory) code_slab{cache.slabs, slab_bytes, sizeof(code_slab) + bytes};
  cache.slabs = slab;
  return reinterpret_cast<char*>(slab) + sizeof(code_slab);
}

// The special registers that PUT simply assigns.
bool plainly_assigned(int k) {
  switch (k) {
    case rB: case rD: case rE: case rH: case rJ: case rM: case rR: case rBB:
    case rF: case rP: case rW: case rX: case rY: case rZ: case rWW: case rXX:
    case rYY: case rZZ:
      return true;
    default:
      return false;
  }
}

}  // namespace

code_cache_state::~code_cache_state() {
  while (slabs != nullptr) {
    code_slab* older = slabs->older;
    std::free(slabs);
    slabs = older;
  }
  std::free(dirty);
}

bool performed_untraced(tetra instruction) {
  const byte op = byte(instruction >> 24);
  if (never_untraced(op)) return false;
  if (pair_head(op) == opcode_named("PUT")) return plainly_assigned(byte(instruction >> 16));
  return true;
}

void bring_counts_up_to_date(code_cache_state& cache) {
  for (int i = 0; i < cache.dirty_count; i++) {
    code_block* b = cache.dirty[i];
    for (int k = 0; k < b->length; k++) b->records[k].count += b->entries;
    b->entries = 0;
  }
  cache.dirty_count = 0;
}

code_block* make_block(simulator_core& s, memory_chunk* chunk, int index, octabyte address,
                       const handler_table& handlers) {
  code_cache_state& cache = s.code;
  if (cache.dirty == nullptr) {
    cache.dirty = static_cast<code_block**>(std::calloc(dirty_capacity, sizeof(code_block*)));
    if (cache.dirty == nullptr) return nullptr;
  }
  memory_tetra* records = &chunk->book[index];
  const tetra* data = &chunk->data()[index];
  // How far the block goes, and how it ends.
  int length = 0;
  bool ends_with_jump = false, hand_back_at_end = false;
  while (length < block_length_limit && index + length < chunk_tetras) {
    const memory_tetra& r = records[length];
    const tetra instruction = data[length];
    if ((r.flags & (exec_break | trace_point)) || !performed_untraced(instruction)) {
      hand_back_at_end = true;
      break;
    }
    length++;
    if (ends_block(byte(instruction >> 24))) {
      ends_with_jump = true;
      break;
    }
  }
  const std::size_t bytes = sizeof(code_block) + sizeof(block_op) * std::size_t(length + 1);
  void* room = room_for(s, bytes);
  if (room == nullptr) return nullptr;
  code_block* b = new (room) code_block{};
  b->address = address;
  b->chunk = chunk;
  b->records = records;
  b->generation = chunk->code_generation;
  b->length = length;
  b->frame = unbound;
  b->bytes = bytes;
  block_op* ops = b->ops();
  octabyte cost = 0;
  for (int k = 0; k < length; k++) {
    const tetra instruction = data[k];
    const octabyte here = address + 4 * octabyte(k);
    const instruction_fields f = decode_instruction(instruction, here);
    const opcode_info& row = opcode_table[f.op];
    block_op& o = *new (&ops[k]) block_op{};
    o.handler = o.own_handler = handlers.of_opcode[f.op];
    o.instruction = instruction;
    o.index = std::uint16_t(k);
    o.x_number = f.x;
    o.cost_before = cost;
    cost += row_cost(f.op);
    o.y_value = f.y;
    o.z_value = f.z;
    if (row.flags & relative_address) {
      o.y_value = here + 4;
      o.z_value = f.immediate;
    } else if (row.form == form_wyde) {
      o.z_value = f.immediate;
    }
    records[k].flags |= in_block;
  }
  // The end: the next block, or the full cycle for the next tetra. A
  // block that ends with a jump never reaches it.
  block_op& end = *new (&ops[length]) block_op{};
  end.handler = end.own_handler = hand_back_at_end || ends_with_jump ? handlers.end_hand_back
                                                                     : handlers.end_continue;
  end.index = std::uint16_t(length);
  end.cost_before = cost;
  b->cost = cost;
  // A block that holds nothing still depends on its first tetra.
  if (length == 0) records[0].flags |= in_block;
  records[0].block = b;
  return b;
}

void bind_block(simulator_core& s, code_block* b, tetra origin, int L, const handler_table& handlers) {
  machine_state& m = s.machine;
  const int G = m.G;
  auto place = [&](int k) -> octabyte* { return &m.l[(origin + tetra(k)) & m.local_ring_mask]; };
  // A register read at a point of the block where rL is `now`.
  auto source = [&](int k, int now) -> const octabyte* {
    if (k >= G) return &m.g[k];
    return k < now ? place(k) : &marginal_register;
  };
  int now = L;
  block_op* ops = b->ops();
  for (int i = 0; i < b->length; i++) {
    block_op& o = ops[i];
    const instruction_fields f = decode_instruction(o.instruction, 0);
    const opcode_info& row = opcode_table[f.op];
    if (row.flags & x_source) o.b = source(f.x, now);
    if (row.third) o.b = &m.g[row.third];
    if (row.flags & y_register) o.y = source(f.y, now);
    if (row.flags & z_register) o.z = source(f.z, now);
    o.handler = o.own_handler;
    if (row.flags & x_destination) {
      if (f.x >= G) {
        o.x = &m.g[f.x];
      } else {
        o.x = place(f.x);
        if (f.x >= now) {   // made local first, as the full cycle binds $X
          o.handler = handlers.make_local;
          now = f.x + 1;
        }
      }
    }
  }
  b->frame = frame_key(origin & m.local_ring_mask, L, G);
}
