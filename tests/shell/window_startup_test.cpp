// The start-up's part in the window: a painter that is waiting when the
// simulator starts is released only after the program is loaded and the
// picture cleared, and then shows what the object file put into the frame
// buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "qxo_writer.h"
#include "run.h"
#include "shell/window.h"
#include "sim/options.h"
#include "sim/startup.h"
#include "sim/simulator.h"
#include "startup_setup.h"

namespace {

int wakes = 0;
void count_wake() { wakes++; }

TEST(window_startup, the_painter_waits_for_the_loaded_program) {
  window = window_state{};
  simulator s;
  s.startup.memory_ready = [](simulator&) { release_painter(); };
  temp_dir dir;
  qxo_writer b;
  b.preamble_plain();
  b.loc(0x100).data({0x00000000});              // TRAP 0,Halt,0
  b.loc(0x5000000000000028).data({0x80000001});  // row 1: pixels 7 and 24
  write_file(dir.file("p.qxo"), b.postamble(255, {0x100}).bytes());
  std::vector<std::string> words = {dir.file("p.qxo")};

  // Left over from before: start-up clears it.
  for (tetra& w : window.frame_bits) w = 0xFFFFFFFF;
  window.wake = count_wake;
  s.memory.repaint_request = request_repaint;
  wakes = 0;
  std::atomic<bool> painted{false};
  std::thread painter([&] {
    read_frame_buffer(s.memory);
    painted = true;
  });
  EXPECT_FALSE(window.memory_ready_event.is_signalled());
  startup_setup::start_with(s, words);
  bool released = window.memory_ready_event.is_signalled();
  EXPECT_TRUE(released) << "start-up did not release the painter";
  if (!released) window.memory_ready_event.signal();   // so that the painter ends
  painter.join();
  EXPECT_TRUE(painted);
  EXPECT_GE(wakes, 1) << "loading into the frame buffer asks for a repaint";

  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(window.frame_bits);
  std::vector<int> lit;
  for (int n = 0; n < 4 * frame_words; n++)
    if (bytes[n] != 0) lit.push_back(n);
  // Memory bytes #80 at offset 40 and #01 at 43: pixel 7 of row 1 is the
  // least significant bit of byte 40 of the picture, pixel 24 the most
  // significant of byte 43.
  EXPECT_EQ(lit, (std::vector<int>{40, 43}));
  EXPECT_EQ(bytes[40], 0x01);
  EXPECT_EQ(bytes[43], 0x80);
  window = window_state{};
}

}  // namespace
