// A fresh simulated machine for the I/O tests: memory rooted as at
// start-up, the handle table initialised, and helpers that reach simulated
// memory through find_tetra alone, independently of the copy routines.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/machine.h"
#include "io/sim_io.h"
#include "memory/memory.h"
#include "run.h"
#include "sim/options.h"

constexpr octabyte data_segment = 0x2000000000000000;

inline void poke_byte(octabyte address, byte b) {
  memory_tetra* t = find_tetra(address);
  int s = 8 * (3 - int(address & 3));
  t->value = (t->value & ~(tetra(0xFF) << s)) | (tetra(b) << s);
}
inline byte peek_byte(octabyte address) {
  return byte(find_tetra(address)->value >> (8 * (3 - int(address & 3))));
}
inline void poke_bytes(octabyte address, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); i++) poke_byte(address + i, byte(bytes[i]));
}
inline std::string peek_bytes(octabyte address, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; i++) s += char(peek_byte(address + i));
  return s;
}
// An octabyte's two's-complement negative, as the primitives return it.
constexpr octabyte minus(octabyte n) { return 0 - n; }

struct io_test : ::testing::Test {
  temp_dir dir;
  std::FILE* console_file = nullptr;

  void SetUp() override {
    memory = memory_state{};
    memory.memory_root = allocate_chunk();
    memory.memory_root->key = 0x4000000000000000;
    memory.last_chunk = memory.memory_root;
    cycle = cycle_state{};
    options = option_state{};
    io = io_state{};
    sim_file_init();
  }
  void TearDown() override {
    for (int h = 3; h < sim_file_count; h++)
      if (io.sim_files[h].stream) std::fclose(io.sim_files[h].stream);
    if (console_file) std::fclose(console_file);
    io = io_state{};
    // A run never frees its chunks; a test gives back the ones it made.
    free_chunks(memory.memory_root);
    memory = memory_state{};
  }
  static void free_chunks(memory_chunk* c) {
    if (c == nullptr) return;
    free_chunks(c->left);
    free_chunks(c->right);
    std::free(c);
  }

  // Makes the console read `text` instead of the host's standard input.
  void console_reads(const std::string& text) {
    if (console_file) std::fclose(console_file);
    write_file(dir.file("console"), text);
    console_file = std::fopen(dir.file("console").c_str(), "rb");
    ASSERT_NE(console_file, nullptr);
    io = io_state{};
    io.console = console_file;
    sim_file_init();
  }

  // Places a zero-terminated name in simulated memory and opens it.
  octabyte open(byte handle, const std::string& path, octabyte mode,
                octabyte name_address = data_segment + 0x10000) {
    poke_bytes(name_address, path + std::string(1, '\0'));
    return Fopen(handle, name_address, mode);
  }
};
