// The frame-buffer window on the host's display, and the GUI thread's
// event loop. Built with the display library when the build found it;
// otherwise every run is headless.
#include "shell/window.h"

#ifdef RARIZAV_HAVE_SDL2

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "memory/memory.h"
#include "sim/fatal.h"
#include "sim/startup.h"

namespace {

const char window_title[] = "QOXU-Win";
const char wayland_driver[] = "wayland";
const char x11_driver[] = "x11";
const char runtime_dir_variable[] = "XDG_RUNTIME_DIR";

// After a paint, memory is looked at once more this long afterwards: a
// store that lands while the painter reads (when requests are held back)
// or just after a request was answered is shown then.
constexpr Uint32 settle_milliseconds = 40;

// Repaints asked for by the program come at most this often, so that a
// program drawing in a tight loop does not keep the display busy.
constexpr Uint64 repaint_interval_milliseconds = 10;

// A stopped simulator thread is waited for this long before the process
// ends anyway.
constexpr int park_wait_milliseconds = 1000;

// Parks the simulator thread when the window is closed.
constexpr int park_signal = SIGUSR2;

struct sdl_window_state {
  SDL_Window* main_window = nullptr;
  SDL_Surface* picture = nullptr;   // frame_bits seen as a 1-bit surface
  Uint32 repaint_event = 0;
  pthread_t simulator_thread{};
  bool simulator_started = false;
  std::atomic<bool> simulator_parked{false};
};
sdl_window_state sdl;

void push_repaint_event() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = sdl.repaint_event;
  SDL_PushEvent(&e);
}

void set_sigint_blocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// The video subsystem on a real display: the driver the user chose, or
// else the one that DISPLAY or WAYLAND_DISPLAY names. SDL's fall-backs to
// drivers without a screen are not taken on its own initiative.
bool open_display(const display_settings& s) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The picture is copied into the window's own pixels: no graphics
  // renderer (and none of its threads) is needed for 320 x 240 bits.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (s.video_driver != nullptr && *s.video_driver != '\0') {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    SDL_Quit();
    return false;
  }
  const char* candidates[2] = {};
  int n = 0;
  // A Wayland socket is found in XDG_RUNTIME_DIR unless it is named by a
  // full path; without either, the library would only complain.
  const char* runtime_dir = std::getenv(runtime_dir_variable);
  if (s.wayland_display != nullptr && *s.wayland_display != '\0' &&
      (*s.wayland_display == '/' || (runtime_dir != nullptr && *runtime_dir != '\0')))
    candidates[n++] = wayland_driver;
  if (s.display != nullptr && *s.display != '\0') candidates[n++] = x11_driver;
  for (int k = 0; k < n; k++) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates[k]);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    SDL_Quit();
  }
  return false;
}

void draw_picture() {
  SDL_Surface* target = SDL_GetWindowSurface(sdl.main_window);
  if (target == nullptr) return;
  SDL_Rect place = {0, 0, frame_width, frame_height};
  SDL_BlitSurface(sdl.picture, nullptr, target, &place);
  SDL_UpdateWindowSurface(sdl.main_window);
}

extern "C" void park_simulator(int) {
  sdl.simulator_parked.store(true, std::memory_order_release);
  for (;;) pause();
}

// Closing the window ends the process with code 0. The simulator thread
// is stopped where it is first, so that no stream changes under the
// flush; it may be blocked inside a stream, which is then not flushed.
[[noreturn]] void end_from_window() {
  if (sdl.simulator_started) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = park_simulator;
    sigemptyset(&action.sa_mask);
    sigaction(park_signal, &action, nullptr);
    if (pthread_kill(sdl.simulator_thread, park_signal) == 0)
      for (int k = 0; k < park_wait_milliseconds && !sdl.simulator_parked.load(std::memory_order_acquire); k++)
        SDL_Delay(1);
  }
  end_process_from_another_thread(exit_normal);
}

bool is_window_event(const SDL_Event& e, Uint8 which) {
  return e.type == SDL_WINDOWEVENT && e.window.event == which;
}

}  // namespace

