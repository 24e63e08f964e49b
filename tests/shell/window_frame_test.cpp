// The picture of the frame buffer: which pixel each bit of memory from
// #5000000000000000 lights, what the painter's reading does and does not
// touch, and the one-shot event that releases it.
#include <atomic>
#include <chrono>
#include <thread>

#include "window_fixture.h"

namespace {

class window_frame : public window_fixture {};

using pixels = std::vector<std::pair<int, int>>;

pixels row_run(int y, int x0, int x1) {
  pixels v;
  for (int x = x0; x <= x1; x++) v.push_back({x, y});
  return v;
}

struct store {
  octabyte address;
  tetra value;
  bool whole_tetra;   // else one byte
};

struct picture_case {
  const char* name;
  std::vector<store> stores;
  pixels lit;   // in row order, left to right
};

const picture_case picture_cases[] = {
    {"nothing_written_is_black", {}, {}},
    {"bit_0_of_the_first_byte_is_the_top_left_pixel", {{0x5000000000000000, 0x01, false}}, {{0, 0}}},
    {"bit_7_is_the_eighth_pixel", {{0x5000000000000000, 0x80, false}}, {{7, 0}}},
    {"the_second_byte_holds_pixels_8_to_15", {{0x5000000000000001, 0x03, false}}, {{8, 0}, {9, 0}}},
    {"a_row_is_40_bytes", {{0x5000000000000028, 0x01, false}}, {{0, 1}}},
    {"the_last_byte_of_a_row", {{0x5000000000000027, 0x80, false}}, {{319, 0}}},
    // Offset #803 = 51 rows and 11 bytes: in the second chunk.
    {"across_a_chunk_boundary", {{0x5000000000000803, 0x80, false}}, {{95, 51}}},
    // Offset #2000 = 204 rows and 32 bytes: the fifth chunk.
    {"in_the_last_chunk", {{0x5000000000002000, 0x01, false}}, {{256, 204}}},
    {"the_last_tetra_is_the_end_of_the_last_row",
     {{0x500000000000257C, 0xFFFFFFFF, true}}, row_run(239, 288, 319)},
    {"past_the_frame_buffer_nothing_shows",
     {{0x5000000000002580, 0xFFFFFFFF, true}, {0x5000000000002800, 0xFFFFFFFF, true}}, {}},
    {"the_most_significant_byte_of_a_tetra_comes_first",
     {{0x5000000000000004, 0x01000080, true}}, {{32, 0}, {63, 0}}},
};

TEST_F(window_frame, each_bit_lights_its_pixel) {
  for (const picture_case& c : picture_cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const store& s : c.stores) {
      if (s.whole_tetra) store_tetra(s.address, s.value);
      else store_byte(s.address, s.value);
    }
    read_frame_buffer();
    EXPECT_EQ(white_pixels(), c.lit);
    TearDown();
  }
}

TEST_F(window_frame, a_changed_tetra_shows_only_its_new_bits) {
  store_tetra(0x5000000000000000, 0xFFFFFFFF);
  EXPECT_TRUE(read_frame_buffer());
  EXPECT_EQ(white_pixels(), row_run(0, 0, 31));
  store_tetra(0x5000000000000000, 0x0000FFFF);
  EXPECT_TRUE(read_frame_buffer());
  EXPECT_EQ(white_pixels(), row_run(0, 16, 31));
  EXPECT_FALSE(read_frame_buffer()) << "nothing changed since the last reading";
}

TEST_F(window_frame, chunks_made_after_a_reading_are_seen_by_the_next) {
  read_frame_buffer();
  EXPECT_EQ(white_pixels(), pixels{});
  store_byte(0x5000000000001000, 0x01);   // offset 4096: row 102, byte 16
  store_byte(0x5000000000000000, 0x01);
  EXPECT_TRUE(read_frame_buffer());
  EXPECT_EQ(white_pixels(), (pixels{{0, 0}, {128, 102}}));
}

int repaints = 0;
void count_repaint(memory_state&) { repaints++; }

