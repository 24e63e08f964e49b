// The frame-buffer window on the host's display, and the GUI thread's
// event loop. Built with the display library when the build found it;
// otherwise every run is headless.
#include "shell/window.h"

#ifdef RARIZAV_HAVE_SDL2

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "shell/display_library.h"
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "memory/memory.h"
#include "base/fatal.h"
#include "sim/simulator.h"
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

const char waiting_note[] = "(The run is over; close the window to end.)\n";

struct sdl_window_state {
  SDL_Window* main_window = nullptr;
  SDL_Surface* picture = nullptr;   // frame_bits seen as a 1-bit surface
  SDL_Surface* unscaled = nullptr;  // the picture in the window's pixel format
  Uint32 repaint_event = 0;
  pthread_t simulator_thread{};
  bool simulator_started = false;
  std::atomic<bool> simulator_parked{false};
  bool keep_after_run = false;
  // Set by the simulator thread once the run is over and the window is
  // kept: closing it then ends the process with run_exit_code.
  std::atomic<bool> run_over{false};
  std::atomic<int> run_exit_code{0};
};
sdl_window_state sdl;

// True on the simulator thread that run_frame_window starts.
thread_local bool on_simulator_thread = false;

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

// The picture in the target's pixel format, 320 x 240; null when it cannot
// be made.
SDL_Surface* unscaled_picture(const SDL_Surface* target) {
  if (sdl.unscaled != nullptr && sdl.unscaled->format->format != target->format->format) {
    SDL_FreeSurface(sdl.unscaled);
    sdl.unscaled = nullptr;
  }
  if (sdl.unscaled == nullptr)
    sdl.unscaled = SDL_CreateRGBSurfaceWithFormat(0, frame_width, frame_height, 0, target->format->format);
  if (sdl.unscaled == nullptr || SDL_BlitSurface(sdl.picture, nullptr, sdl.unscaled, nullptr) != 0) return nullptr;
  return sdl.unscaled;
}

// Each pixel of `from` becomes a square of `scale` pixels of `to`, from
// (x, y) on; rows and columns outside `to` are left out. Each picture row
// is widened once and then copied to the rows below it.
void copy_scaled(const SDL_Surface* from, SDL_Surface* to, int scale, int x, int y) {
  const int bpp = from->format->BytesPerPixel;
  const int first_column = std::max(0, -x), end_column = std::min(frame_width * scale, to->w - x);
  if (first_column >= end_column) return;
  const std::size_t span = std::size_t(end_column - first_column) * std::size_t(bpp);
  Uint8* widened = nullptr;
  for (int row = 0; row < frame_height * scale; row++) {
    int ty = y + row;
    if (ty < 0 || ty >= to->h) continue;
    Uint8* line = static_cast<Uint8*>(to->pixels) + ty * to->pitch + (x + first_column) * bpp;
    if (widened != nullptr && row % scale != 0) {
      std::memcpy(line, widened, span);
      continue;
    }
    const Uint8* source = static_cast<const Uint8*>(from->pixels) + (row / scale) * from->pitch;
    for (int column = first_column; column < end_column; column++)
      std::memcpy(line + (column - first_column) * bpp, source + (column / scale) * bpp, std::size_t(bpp));
    widened = line;
  }
}

void draw_picture() {
  SDL_Surface* target = SDL_GetWindowSurface(sdl.main_window);
  if (target == nullptr) return;
  SDL_Surface* picture = unscaled_picture(target);
  if (picture == nullptr) return;
  picture_place place = place_picture(target->w, target->h);
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, border_grey, border_grey, border_grey));
  if (SDL_LockSurface(target) != 0) return;
  if (SDL_LockSurface(picture) == 0) {
    copy_scaled(picture, target, place.scale, place.x, place.y);
    SDL_UnlockSurface(picture);
  }
  SDL_UnlockSurface(target);
  SDL_UpdateWindowSurface(sdl.main_window);
}

// The window's starting scale, from the first screen.
int scale_for_screen() {
  SDL_DisplayMode mode;
  SDL_Rect usable;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, mode.w, mode.h};
  return starting_scale(mode.w, mode.h, usable.w, usable.h);
}

