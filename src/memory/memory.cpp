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

namespace {

const char out_of_memory_text[] = "Can't allocate any more memory";

[[noreturn]] void out_of_memory(const memory_state& m) { panic(*m.streams, out_of_memory_text); }

// Every allocation of the store is counted against the cap.
void* allocate_counted(memory_state& m, std::size_t bytes) {
  if (!reserve_host_memory(*m.host, *m.streams, bytes)) out_of_memory(m);
  void* room = std::calloc(1, bytes);
  if (room == nullptr) out_of_memory(m);
  m.chunk_memory_used += bytes;
  return room;
}

inline std::size_t index_hash(octabyte key, std::size_t size) {
  return std::size_t(((key >> 11) * 0x9E3779B97F4A7C15) >> 32) & (size - 1);
}

memory_chunk* indexed_chunk(const memory_state& m, octabyte key) {
  if (m.index_size == 0) return nullptr;
  for (std::size_t i = index_hash(key, m.index_size);; i = (i + 1) & (m.index_size - 1)) {
    memory_chunk* c = m.index[i];
    if (c == nullptr || c->key == key) return c;
  }
}

void put_in_index(memory_chunk** index, std::size_t size, memory_chunk* chunk) {
  std::size_t i = index_hash(chunk->key, size);
  while (index[i] != nullptr) i = (i + 1) & (size - 1);
  index[i] = chunk;
}

}  // namespace

memory_state::~memory_state() {
  for (std::size_t i = 0; i < index_size; i++) {
    memory_chunk* c = index[i];
    if (c == nullptr) continue;
    std::free(c->book);
    std::free(c);
  }
  std::free(index);
}

std::vector<const memory_chunk*> chunks_in_key_order(const memory_state& m) {
  std::vector<const memory_chunk*> chunks;
  chunks.reserve(m.chunk_count);
  for (std::size_t i = 0; i < m.index_size; i++)
    if (m.index[i] != nullptr) chunks.push_back(m.index[i]);
  std::sort(chunks.begin(), chunks.end(),
            [](const memory_chunk* a, const memory_chunk* b) { return a->key < b->key; });
  return chunks;
}

void index_chunk(memory_state& m, memory_chunk* chunk) {
  // Kept at most half full; doubled when it would be fuller.
  if (2 * (m.chunk_count + 1) > m.index_size) {
    std::size_t size = m.index_size == 0 ? 1024 : 2 * m.index_size;
    // Not counted against the cap: a hundredth of what the chunks take.
    memory_chunk** index = static_cast<memory_chunk**>(std::calloc(size, sizeof(memory_chunk*)));
    if (index == nullptr) {
      std::free(chunk);   // not yet in the index, whose chunks the store gives back
      out_of_memory(m);
    }
    for (std::size_t i = 0; i < m.index_size; i++)
      if (m.index[i] != nullptr) put_in_index(index, size, m.index[i]);
    std::free(m.index);
    m.index = index;
    m.index_size = size;
  }
  put_in_index(m.index, m.index_size, chunk);
  m.chunk_count++;
  m.tree_stale = true;
}

memory_chunk* allocate_chunk(memory_state& m) {
  memory_chunk* c = static_cast<memory_chunk*>(allocate_counted(m, sizeof(memory_chunk)));
  c->stamp = m.next_stamp;
  m.next_stamp += stamp_step;
  return c;
}

memory_tetra* allocate_book(memory_state& m, memory_chunk* chunk) {
  if (chunk->book == nullptr)
    chunk->book = static_cast<memory_tetra*>(allocate_counted(m, chunk_tetras * sizeof(memory_tetra)));
  return chunk->book;
}

memory_chunk* chunk_of_missed(memory_state& m, octabyte key) {
  memory_chunk* c = find_chunk(m, key);
  if (hi_tetra(key) != frame_buffer_hi) m.chunk_cache[chunk_cache_slot(key)] = c;
  return c;
}

memory_chunk* existing_chunk_cached(memory_state& m, octabyte key) {
  memory_chunk* c = indexed_chunk(m, key);
  if (c == nullptr) return nullptr;
  m.last_chunk = c;
  if (hi_tetra(key) != frame_buffer_hi) m.chunk_cache[chunk_cache_slot(key)] = c;
  return c;
}

memory_chunk* find_chunk(memory_state& m, octabyte key) {
  if (memory_chunk* found = indexed_chunk(m, key)) {
    m.last_chunk = found;
    return found;
  }
  memory_chunk* fresh = allocate_chunk(m);
  fresh->key = key;
  index_chunk(m, fresh);
  m.last_chunk = fresh;
  const octabyte frame_chunk = (key - frame_buffer_address) / chunk_bytes;
  if (key >= frame_buffer_address && frame_chunk < frame_buffer_chunks)
    m.frame_chunks[frame_chunk].publish(fresh);
  return fresh;
}

const memory_chunk* existing_chunk(const memory_state& m, octabyte address) {
  return indexed_chunk(m, address & ~octabyte(chunk_bytes - 1));
}

memory_chunk* memory_tree(memory_state& m) {
  if (!m.tree_stale) return m.memory_root;
  // The chunks in key order, each hung in as the right end of the spine
  // of smaller stamps: the one treap that these keys and stamps allow,
  // which is the one that inserting them one by one builds.
  std::vector<memory_chunk*> spine;
  for (const memory_chunk* k : chunks_in_key_order(m)) {
    memory_chunk* c = const_cast<memory_chunk*>(k);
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
  m.memory_root = spine.empty() ? nullptr : spine.front();
  m.tree_stale = false;
  return m.memory_root;
}

const tetra* existing_tetra(const memory_state& m, octabyte address) {
  const memory_chunk* c = existing_chunk(m, address);
  return c != nullptr ? &c->data()[tetra_index(address)] : nullptr;
}

const tetra* peek_tetra(const memory_state& m, octabyte address) {
  if (address < frame_buffer_address) return nullptr;
  const octabyte k = (address - frame_buffer_address) / chunk_bytes;
  if (k >= frame_buffer_chunks) return nullptr;
  const memory_chunk* c = m.frame_chunks[k].load();
  return c != nullptr ? &c->data()[tetra_index(address)] : nullptr;
}

void note_code_change(memory_state& m, memory_chunk* c) {
  c->code_generation++;
  m.code_changes++;
  for (int i = 0; i < chunk_tetras; i++) c->book[i].flags &= byte(~in_block);
}
