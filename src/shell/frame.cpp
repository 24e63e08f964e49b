// The frame buffer's picture and the handshake between the simulator
// thread and the painter; nothing here needs a display.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "memory/memory.h"
#include "shell/window.h"

window_state window;

namespace {

const char headless_variable[] = "RARIZAV_HEADLESS";
const char video_driver_variable[] = "SDL_VIDEODRIVER";
const char display_variable[] = "DISPLAY";
const char wayland_display_variable[] = "WAYLAND_DISPLAY";
const char keep_window_variable[] = "RARIZAV_KEEP_WINDOW";
constexpr int screen_share = 3;  // the starting window covers at most a third

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

// The painter reads values that the simulator thread may be storing.
tetra load_value(const tetra& value) {
  return std::atomic_ref<tetra>(const_cast<tetra&>(value)).load(std::memory_order_relaxed);
}

// The records of frame-buffer chunk k, or null while the chunk does not
// exist. Once found they are kept: chunks never move and are never freed.
const tetra* frame_chunk_records(const memory_state& m, int k) {
  if (window.frame_chunk[k] == nullptr)
    window.frame_chunk[k] = peek_tetra(m, frame_buffer_address + octabyte(k) * chunk_bytes);
  return window.frame_chunk[k];
}

}  // namespace

one_shot_event& one_shot_event::operator=(const one_shot_event& other) {
  signalled.store(other.is_signalled(), std::memory_order_release);
  on_signal = other.on_signal;
  return *this;
}

void one_shot_event::signal() {
  signalled.store(true, std::memory_order_release);
  signalled.notify_all();
  if (on_signal != nullptr) on_signal();
}

void one_shot_event::wait() const {
  while (!signalled.load(std::memory_order_acquire)) signalled.wait(false, std::memory_order_acquire);
}

tetra frame_word(tetra t) {
  // Reverse the bits of each byte, then lay the bytes out in memory order.
  t = (t >> 1 & 0x55555555) | (t & 0x55555555) << 1;
  t = (t >> 2 & 0x33333333) | (t & 0x33333333) << 2;
  t = (t >> 4 & 0x0F0F0F0F) | (t & 0x0F0F0F0F) << 4;
  if constexpr (std::endian::native == std::endian::little) t = __builtin_bswap32(t);
  return t;
}

void clear_frame_bits() { std::memset(window.frame_bits, 0, sizeof window.frame_bits); }

void release_painter() {
  clear_frame_bits();
  window.memory_ready_event.signal();
}

void release_painter_if_waiting() {
  if (!window.memory_ready_event.is_signalled()) release_painter();
}

void request_repaint(memory_state&) {
  if (window.wake == nullptr) return;
  if (window.repaint_pending.value.load(std::memory_order_acquire)) return;
  if (!window.repaint_pending.value.exchange(true, std::memory_order_acq_rel)) window.wake();
}

bool read_frame_buffer(memory_state& memory) {
  window.memory_ready_event.wait();
  // From here on, any access asks for another paint.
  window.repaint_pending.value.store(false, std::memory_order_seq_cst);
  memory.painting = true;
  bool changed = false;
  for (int k = 0; k < frame_chunks; k++) {
    const tetra* records = frame_chunk_records(memory, k);
    int first = k * chunk_tetras;
    int last = std::min(frame_words, first + chunk_tetras);
    for (int i = first; i < last; i++) {
      tetra word = records ? frame_word(load_value(records[i - first])) : 0;
      if (word != window.frame_bits[i]) {
        window.frame_bits[i] = word;
        changed = true;
      }
    }
  }
  memory.painting = false;
  return changed;
}

display_settings display_settings_from_environment() {
  display_settings s;
  s.headless = std::getenv(headless_variable);
  s.video_driver = std::getenv(video_driver_variable);
  s.display = std::getenv(display_variable);
  s.wayland_display = std::getenv(wayland_display_variable);
  s.keep_window = std::getenv(keep_window_variable);
  return s;
}

namespace {
// The display library's video drivers that put nothing on a screen: a
// window kept open there could never be closed.
const char* const screenless_drivers[] = {"dummy", "offscreen"};

bool same_name(const char* a, std::size_t n, const char* b) {
  if (std::strlen(b) != n) return false;
  for (std::size_t k = 0; k < n; k++)
    if (std::tolower(static_cast<unsigned char>(a[k])) != b[k]) return false;
  return true;
}

// Whether the chosen drivers (a comma-separated list, any case) may put
// the window where no one sees it: any of them without a screen.
bool may_have_no_screen(const char* drivers) {
  if (!is_set(drivers)) return false;
  for (const char* p = drivers;;) {
    const char* end = std::strchr(p, ',');
    const std::size_t n = end ? std::size_t(end - p) : std::strlen(p);
    for (const char* screenless : screenless_drivers)
      if (same_name(p, n, screenless)) return true;
    if (!end) return false;
    p = end + 1;
  }
}
}  // namespace

bool keep_window_wanted(const display_settings& s) {
  return is_set(s.keep_window) && std::strcmp(s.keep_window, "0") != 0 && !may_have_no_screen(s.video_driver);
}

picture_place place_picture(int window_width, int window_height) {
  int scale = std::max(1, std::min(window_width / frame_width, window_height / frame_height));
  return {scale, (window_width - scale * frame_width) / 2, (window_height - scale * frame_height) / 2};
}

int starting_scale(int screen_width, int screen_height, int usable_width, int usable_height) {
  long long share = (long long)screen_width * screen_height / screen_share;
  int scale = 1;
  for (int s = 2;; s++) {
    long long w = (long long)s * frame_width, h = (long long)s * frame_height;
    if (w * h > share || w > usable_width || h > usable_height) break;
    scale = s;
  }
  return scale;
}

bool display_wanted(const display_settings& s) {
  if (is_set(s.headless) && std::strcmp(s.headless, "0") != 0) return false;
  return is_set(s.video_driver) || is_set(s.display) || is_set(s.wayland_display);
}