TEST_F(window_frame, reading_makes_no_chunk_asks_no_repaint_and_leaves_the_cache) {
  memory.repaint_request = count_repaint;
  repaints = 0;
  memory_chunk* cached = memory.last_chunk;
  read_frame_buffer();
  EXPECT_EQ(memory_tree()->left, nullptr);
  EXPECT_EQ(memory_tree()->right, nullptr);
  EXPECT_EQ(memory.last_chunk, cached);
  EXPECT_EQ(repaints, 0);
  EXPECT_FALSE(memory.painting);
  // A frame-buffer chunk that exists is read without being cached either.
  store_byte(0x5000000000000000, 0x01);
  repaints = 0;
  memory.last_chunk = memory_tree();
  read_frame_buffer();
  EXPECT_EQ(memory.last_chunk, memory_tree());
  EXPECT_EQ(repaints, 0);
}

TEST_F(window_frame, clearing_makes_every_pixel_black) {
  for (tetra& w : window.frame_bits) w = 0xFFFFFFFF;
  clear_frame_bits();
  EXPECT_EQ(white_pixels(), pixels{});
}

TEST_F(window_frame, the_painter_waits_until_memory_is_ready) {
  window = window_state{};
  store_byte(0x5000000000000000, 0x01);
  std::atomic<bool> done{false};
  std::thread painter([&] {
    read_frame_buffer();
    done = true;
  });
  // Not a measure of speed: however slow the host, the painter must not
  // get past the wait before the event is signalled.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  window.memory_ready_event.signal();
  painter.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(white_pixels(), (pixels{{0, 0}}));
  // Signalled once, it stays so: the next reading does not wait.
  read_frame_buffer();
  EXPECT_TRUE(window.memory_ready_event.is_signalled());
}

TEST_F(window_frame, the_painter_reads_while_the_simulator_grows_the_tree) {
  // The GUI thread reads through the read-only lookup while this thread
  // inserts chunks everywhere (the frame buffer's among them); every
  // picture it makes shows bits that were stored, never stray ones.
  store_byte(0x5000000000000000, 0x01);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread painter([&] {
    while (!stop) {
      read_frame_buffer();
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(window.frame_bits);
      for (int n = 0; n < 4 * frame_words; n++) {
        unsigned allowed = n == 0 ? 0x80 : (n == 0x1000 ? 0x80 : 0);
        if (bytes[n] & ~allowed) bad++;
      }
    }
  });
  for (octabyte k = 0; k < 2000; k++) find_tetra(0x0000000100000000 + (k * 0x9E3779B97F4A7C15 & ~octabyte(0x7FF)));
  store_byte(0x5000000000001000, 0x01);
  for (octabyte k = 0; k < 2000; k++) find_tetra(0x2000000000000000 + k * 2048);
  stop = true;
  painter.join();
  EXPECT_EQ(bad, 0);
  read_frame_buffer();
  EXPECT_EQ(white_pixels(), (pixels{{0, 0}, {128, 102}}));
}

struct display_case {
  const char* name;
  display_settings settings;
  bool wanted;
};

const display_case display_cases[] = {
    {"nothing_set", {}, false},
    {"an_x_display", {nullptr, nullptr, ":0", nullptr}, true},
    {"a_wayland_display", {nullptr, nullptr, nullptr, "wayland-0"}, true},
    {"a_chosen_driver", {nullptr, "offscreen", nullptr, nullptr}, true},
    {"empty_values_are_unset", {"", "", "", ""}, false},
    {"headless_forced", {"1", "offscreen", ":0", "wayland-0"}, false},
    {"headless_any_other_value", {"yes", nullptr, ":0", nullptr}, false},
    {"headless_0_is_not_forced", {"0", nullptr, ":0", nullptr}, true},
    {"headless_empty_is_not_forced", {"", nullptr, ":0", nullptr}, true},
};

TEST(window_choice, when_a_display_is_looked_for) {
  for (const display_case& c : display_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display_wanted(c.settings), c.wanted);
  }
}

}  // namespace
