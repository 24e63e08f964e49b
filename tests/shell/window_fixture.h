// A fresh memory store with its root and a fresh window record, the
// painter released; simulated memory is written byte by byte, and the
// picture is read back pixel by pixel from the host's monochrome layout
// (rows of 40 bytes, the most significant bit of a byte leftmost, 1 white).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "memory/memory.h"
#include "shell/window.h"

class window_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    release_memory();
    memory_chunk* root = allocate_chunk();
    root->key = 0x4000000000000000;
    memory.memory_root = memory.last_chunk = root;
    window = window_state{};
    window.memory_ready_event.signal();
  }
  void TearDown() override {
    window = window_state{};
    release_memory();
  }
  static void release_memory() {
    free_chunks(memory.memory_root);
    memory = memory_state{};
  }
  static void free_chunks(memory_chunk* c) {
    if (c == nullptr) return;
    free_chunks(c->left);
    free_chunks(c->right);
    std::free(c);
  }

  // Simulated memory is big-endian: the byte at the lowest address is the
  // tetra's most significant.
  static void store_byte(octabyte address, unsigned value) {
    int shift = 8 * (3 - int(address & 3));
    memory_tetra* t = find_tetra(address);
    t->value = (t->value & ~(tetra(0xFF) << shift)) | tetra(value & 0xFF) << shift;
  }
  static void store_tetra(octabyte address, tetra value) { find_tetra(address)->value = value; }

  static bool white(int x, int y) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(window.frame_bits);
    return (bytes[40 * y + x / 8] >> (7 - x % 8) & 1) != 0;
  }
  static std::vector<std::pair<int, int>> white_pixels() {
    std::vector<std::pair<int, int>> v;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++)
        if (white(x, y)) v.push_back({x, y});
    return v;
  }
};
