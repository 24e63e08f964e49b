// Gives back what a test's memory store and loader allocated, then resets
// them. A run never frees its chunks or names; tests do, so that leak
// checking sees only real leaks.
#pragma once
#include <cstdlib>

#include "core/machine.h"
#include "memory/loader.h"
#include "memory/memory.h"

inline void free_chunk_tree(memory_chunk* c) {
  while (c != nullptr) {
    free_chunk_tree(c->left);
    memory_chunk* right = c->right;
    std::free(c);
    c = right;
  }
}

inline void reset_store() {
  free_chunk_tree(memory.memory_root);
  memory = memory_state{};
}

inline void reset_loader() {
  for (source_file& f : loader.source_files) std::free(f.name);
  loader = loader_state{};
  cycle = cycle_state{};  // current_file -1, current_line 0
}
