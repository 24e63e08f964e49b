// A fresh simulator whose memory has its root and a fresh window record
// (the window's is the process's), the painter released; simulated memory is written byte by byte, and the
// picture is read back pixel by pixel from the host's monochrome layout
// (rows of 40 bytes, the most significant bit of a byte leftmost, 1 white).
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fresh_simulator.h"
#include "memory/memory.h"
#include "shell/window.h"

class window_fixture : public ::testing::Test, public with_simulator {
 protected:
  // Tests may call SetUp again to start over: it makes a new simulator.
  void SetUp() override {
    renew();
    window = window_state{};
    machine_setup::add_memory_root(memory);
    window.memory_ready_event.signal();
  }
  void TearDown() override { window = window_state{}; }

  void store_byte(octabyte address, unsigned value) {
    machine_setup::store_byte(memory, address, byte(value));
  }
  void store_tetra(octabyte address, tetra value) { memory_value(address) = value; }
  bool read_frame_buffer() { return ::read_frame_buffer(memory); }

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