bool open_frame_window() {
  if (sdl.main_window != nullptr) return true;
  display_settings settings = display_settings_from_environment();
  if (!display_wanted(settings)) return false;
  // SIGINT belongs to the simulator thread: the display library's threads
  // and the GUI thread keep it blocked.
  set_sigint_blocked(true);
  if (!open_display(settings)) {
    set_sigint_blocked(false);
    return false;
  }
  sdl.repaint_event = SDL_RegisterEvents(1);
  sdl.main_window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     frame_width, frame_height, SDL_WINDOW_SHOWN);
  sdl.picture = SDL_CreateRGBSurfaceWithFormatFrom(window.frame_bits, frame_width, frame_height, 1,
                                                   frame_row_bytes, SDL_PIXELFORMAT_INDEX1MSB);
  if (sdl.repaint_event == Uint32(-1) || sdl.main_window == nullptr || sdl.picture == nullptr) {
    close_frame_window();
    return false;
  }
  const SDL_Color colours[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};  // bit 0 black, 1 white
  SDL_SetPaletteColors(sdl.picture->format->palette, colours, 0, 2);
  window.repaint_pending.value.store(false);
  window.wake = push_repaint_event;
  memory.repaint_request = request_repaint;
  return true;
}

bool frame_window_is_open() { return sdl.main_window != nullptr; }

SDL_Window* frame_window() { return sdl.main_window; }

void paint_frame_buffer() {
  if (sdl.main_window == nullptr) return;
  read_frame_buffer();
  draw_picture();
}

void close_frame_window() {
  if (memory.repaint_request == request_repaint) memory.repaint_request = nullptr;
  window.wake = nullptr;
  if (sdl.picture != nullptr) SDL_FreeSurface(sdl.picture);
  if (sdl.main_window != nullptr) SDL_DestroyWindow(sdl.main_window);
  sdl.picture = nullptr;
  sdl.main_window = nullptr;
  SDL_Quit();
  set_sigint_blocked(false);
}

void run_frame_window() {
  std::thread simulator([] {
    set_sigint_blocked(false);
    simulator_main();
  });
  sdl.simulator_thread = simulator.native_handle();
  sdl.simulator_started = true;
  simulator.detach();
  bool settle_due = false;
  Uint64 last_repaint = 0;
  for (;;) {
    SDL_Event e;
    int got = settle_due ? SDL_WaitEventTimeout(&e, settle_milliseconds) : SDL_WaitEvent(&e);
    if (!got) {
      // Time-out, or a failed wait: look at memory once more.
      if (!settle_due) SDL_Delay(settle_milliseconds);
      settle_due = false;
      if (read_frame_buffer()) {
        draw_picture();
        settle_due = true;
      }
      continue;
    }
    if (e.type == SDL_QUIT || is_window_event(e, SDL_WINDOWEVENT_CLOSE)) end_from_window();
    if (e.type == sdl.repaint_event) {
      Uint64 since = SDL_GetTicks64() - last_repaint;
      if (since < repaint_interval_milliseconds)
        SDL_Delay(Uint32(repaint_interval_milliseconds - since));
      last_repaint = SDL_GetTicks64();
    }
    if (e.type == sdl.repaint_event || is_window_event(e, SDL_WINDOWEVENT_EXPOSED) ||
        is_window_event(e, SDL_WINDOWEVENT_SHOWN) || is_window_event(e, SDL_WINDOWEVENT_RESTORED) ||
        is_window_event(e, SDL_WINDOWEVENT_SIZE_CHANGED)) {
      paint_frame_buffer();
      settle_due = true;
    }
  }
}

#else  // no display library: always headless

#include "sim/fatal.h"

bool open_frame_window() { return false; }
bool frame_window_is_open() { return false; }
SDL_Window* frame_window() { return nullptr; }
void paint_frame_buffer() {}
void close_frame_window() {}

void run_frame_window() {
  // open_frame_window never succeeds in this build, so nothing gets here.
  panic("The frame-buffer window is not built in");
}

#endif
