// The real window on a virtual X server (Xvfb, started by each test on a
// display number of its own): a program that draws known pixels is run
// with the window kept open, the window is captured as a screenshot and
// compared pixel for pixel with the expected picture at scale 1, after a
// resize to scale 3, and centred in a window with a border; closing it
// ends the process with the run's code and leaves the picture file. A
// program drawing in a loop while the window repaints is the one that CI
// also runs under ThreadSanitizer.
//
// Without Xvfb the tests are skipped, unless RARIZAV_REQUIRE_XVFB is set
// (CI sets it), which makes a missing server a failure.
#include <gtest/gtest.h>

#if defined(RARIZAV_HAVE_SDL2) && defined(RARIZAV_TEST_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "assemble.h"
#include "drawn_picture.h"
#include "run.h"

namespace {

bool executable_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

void sleep_ms(int ms) { usleep(useconds_t(ms) * 1000); }

// A request that fails (a window that went away between two calls) makes
// that call fail instead of ending the test program.
extern "C" int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Xvfb on a free display, 1024 x 768 with 24-bit colour: a third of it is
// less than 640 x 480, so the window starts at scale 1.
struct virtual_display {
  pid_t pid = -1;
  std::string name;  // ":N"
  Display* x = nullptr;

  virtual_display() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return;
    name = ":" + number;
    x = XOpenDisplay(name.c_str());
    XSetErrorHandler(ignore_x_error);
  }
  ~virtual_display() {
    if (x) XCloseDisplay(x);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  virtual_display(const virtual_display&) = delete;
  virtual_display& operator=(const virtual_display&) = delete;
};

// The simulator running on the virtual display, its two streams in files.
struct windowed_run {
  pid_t pid = -1;
  std::string out_path, err_path;

  windowed_run(const temp_dir& dir, const virtual_display& display, const std::string& program,
               const std::string& png, bool keep) {
    out_path = dir.file("out.txt");
    err_path = dir.file("err.txt");
    pid = fork();
    if (pid == 0) {
      int in = open("/dev/null", O_RDONLY);
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
      setenv("DISPLAY", display.name.c_str(), 1);
      unsetenv("RARIZAV_HEADLESS");
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("WAYLAND_DISPLAY");
      if (!png.empty()) setenv("RARIZAV_PNG", png.c_str(), 1);
      else unsetenv("RARIZAV_PNG");
      if (keep) setenv("RARIZAV_KEEP_WINDOW", "1", 1);
      else unsetenv("RARIZAV_KEEP_WINDOW");
      execl(RARIZAV_PATH, RARIZAV_PATH, program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~windowed_run() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  windowed_run(const windowed_run&) = delete;
  windowed_run& operator=(const windowed_run&) = delete;

  // The exit status as a shell sees it, or -1 when the process has not
  // ended within a minute (a bound that only turns a hang into a failure).
  int wait_for_end() {
    for (int k = 0; k < 6000; k++) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      sleep_ms(10);
    }
    return -1;
  }
};

Window find_named(Display* x, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(x, w, &name) && name) {
    bool same = std::strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(x, w, &root, &parent, &children, &n)) {
    for (unsigned k = 0; k < n && !found; k++) found = find_named(x, children[k], title);
    if (children) XFree(children);
  }
  return found;
}

Window wait_for_window(Display* x) {
  for (int k = 0; k < 2000; k++) {
    if (Window w = find_named(x, DefaultRootWindow(x), "QOXU-Win")) return w;
    sleep_ms(10);
  }
  return 0;
}

enum class shade { black, white, grey, other };

const char* shade_name(shade s) {
  switch (s) {
    case shade::black: return "black";
    case shade::white: return "white";
    case shade::grey: return "grey";
    default: return "another colour";
  }
}

// A screenshot of the window's contents, pixel by pixel.
struct screenshot {
  int width = 0, height = 0;
  std::vector<shade> pixels;
  shade at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

int mask_shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    s++;
  }
  return s;
}

screenshot capture(Display* x, Window w) {
  screenshot shot;
  XWindowAttributes a;
  // Only a mapped window has contents to take.
  if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable) return shot;
  XImage* image = XGetImage(x, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.width = a.width;
  shot.height = a.height;
  for (int y = 0; y < a.height; y++)
    for (int px = 0; px < a.width; px++) {
      unsigned long v = XGetPixel(image, px, y);
      unsigned r = unsigned((v & image->red_mask) >> mask_shift(image->red_mask));
      unsigned g = unsigned((v & image->green_mask) >> mask_shift(image->green_mask));
      unsigned b = unsigned((v & image->blue_mask) >> mask_shift(image->blue_mask));
      shade s = shade::other;
      if (r == 0 && g == 0 && b == 0) s = shade::black;
      else if (r == 255 && g == 255 && b == 255) s = shade::white;
      else if (r == 0x80 && g == 0x80 && b == 0x80) s = shade::grey;
      shot.pixels.push_back(s);
    }
  XDestroyImage(image);
  return shot;
}

// What a window of the given size must show: each machine pixel a square
// of `scale`, the picture at (x0, y0) (the drawing, or all black), grey
// around it.
screenshot expected_shot(int width, int height, int scale, int x0, int y0, bool drawn = true) {
  screenshot shot;
  shot.width = width;
  shot.height = height;
  pixel_set white = drawn ? drawn_white_pixels() : pixel_set{};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      int mx = x - x0, my = y - y0;
      if (mx < 0 || my < 0 || mx >= 320 * scale || my >= 240 * scale) shot.pixels.push_back(shade::grey);
      else shot.pixels.push_back(white.count({mx / scale, my / scale}) ? shade::white : shade::black);
    }
  return shot;
}

