// A fresh simulated machine for the I/O tests: memory rooted as at
// start-up, the handle table initialised, and helpers that reach simulated
// memory through find_tetra alone, independently of the copy routines.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/machine.h"
#include "io/sim_io.h"
#include "machine_setup.h"
#include "memory/memory.h"
#include "run.h"
#include "sim/options.h"

using machine_setup::byte_at;
using machine_setup::store_byte;

inline void poke_bytes(octabyte address, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); i++) store_byte(address + i, byte(bytes[i]));
}
inline std::string peek_bytes(octabyte address, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; i++) s += char(byte_at(address + i));
  return s;
}
// An octabyte's two's-complement negative, as the primitives return it.
constexpr octabyte minus(octabyte n) { return 0 - n; }

struct io_test : ::testing::Test {
  temp_dir dir;
  std::FILE* console_file = nullptr;

  void SetUp() override {
    state_reset::reset_all_state();
    machine_setup::fresh_memory();
    sim_file_init();
  }
  void TearDown() override {
    for (int h = 3; h < sim_file_count; h++)
      if (io.sim_files[h].stream) std::fclose(io.sim_files[h].stream);
    if (console_file) std::fclose(console_file);
    state_reset::reset_all_state();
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
