// The window itself, opened on the display library's offscreen driver so
// that no display is needed: its title and size, every pixel of a drawn
// pattern against the frame buffer's layout in memory, and repaint
// requests arriving as events for the GUI thread.
#include "window_env.h"
#include "window_fixture.h"

#ifdef RARIZAV_HAVE_SDL2
#include <SDL.h>

#include <signal.h>

#include <array>
#include <cstring>

namespace {

class window_display : public window_fixture {
 protected:
  scoped_environment env{{{"SDL_VIDEODRIVER", "offscreen"}, {"RARIZAV_HEADLESS", nullptr}}};

  void SetUp() override {
    window_fixture::SetUp();
    if (!open_frame_window(memory)) GTEST_SKIP() << "the offscreen video driver is not available";
  }
  void TearDown() override {
    close_frame_window();
    window_fixture::TearDown();
  }

  // The colour of pixel (x, y) of the window as drawn: true for white,
  // false for black; any other colour fails the test.
  static bool shown_white(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(frame_window());
    EXPECT_NE(s, nullptr);
    if (s == nullptr) return false;
    SDL_LockSurface(s);
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 pixel = 0;
    std::memcpy(&pixel, row + x * s->format->BytesPerPixel,
                std::min<std::size_t>(sizeof pixel, s->format->BytesPerPixel));
    SDL_UnlockSurface(s);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, s->format, &r, &g, &b);
    bool is_white = r == 255 && g == 255 && b == 255;
    bool is_black = r == 0 && g == 0 && b == 0;
    EXPECT_TRUE(is_white || is_black) << "pixel (" << x << "," << y << ") is neither";
    return is_white;
  }

  static int queued_repaints() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
  }
};

TEST_F(window_display, title_and_client_area) {
  EXPECT_STREQ(SDL_GetWindowTitle(frame_window()), "QOXU-Win");
  int w = 0, h = 0;
  SDL_GetWindowSize(frame_window(), &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_TRUE(frame_window_is_open());
}

TEST_F(window_display, untouched_memory_paints_black) {
  paint_frame_buffer();
  for (int y = 0; y < 240; y += 7)
    for (int x = 0; x < 320; x += 3) ASSERT_FALSE(shown_white(x, y)) << x << "," << y;
}

TEST_F(window_display, every_pixel_follows_its_bit_in_memory) {
  // A pattern with no symmetry: bit (x mod 8) of byte 40y + x/8 of
  // memory from #5000000000000000 is pixel (x, y), 1 white.
  std::array<unsigned char, 9600> bytes{};
  tetra seed = 12345;
  for (unsigned char& b : bytes) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<unsigned char>(seed >> 16);
  }
  for (int n = 0; n < 9600; n++) store_byte(frame_buffer_address + octabyte(n), bytes[n]);
  paint_frame_buffer();
  int wrong = 0;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) {
      bool expected = (bytes[40 * y + x / 8] >> (x % 8) & 1) != 0;
      if (shown_white(x, y) != expected && wrong++ < 10)
        ADD_FAILURE() << "pixel (" << x << "," << y << ")";
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(window_display, the_edge_pixels_of_the_picture) {
  store_byte(0x5000000000000000, 0x81);          // (0,0) and (7,0)
  store_byte(0x5000000000000028, 0x01);          // (0,1)
  store_tetra(0x500000000000257C, 0xFFFFFFFF);   // (288..319, 239)
  paint_frame_buffer();
  EXPECT_TRUE(shown_white(0, 0));
  EXPECT_FALSE(shown_white(1, 0));
  EXPECT_TRUE(shown_white(7, 0));
  EXPECT_FALSE(shown_white(8, 0));
  EXPECT_TRUE(shown_white(0, 1));
  EXPECT_FALSE(shown_white(287, 239));
  EXPECT_TRUE(shown_white(288, 239));
  EXPECT_TRUE(shown_white(319, 239));
  EXPECT_FALSE(shown_white(319, 238));
  store_tetra(0x500000000000257C, 0x0000FFFF);
  paint_frame_buffer();
  EXPECT_FALSE(shown_white(303, 239));
  EXPECT_TRUE(shown_white(304, 239));
  EXPECT_TRUE(shown_white(319, 239));
}

TEST_F(window_display, requests_reach_the_gui_thread_as_one_event) {
  SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
  ASSERT_EQ(memory.repaint_request, &request_repaint);
  memory_value(0x5000000000000000) = 1;
  find_tetra(0x5000000000000100);
  EXPECT_EQ(queued_repaints(), 1);
  paint_frame_buffer();   // takes the request
  SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
  find_tetra(0x5000000000000100);
  EXPECT_EQ(queued_repaints(), 1);
  find_tetra(0x5000000100000000);
  EXPECT_EQ(queued_repaints(), 1);
  SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
}

bool sigint_blocked() {
  sigset_t set;
  sigemptyset(&set);
  pthread_sigmask(SIG_BLOCK, nullptr, &set);
  return sigismember(&set, SIGINT) == 1;
}

TEST_F(window_display, closing_the_window_removes_the_request_and_gives_sigint_back) {
  // The interrupt key belongs to the simulator thread while the window is
  // open; the GUI thread keeps it blocked.
  EXPECT_TRUE(sigint_blocked());
  close_frame_window();
  EXPECT_FALSE(frame_window_is_open());
  EXPECT_EQ(memory.repaint_request, nullptr);
  EXPECT_FALSE(sigint_blocked());
  find_tetra(0x5000000000000000);   // must not reach a window that is gone
}

}  // namespace

#else

TEST(window_display, not_built_without_the_display_library) {
  simulator s;
  EXPECT_FALSE(open_frame_window(s.memory));
  EXPECT_FALSE(frame_window_is_open());
}

#endif