// Differences between two shots, the first few described.
std::string differences(const screenshot& got, const screenshot& want) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  std::string d;
  int n = 0;
  for (int y = 0; y < got.height; y++)
    for (int x = 0; x < got.width; x++)
      if (got.at(x, y) != want.at(x, y) && n++ < 8)
        d += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + shade_name(got.at(x, y)) + ", expected " +
             shade_name(want.at(x, y)) + "; ";
  if (n > 0) d += std::to_string(n) + " pixels differ";
  return d;
}

// Takes screenshots until one equals `want`; the last differences when
// none does within ten seconds.
std::string shows_within_a_while(Display* x, Window w, const screenshot& want) {
  std::string d;
  for (int k = 0; k < 500; k++) {
    d = differences(capture(x, w), want);
    if (d.empty()) return d;
    sleep_ms(20);
  }
  return d;
}

// The window is moved to the screen's corner too: a screenshot can only
// take what lies on the screen.
void resize(Display* x, Window w, int width, int height) {
  XMoveResizeWindow(x, w, 0, 0, unsigned(width), unsigned(height));
  XSync(x, False);
}

// The close box: the window manager's request to delete the window.
void close_window(Display* x, Window w) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, w, False, NoEventMask, &e);
  XFlush(x);
}

class window_xvfb : public ::testing::Test {
 protected:
  // The picture file to ask for; none when the build cannot write one.
  std::string picture_path() const {
#ifdef RARIZAV_HAVE_PNG
    return dir.file("frame.png");
#else
    return "";
#endif
  }
  static void expect_the_drawing_in(const std::string& png) {
    if (png.empty()) return;
    grey_picture p = read_png(png);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 240);
    EXPECT_EQ(wrong_pixels(p, drawn_white_pixels()), 0);
  }

  void SetUp() override {
    if (!executable_on_path("Xvfb")) {
      if (std::getenv("RARIZAV_REQUIRE_XVFB")) FAIL() << "Xvfb is not installed";
      GTEST_SKIP() << "Xvfb is not installed";
    }
    ASSERT_NE(display.x, nullptr) << "the virtual X server did not start";
  }
  virtual_display display;
  temp_dir dir;
};

TEST_F(window_xvfb, the_picture_at_scale_1_then_3_then_centred_and_closing_ends_the_run) {
  std::string program = assemble(dir, "draw", drawing_program());
  std::string png = picture_path();
  windowed_run run(dir, display, program, png, true);
  Window w = wait_for_window(display.x);
  ASSERT_NE(w, Window(0)) << read_file(run.err_path);

  EXPECT_EQ(shows_within_a_while(display.x, w, expected_shot(320, 240, 1, 0, 0)), "");
  resize(display.x, w, 960, 720);
  EXPECT_EQ(shows_within_a_while(display.x, w, expected_shot(960, 720, 3, 0, 0)), "");
  resize(display.x, w, 1000, 760);
  EXPECT_EQ(shows_within_a_while(display.x, w, expected_shot(1000, 760, 3, 20, 20)), "");

  // The run is over but the window stays until it is closed.
  EXPECT_EQ(read_file(run.err_path), "(The run is over; close the window to end.)\n");
  close_window(display.x, w);
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_EQ(read_file(run.out_path), "");
  expect_the_drawing_in(png);
}

