// The memory store: 2048-byte chunks found through a hash index, and the
// treap they form, ordered by key as unsigned 64-bit numbers and
// heap-ordered by stamp (smaller stamps nearer the root). Stamps follow a
// fixed sequence, so the tree's shape depends only on the order in which
// chunks are first touched; it is made when it is asked for.
#include "memory/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "base/fatal.h"
#include "base/host_memory.h"

memory_state memory;

namespace {

const char out_of_memory_text[] = "Can't allocate any more memory";

}  // namespace

std::size_t memory_limit_from_environment() { return host_memory_limit_from_environment(); }

namespace {

// Every allocation of the store is counted against the cap.
void* allocate_counted(std::size_t bytes) {
  if (!reserve_host_memory(bytes)) panic(out_of_memory_text);
  void* room = std::calloc(1, bytes);
  if (room == nullptr) panic(out_of_memory_text);
  memory.chunk_memory_used += bytes;
  return room;
}

inline std::size_t index_hash(octabyte key, std::size_t size) {
  return std::size_t(((key >> 11) * 0x9E3779B97F4A7C15) >> 32) & (size - 1);
}

memory_chunk* indexed_chunk(octabyte key) {
  if (memory.index_size == 0) return nullptr;
  for (std::size_t i = index_hash(key, memory.index_size);; i = (i + 1) & (memory.index_size - 1)) {
    memory_chunk* c = memory.index[i];
    if (c == nullptr || c->key == key) return c;
  }
}

void put_in_index(memory_chunk** index, std::size_t size, memory_chunk* chunk) {
  std::size_t i = index_hash(chunk->key, size);
  while (index[i] != nullptr) i = (i + 1) & (size - 1);
  index[i] = chunk;
}

// Every chunk, from the index, in the order of their keys.
std::vector<memory_chunk*> chunks_in_key_order() {
  std::vector<memory_chunk*> chunks;
  chunks.reserve(memory.chunk_count);
  for (std::size_t i = 0; i < memory.index_size; i++)
    if (memory.index[i] != nullptr) chunks.push_back(memory.index[i]);
  std::sort(chunks.begin(), chunks.end(),
            [](const memory_chunk* a, const memory_chunk* b) { return a->key < b->key; });
  return chunks;
}

}  // namespace

void index_chunk(memory_chunk* chunk) {
  // Kept at most half full; doubled when it would be fuller.
  if (2 * (memory.chunk_count + 1) > memory.index_size) {
    std::size_t size = memory.index_size == 0 ? 1024 : 2 * memory.index_size;
    // Not counted against the cap: a hundredth of what the chunks take.
    memory_chunk** index = static_cast<memory_chunk**>(std::calloc(size, sizeof(memory_chunk*)));
    if (index == nullptr) panic(out_of_memory_text);
    for (std::size_t i = 0; i < memory.index_size; i++)
      if (memory.index[i] != nullptr) put_in_index(index, size, memory.index[i]);
    std::free(memory.index);
    memory.index = index;
    memory.index_size = size;
  }
  put_in_index(memory.index, memory.index_size, chunk);
  memory.chunk_count++;
  memory.tree_stale = true;
}

memory_chunk* allocate_chunk() {
  memory_chunk* c = static_cast<memory_chunk*>(allocate_counted(sizeof(memory_chunk)));
  c->stamp = memory.next_stamp;
  memory.next_stamp += stamp_step;
  return c;
}

memory_tetra* allocate_book(memory_chunk* chunk) {
  if (chunk->book == nullptr)
    chunk->book = static_cast<memory_tetra*>(allocate_counted(chunk_tetras * sizeof(memory_tetra)));
  return chunk->book;
}

void release_memory_store() {
  for (std::size_t i = 0; i < memory.index_size; i++) {
    memory_chunk* c = memory.index[i];
    if (c == nullptr) continue;
    std::free(c->book);
    std::free(c);
  }
  std::free(memory.index);
  release_host_memory(memory.chunk_memory_used);
  memory = memory_state{};
}

memory_chunk* chunk_of_missed(octabyte key) {
  memory_chunk* c = find_chunk(key);
  if (hi_tetra(key) != frame_buffer_hi) memory.chunk_cache[chunk_cache_slot(key)] = c;
  return c;
}

memory_chunk* find_chunk(octabyte key) {
  if (memory_chunk* found = indexed_chunk(key)) {
    memory.last_chunk = found;
    return found;
  }
  memory_chunk* fresh = allocate_chunk();
  fresh->key = key;
  index_chunk(fresh);
  memory.last_chunk = fresh;
  const octabyte frame_chunk = (key - frame_buffer_address) / chunk_bytes;
  if (key >= frame_buffer_address && frame_chunk < frame_buffer_chunks)
    memory.frame_chunks[frame_chunk].publish(fresh);
  return fresh;
}

memory_chunk* memory_tree() {
  if (!memory.tree_stale) return memory.memory_root;
  // The chunks in key order, each hung in as the right end of the spine
  // of smaller stamps: the one treap that these keys and stamps allow,
  // which is the one that inserting them one by one builds.
  std::vector<memory_chunk*> spine;
  for (memory_chunk* c : chunks_in_key_order()) {
    memory_chunk* last = nullptr;
    while (!spine.empty() && spine.back()->stamp > c->stamp) {
      last = spine.back();
      spine.pop_back();
    }
    c->left = last;
    c->right = nullptr;
    if (!spine.empty()) spine.back()->right = c;
    spine.push_back(c);
  }
  memory.memory_root = spine.empty() ? nullptr : spine.front();
  memory.tree_stale = false;
  return memory.memory_root;
}

const tetra* peek_tetra(octabyte address) {
  if (address < frame_buffer_address) return nullptr;
  const octabyte k = (address - frame_buffer_address) / chunk_bytes;
  if (k >= frame_buffer_chunks) return nullptr;
  const memory_chunk* c = memory.frame_chunks[k].load();
  return c != nullptr ? &c->data[tetra_index(address)] : nullptr;
}

void for_each_chunk(void (*visit)(const memory_chunk& chunk)) {
  for (const memory_chunk* c : chunks_in_key_order()) visit(*c);
}
