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

// The rows that end a block: every jump but a branch, which leaves the
// block in its middle when it is taken.
bool ends_block(byte op) {
  switch (opcode_table[op].family) {
    case family_integer:
      return op == opcode_named("GO") || op == opcode_named("GOI") ||
             op == opcode_named("JMP") || op == opcode_named("JMPB");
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

// Calls visit(block) for every block in the cache.
template <class Visit>
void for_each_block(code_cache_state& cache, Visit visit) {
  for (code_slab* slab = cache.slabs; slab != nullptr; slab = slab->older) {
    std::size_t at = sizeof(code_slab);
    while (at < slab->used) {
      code_block* b = reinterpret_cast<code_block*>(reinterpret_cast<char*>(slab) + at);
      visit(b);
      at += b->bytes;
    }
  }
}

// Drops every block: their counts first, then the records' links to them.
void drop_cache(simulator_core& s) {
  code_cache_state& cache = s.code;
  bring_counts_up_to_date(cache);
  for_each_block(cache, [](code_block* b) {
    if (b->records->block == b) b->records->block = nullptr;
  });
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

tetra new_stamp(code_cache_state& cache) {
  if (++cache.stamp == last_stamp) {
    // Every stamp has been given out: no block keeps an old one.
    for_each_block(cache, [](code_block* b) { b->frame = unbound; });
    cache.stamp = 1;
  }
  return cache.stamp;
}

void forget_links(code_cache_state& cache) {
  for_each_block(cache, [](code_block* b) {
    b->next = nullptr;
    for (octabyte k = 0; k < b->length; k++) b->ops()[k].last_target = nullptr;
  });
}

void bring_counts_up_to_date(code_cache_state& cache) {
  for (int i = 0; i < cache.dirty_count; i++) {
    code_block* b = cache.dirty[i];
    // A tetra ran with every complete run and every exit at or after it.
    block_op* ops = b->ops();
    tetra runs = b->runs;
    for (octabyte k = b->length; k-- > 0;) {
      runs += ops[k].exits;
      ops[k].exits = 0;
      b->records[k].count += runs;
    }
    b->runs = 0;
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
  const std::size_t bytes = sizeof(code_block) + sizeof(block_op) * std::size_t(length + 1) +
                            sizeof(code_block::ring_place) * 4 * std::size_t(length);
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
    o.handler = o.own_handler = handlers.by_pointer[f.op];
    o.instruction = instruction;
    o.block = b;
    o.index = std::uint16_t(k);
    o.last = k == length - 1;
    o.x_number = f.x;
    o.y_number = f.y;
    o.z_number = f.z;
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
  end.block = b;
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
  const tetra ring_size = tetra(m.local_ring_size);
  const tetra origin_place = origin & m.local_ring_mask;
  block_op* ops = b->ops();
  code_block::ring_place* ring = b->ring();
  int in_ring = 0;
  // The direct handlers reach $0 .. $(ring_size - origin_place - 1).
  const int window = int(ring_size - origin_place);
  b->highest_direct = -1;
  // Register k of op i in the ring; or, read at a point of the block
  // where rL is `now`, among the globals or a marginal one.
  auto in_the_ring = [&](int i, operand_place p, int k) {
    ring[in_ring++] = {std::uint16_t(i), p, byte(k)};
    return &m.l[(origin + tetra(k)) & m.local_ring_mask];
  };
  auto source = [&](int i, operand_place p, int k, int now) -> octabyte* {
    if (k >= G) return &m.g[k];
    return k < now ? in_the_ring(i, p, k) : &s.code.zero_register;
  };
  int now = L;
  for (int i = 0; i < int(b->length); i++) {
    block_op& o = ops[i];
    const instruction_fields f = decode_instruction(o.instruction, 0);
    const opcode_info& row = opcode_table[f.op];
    // $X made local first, as the full cycle binds it: the step zeroes
    // the registers from rL up to $X before the instruction reads any.
    const bool grows = (row.flags & x_destination) && f.x < G && f.x >= now;
    const int readable = grows ? f.x + 1 : now;
    // The registers it reads and writes through the register rule.
    int registers[4], count = 0;
    bool reads_only_readable = true;
    if ((row.flags & x_source) && !row.third) registers[count++] = f.x;
    if (row.flags & y_register) registers[count++] = f.y;
    if (row.flags & z_register) registers[count++] = f.z;
    for (int j = 0; j < count; j++)
      if (registers[j] >= readable) reads_only_readable = false;
    if (row.flags & x_destination) registers[count++] = f.x;
    int highest = -1;
    bool all_local = true;
    for (int j = 0; j < count; j++) {
      if (registers[j] >= G) all_local = false;
      if (registers[j] > highest) highest = registers[j];
    }
    const bool direct = all_local && reads_only_readable && highest < window;
    if (row.third) o.place[place_b] = &m.g[row.third];
    if (direct) {
      o.own_handler = handlers.direct[f.op];
      if (highest > b->highest_direct) b->highest_direct = highest;
    } else {
      o.own_handler = handlers.by_pointer[f.op];
      if ((row.flags & x_source) && !row.third) o.place[place_b] = source(i, place_b, f.x, now);
      if (row.flags & y_register) o.place[place_y] = source(i, place_y, f.y, now);
      if (row.flags & z_register) o.place[place_z] = source(i, place_z, f.z, now);
      if (row.flags & x_destination)
        o.place[place_x] = f.x >= G ? &m.g[f.x] : in_the_ring(i, place_x, f.x);
    }
    o.handler = grows ? handlers.make_local : o.own_handler;
    if (grows) now = f.x + 1;
  }
  b->ring_places = in_ring;
  b->frame_mask = in_ring != 0 ? ~octabyte(0) : ~octabyte(0xFFFFFFFF);
  b->window_limit = m.l + (ring_size - tetra(b->highest_direct + 1));
}