extern "C" void park_simulator(int) {
  sdl.simulator_parked.store(true, std::memory_order_release);
  for (;;) pause();
}

// Closing the window ends the process with code 0. The simulator thread
// is stopped where it is first, so that no stream changes under the
// flush; it may be blocked inside a stream, which is then not flushed.
[[noreturn]] void end_from_window() {
  // After the run the simulator thread waits in hold_window_after_run and
  // has flushed everything; the hook has run.
  if (sdl.run_over.load(std::memory_order_acquire))
    end_process_from_another_thread(sdl.run_exit_code.load(std::memory_order_acquire));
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

bool open_frame_window(memory_state& m) {
  if (sdl.main_window != nullptr) return true;
  display_settings settings = display_settings_from_environment();
  if (!display_wanted(settings)) return false;
  if (!load_display_library()) return false;
  // SIGINT belongs to the simulator thread: the display library's threads
  // and the GUI thread keep it blocked.
  set_sigint_blocked(true);
  if (!open_display(settings)) {
    set_sigint_blocked(false);
    return false;
  }
  sdl.repaint_event = SDL_RegisterEvents(1);
  int scale = scale_for_screen();
  sdl.main_window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     scale * frame_width, scale * frame_height,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (sdl.main_window != nullptr) SDL_SetWindowMinimumSize(sdl.main_window, frame_width, frame_height);
  sdl.keep_after_run = keep_window_wanted(settings);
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
  window.memory = &m;
  m.repaint_request = request_repaint;
  return true;
}

bool frame_window_is_open() { return sdl.main_window != nullptr; }

SDL_Window* frame_window() { return sdl.main_window; }

void paint_frame_buffer() {
  if (sdl.main_window == nullptr || window.memory == nullptr) return;
  read_frame_buffer(*window.memory);
  draw_picture();
}

void close_frame_window() {
  if (window.memory != nullptr && window.memory->repaint_request == request_repaint)
    window.memory->repaint_request = nullptr;
  window.memory = nullptr;
  window.wake = nullptr;
  if (sdl.picture != nullptr) SDL_FreeSurface(sdl.picture);
  if (sdl.unscaled != nullptr) SDL_FreeSurface(sdl.unscaled);
  if (sdl.main_window != nullptr) SDL_DestroyWindow(sdl.main_window);
  sdl.picture = nullptr;
  sdl.unscaled = nullptr;
  sdl.main_window = nullptr;
  SDL_Quit();
  set_sigint_blocked(false);
}

void hold_window_after_run(int code) {
  if (!on_simulator_thread || sdl.main_window == nullptr || !sdl.keep_after_run) return;
  release_painter_if_waiting();
  sdl.run_exit_code.store(code, std::memory_order_release);
  sdl.run_over.store(true, std::memory_order_release);
  std::fputs(waiting_note, stderr);
  std::fflush(stderr);
  push_repaint_event();  // the final picture
  for (;;) pause();
}

void run_frame_window(void (*run_simulator)()) {
  std::thread simulator_thread([run_simulator] {
    on_simulator_thread = true;
    set_sigint_blocked(false);
    run_simulator();
  });
  sdl.simulator_thread = simulator_thread.native_handle();
  sdl.simulator_started = true;
  simulator_thread.detach();
  bool settle_due = false;
  Uint64 last_repaint = 0;
  for (;;) {
    SDL_Event e;
    int got = settle_due ? SDL_WaitEventTimeout(&e, settle_milliseconds) : SDL_WaitEvent(&e);
    if (!got) {
      // Time-out, or a failed wait: look at memory once more.
      if (!settle_due) SDL_Delay(settle_milliseconds);
      settle_due = false;
      if (read_frame_buffer(*window.memory)) {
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

#include "base/fatal.h"
#include "sim/simulator.h"

bool open_frame_window(memory_state&) { return false; }
bool frame_window_is_open() { return false; }
void hold_window_after_run(int) {}
SDL_Window* frame_window() { return nullptr; }
void paint_frame_buffer() {}
void close_frame_window() {}

void run_frame_window(void (*)()) {
  // open_frame_window never succeeds in this build, so nothing gets here.
  panic("The frame-buffer window is not built in");
}

#endif
