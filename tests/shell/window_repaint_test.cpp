// Repaint requests from the simulated program's loads and stores: any
// access whose high tetra is #50000000 asks, nothing else does, and
// requests coalesce until the painter starts reading.
#include "../core/core_fixture.h"
#include "shell/window.h"

namespace {

// Global because the wake hook is a plain function pointer with no context argument; SetUp sets it
// back to zero so counts don't leak between tests.
int wakes = 0;
void count_wake() { wakes++; }

class window_repaint : public core_cycle {
 protected:
  void SetUp() override {
    core_cycle::SetUp();
    window = window_state{};
    // read_frame_buffer waits for this event, and here it runs on the test's own thread, so
    // without the signal the tests that read the picture would hang.
    window.memory_ready_event.signal();
    window.wake = count_wake;
    memory.repaint_request = request_repaint;
    wakes = 0;
  }
  void TearDown() override { window = window_state{}; }
  // Performs `op` $201,$200,0 with $200 = address.
  void access(int op, octabyte address) {
    g[200] = address;
    load({instr(op, 201, 200, 0)});
    step();
  }
};

constexpr int LDBI = 0x81, LDOI = 0x8D, STBI = 0xA1, STOI = 0xAD, CSWAPI = 0x95;

struct access_case {
  const char* name;
  int op;
  octabyte address;
  int wakes;
};

// The picture is 9600 (#2580) bytes, so #2578 is its last octabyte; later addresses still wake the
// painter as long as the high tetra is #50000000.
const access_case access_cases[] = {
    {"store_of_an_octabyte", STOI, 0x5000000000000000, 1},
    {"store_of_a_byte", STBI, 0x5000000000000123, 1},
    {"load_of_an_octabyte", LDOI, 0x5000000000002578, 1},
    {"load_of_a_byte", LDBI, 0x5000000000000007, 1},
    {"swap", CSWAPI, 0x5000000000000010, 1},
    {"past_the_picture_but_high_tetra_50000000", STOI, 0x5000000000002580, 1},
    {"top_of_the_high_tetra", LDOI, 0x50000000FFFFFFF8, 1},
    {"high_tetra_50000001", STOI, 0x5000000100000000, 0},
    {"high_tetra_50000001_load", LDOI, 0x5000000100000008, 0},
    {"just_below", LDOI, 0x4FFFFFFFFFFFFFF8, 0},
    {"data_segment", STOI, 0x2000000000000000, 0},
};

TEST_F(window_repaint, frame_buffer_accesses_ask_for_a_repaint) {
  for (const access_case& c : access_cases) {
    SCOPED_TRACE(c.name);
    // A request still pending from the previous case would absorb this one, and the count would
    // stay 0.
    window.repaint_pending = pending_flag{};
    wakes = 0;
    access(c.op, c.address);
    EXPECT_EQ(wakes, c.wakes);
  }
}

TEST_F(window_repaint, requests_coalesce_until_the_painter_reads) {
  g[202] = 0xFF;
  access(STOI, 0x5000000000000000);
  access(LDOI, 0x5000000000000008);
  access(STBI, 0x5000000000000100);
  EXPECT_EQ(wakes, 1) << "one wake while a repaint is pending";
  read_frame_buffer(memory);
  access(LDOI, 0x5000000000000000);
  EXPECT_EQ(wakes, 2) << "the painter's reading opens the way for the next request";
  access(LDOI, 0x5000000000000000);
  EXPECT_EQ(wakes, 2);
}

TEST_F(window_repaint, requests_before_the_window_exists_are_harmless) {
  window.wake = nullptr;
  access(STOI, 0x5000000000000000);
  // A request with nobody to wake must not stay pending, or the first one after the hook is set
  // would be coalesced with it and wake nothing.
  EXPECT_FALSE(window.repaint_pending.value.load());
  // The window appears: its first request gets through.
  window.wake = count_wake;
  access(STOI, 0x5000000000000000);
  EXPECT_EQ(wakes, 1);
}

TEST_F(window_repaint, a_store_shows_in_the_next_reading) {
  // Memory is big-endian and bit 0 of a byte is its leftmost pixel, while the picture has the
  // leftmost pixel in the top bit, so each byte arrives bit-reversed: #01 at offset 40 reads back
  // as #80, and #80 at offset 47 as #01.
  g[201] = 0x0100000000000080;   // the bytes #01 and #80 at the ends
  load({instr(STOI, 201, 200, 0)});
  g[200] = 0x5000000000000028;  // row 1
  step();
  read_frame_buffer(memory);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(window.frame_bits);
  EXPECT_EQ(bytes[40], 0x80) << "pixel (0,1) is the most significant bit of the row's first byte";
  EXPECT_EQ(bytes[47], 0x01) << "pixel (63,1) is the least significant bit of its eighth byte";
}

}  // namespace
