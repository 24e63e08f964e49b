// The memory store: a treap of 2048-byte chunks, ordered by key as
// unsigned 64-bit numbers and heap-ordered by stamp (smaller stamps nearer
// the root). Stamps follow a fixed sequence, so the tree's shape depends
// only on the order in which chunks are first touched.
#include "memory/memory.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

#include "sim/fatal.h"
#include "sim/host_memory.h"

memory_state memory;

namespace {

const char out_of_memory_text[] = "Can't allocate any more memory";

// Tree links change only on the simulator thread, but peek_tetra may walk
// them from another one: links are stored with release order (a new chunk
// is complete before it is hung in) and loaded there with acquire order.
void set_link(memory_chunk** link, memory_chunk* target) {
  std::atomic_ref<memory_chunk*>(*link).store(target, std::memory_order_release);
}
const memory_chunk* get_link(memory_chunk* const* link) {
  return std::atomic_ref<memory_chunk*>(*const_cast<memory_chunk**>(link))
      .load(std::memory_order_acquire);
}

}  // namespace

std::size_t memory_limit_from_environment() { return host_memory_limit_from_environment(); }

memory_chunk* allocate_chunk() {
  if (!reserve_host_memory(sizeof(memory_chunk))) panic(out_of_memory_text);
  void* room = std::calloc(1, sizeof(memory_chunk));
  if (room == nullptr) panic(out_of_memory_text);
  memory.chunk_memory_used += sizeof(memory_chunk);
  memory_chunk* c = static_cast<memory_chunk*>(room);
  c->stamp = memory.next_stamp;
  memory.next_stamp += stamp_step;
  return c;
}

memory_chunk* find_chunk(octabyte key) {
  for (memory_chunk* p = memory.memory_root; p != nullptr;) {
    if (p->key == key) {
      memory.last_chunk = p;
      return p;
    }
    p = key < p->key ? p->left : p->right;
  }

  // Insert: the new chunk goes at the first position on the search path
  // whose chunk has a stamp not below the new one; the subtree found there
  // is split around the new key into the new chunk's two subtrees.
  tetra stamp = memory.next_stamp;
  memory_chunk** link = &memory.memory_root;
  while (*link != nullptr && (*link)->stamp < stamp)
    link = key < (*link)->key ? &(*link)->left : &(*link)->right;
  memory_chunk* t = *link;
  memory_chunk* fresh = allocate_chunk();
  fresh->key = key;
  memory_chunk** left_hook = &fresh->left;
  memory_chunk** right_hook = &fresh->right;
  while (t != nullptr) {
    memory_chunk* next;
    if (key < t->key) {
      next = t->left;
      set_link(right_hook, t);
      right_hook = &t->left;
    } else {
      next = t->right;
      set_link(left_hook, t);
      left_hook = &t->right;
    }
    t = next;
  }
  set_link(left_hook, nullptr);
  set_link(right_hook, nullptr);
  set_link(link, fresh);
  memory.last_chunk = fresh;
  return fresh;
}

const memory_tetra* peek_tetra(octabyte address) {
  octabyte key = address & ~octabyte(chunk_bytes - 1);
  for (const memory_chunk* p = get_link(&memory.memory_root); p != nullptr;) {
    if (p->key == key) return &p->tetras[(lo_tetra(address) & 0x7FC) >> 2];
    p = get_link(key < p->key ? &p->left : &p->right);
  }
  return nullptr;
}