// A window kept after the run ends at a termination signal or the
// interrupt key as well as at its close, with 128 plus the signal; the
// picture file was written before the wait.
TEST_F(window_xvfb, a_kept_window_ends_at_a_signal) {
  std::string program = assemble(dir, "draw", drawing_program());
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    std::string png = picture_path();
    if (!png.empty()) std::remove(png.c_str());
    windowed_run run(dir, display, program, png, true);
    Window w = wait_for_window(display.x);
    ASSERT_NE(w, Window(0)) << read_file(run.err_path);
    bool waiting = false;
    for (int k = 0; k < 2000 && !waiting; k++) {
      waiting = read_file(run.err_path) == "(The run is over; close the window to end.)\n";
      if (!waiting) sleep_ms(10);
    }
    ASSERT_TRUE(waiting) << read_file(run.err_path);
    kill(run.pid, signal);
    EXPECT_EQ(run.wait_for_end(), 128 + signal);
    expect_the_drawing_in(png);
  }
}

// A run that ends before its program is in memory, with the window kept:
// the window still paints (black) and answers, and closing it ends the
// process with the run's code.
TEST_F(window_xvfb, a_kept_window_after_a_failed_start_can_be_closed) {
  windowed_run run(dir, display, dir.file("nothere"), "", true);
  Window w = wait_for_window(display.x);
  ASSERT_NE(w, Window(0)) << read_file(run.err_path);
  EXPECT_EQ(shows_within_a_while(display.x, w, expected_shot(320, 240, 1, 0, 0, false)), "");
  close_window(display.x, w);
  EXPECT_EQ(run.wait_for_end(), 253);
  const std::string name = dir.file("nothere");
  EXPECT_EQ(read_file(run.err_path), "Can't open the object file " + name + " or " + name +
                                         ".qxo!\n(The run is over; close the window to end.)\n");
}

// Closing the window while the program still runs ends the process with
// code 0 from the GUI thread; the picture file is written on that way out
// too.
TEST_F(window_xvfb, closing_during_the_run_still_leaves_the_picture) {
  std::string program = assemble(dir, "endless", drawing_program("again   JMP     again\n"));
  std::string png = picture_path();
  windowed_run run(dir, display, program, png, false);
  Window w = wait_for_window(display.x);
  ASSERT_NE(w, Window(0)) << read_file(run.err_path);
  EXPECT_EQ(shows_within_a_while(display.x, w, expected_shot(320, 240, 1, 0, 0)), "");
  close_window(display.x, w);
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_EQ(read_file(run.err_path), "");
  expect_the_drawing_in(png);
}

// A program that writes the frame buffer two million times while the
// window repaints, leaving the drawn picture; the window closes itself at
// the end of the run. Under ThreadSanitizer, standard error would carry
// its reports.
TEST_F(window_xvfb, drawing_in_a_loop_while_the_window_repaints) {
  std::string program = assemble(dir, "loop", drawing_program(R"(        SETL    $5,#1000            ; row 102, byte 16
        SETML   $6,#1E
        ORL     $6,#8480            ; 2000000 times, an even number
again   LDTU    $7,$1,$5
        XOR     $7,$7,$2            ; all 32 pixels flip
        STTU    $7,$1,$5
        SUB     $6,$6,1
        PBP     $6,again
        TRAP    0,Halt,0
)"));
  std::string png = picture_path();
  windowed_run run(dir, display, program, png, false);
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_EQ(read_file(run.err_path), "");
  expect_the_drawing_in(png);
}

}  // namespace

#else

TEST(window_xvfb, needs_the_display_library_and_xlib) {
  if (std::getenv("RARIZAV_REQUIRE_XVFB")) FAIL() << "built without SDL2 or Xlib";
  GTEST_SKIP() << "built without SDL2 or Xlib";
}

#endif
