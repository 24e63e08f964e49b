// The frame-buffer window: a 320 x 240 monochrome picture of the 9600
// bytes of simulated memory from #5000000000000000, one bit per pixel.
//
// Two threads meet here. The simulator thread asks for repaints (through
// its memory's repaint_request, whenever it touches an address whose high tetra
// is #50000000) and releases the painter once the program is loaded. The
// GUI thread, the process's main thread, owns the window and paints it.
// Without a display the program runs headless: no window, no second
// thread, and the simulator on the main thread.
#pragma once
#include <atomic>

#include "arith/octabyte.h"
#include "memory/memory.h"
#include "memory/segments.h"

struct simulator;

constexpr int frame_width = 320;
constexpr int frame_height = 240;
constexpr int frame_row_bytes = frame_width / 8;                  // 40
constexpr int frame_words = frame_row_bytes * frame_height / 4;   // 2400
constexpr int frame_chunks = (4 * frame_words + chunk_bytes - 1) / chunk_bytes;  // 5
static_assert(frame_chunks <= frame_buffer_chunks, "the painter reads only published chunks");

// An event that is signalled once and stays signalled: every wait after
// the signal returns at once. Copies like a bool, so that the record that
// holds it can be reset as a whole.
struct one_shot_event {
  std::atomic<bool> signalled{false};
  // Called by signal() once the event is signalled, for a host whose
  // painter waits on an event of its own; null when there is none.
  void (*on_signal)() = nullptr;
  one_shot_event() = default;
  one_shot_event(const one_shot_event& other)
      : signalled(other.is_signalled()), on_signal(other.on_signal) {}
  one_shot_event& operator=(const one_shot_event& other);
  void signal();
  void wait() const;
  bool is_signalled() const { return signalled.load(std::memory_order_acquire); }
};

// A flag shared between the threads, with ordered access; copies like a bool.
struct pending_flag {
  std::atomic<bool> value{false};
  pending_flag() = default;
  pending_flag(const pending_flag& other) : value(other.value.load()) {}
  pending_flag& operator=(const pending_flag& other) {
    value.store(other.value.load());
    return *this;
  }
};

struct window_state {
  // The picture in the host's monochrome bitmap layout: rows top to
  // bottom, 40 bytes a row, the most significant bit of each byte the
  // leftmost pixel, 1 white and 0 black. Byte n is byte
  // #5000000000000000 + n of simulated memory with its bits reversed.
  tetra frame_bits[frame_words] = {};
  // Signalled by the start-up once the program is loaded; the painter
  // waits for it before it first reads simulated memory.
  one_shot_event memory_ready_event;
  // Set by a repaint request, cleared by the painter as it starts to
  // read: while it is set a repaint is on its way, and further requests
  // cost one load.
  pending_flag repaint_pending;
  // Wakes the GUI thread for a repaint; null while there is no window.
  void (*wake)() = nullptr;
  // The records of the frame buffer's chunks as the painter has found
  // them (chunks never move). Valid for one memory store: a test that
  // resets the memory resets this record too.
  const tetra* frame_chunk[frame_chunks] = {};
  // The memory that the window shows: the shell's simulator's, set when
  // the window opens.
  memory_state* memory = nullptr;
};
extern window_state window;

// The word of frame_bits that shows the memory tetra `t`: its four bytes
// in memory order, each with its bits reversed.
tetra frame_word(tetra t);

// Sets every word of frame_bits to zero (black).
void clear_frame_bits();

// Clears the picture and releases the painter: start-up calls it (through
// the simulator's memory_ready) once the program is in memory.
void release_painter();

// The same for the end of a run that never got its program into memory
// (an object file that cannot be opened, or a bad one): a window kept
// after such a run would wait for ever before its first paint and answer
// nothing. Does nothing once the painter is released.
void release_painter_if_waiting();

// The repaint request of the memory store (its repaint_request): marks a
// repaint pending and wakes the GUI thread when none was. Without a
// window it does nothing.
void request_repaint(memory_state& m);

// The painter's reading phase: waits for memory_ready_event, sets m's
// painting flag, reads the 2400 tetras of the frame buffer of `m` into
// frame_bits (a chunk that does not exist reads as zero and is not
// created), clears the flag. Reads only through peek_tetra, so it may run
// on the GUI thread while the simulator runs. Returns whether frame_bits
// changed.
bool read_frame_buffer(memory_state& m);

// What decides whether to look for a display, from the environment:
// RARIZAV_HEADLESS, SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY (null
// when unset); and RARIZAV_KEEP_WINDOW, which keeps the window open after
// the run until it is closed.
struct display_settings {
  const char* headless = nullptr;
  const char* video_driver = nullptr;
  const char* display = nullptr;
  const char* wayland_display = nullptr;
  const char* keep_window = nullptr;
};
display_settings display_settings_from_environment();

// Whether a display may be there: not when RARIZAV_HEADLESS is set to
// anything but "" or "0"; otherwise when a video driver is chosen
// explicitly or DISPLAY or WAYLAND_DISPLAY is set.
bool display_wanted(const display_settings& settings);

// Whether the window stays open after the run: RARIZAV_KEEP_WINDOW set to
// anything but "" or "0", and no video driver chosen that has no screen
// ("dummy", "offscreen", in any case, alone or in SDL_VIDEODRIVER's list),
// where nothing could ever close the window.
bool keep_window_wanted(const display_settings& settings);

// The window's size is free; the picture is drawn at a whole-number scale,
// each machine pixel a square of scale x scale window pixels, centred, with
// a grey border around it where the window is wider or taller.
constexpr unsigned char border_grey = 0x80;
struct picture_place {
  int scale;
  int x, y;  // the picture's top-left corner in the window
};
// The largest scale at which the picture fits a window of the given size
// (at least 1; a smaller window shows the middle of the picture).
picture_place place_picture(int window_width, int window_height);
// The scale the window starts at: the largest whole number s for which the
// window, 320s x 240s, covers at most a third of the screen's area and
// fits in the part of the screen that windows may use; at least 1.
int starting_scale(int screen_width, int screen_height, int usable_width, int usable_height);

// Opens the window "QOXU-Win" on the calling thread, which becomes the GUI
// thread, to show memory `m`, and installs m's repaint request. False,
// with nothing changed, when the build has no window code, when no
// display is wanted, or when the display cannot be opened: then the
// program runs headless.
bool open_frame_window(memory_state& m);

// Whether the window is open.
bool frame_window_is_open();

// A paint: read_frame_buffer, then the whole picture drawn at the top
// left of the window. On the GUI thread only.
void paint_frame_buffer();

// Starts `run_simulator` (which never returns) on a thread of its own and
// runs the window's event loop on the calling thread: paints when asked or
// uncovered, and ends the process with code 0 when the window is closed.
// Never returns; the simulator thread ends the process.
[[noreturn]] void run_frame_window(void (*run_simulator)());

// For the end of the process, on the simulator thread: when the window is
// open and keep_window_wanted says so, shows the final picture,
// says on standard error that the window is waiting, and waits until the
// window is closed, which then ends the process with `code`, or until a
// termination signal or the interrupt key ends it with 128 plus the
// signal. Returns at once otherwise (and on any other thread).
void hold_window_after_run(int code);

// Closes the window and the display connection (for tests; a run never
// closes the window).
void close_frame_window();

// The window itself, for a test that looks at its pixels; null when
// there is none.
struct SDL_Window;
SDL_Window* frame_window();
