// The window "QOXU-Win": its procedure, the painting of the frame buffer
// through a monochrome bitmap, and the repaint requests of the simulator.
#include <atomic>

#include "memory/memory.h"
#include "shell/shell_run.h"
#include "shell/win32/win_shell.h"
#include "shell/window.h"
#include "sim/simulator.h"
#include "sim/startup.h"

namespace {

const char window_class_name[] = "QOXU-Win";
const char window_title[] = "QOXU-Win";
constexpr UINT class_style = CS_HREDRAW | CS_VREDRAW;  // #0003
constexpr DWORD window_style = WS_CAPTION;             // #00C00000: caption and border only
constexpr DWORD source_copy = SRCCOPY;                 // #CC0020

// A store that lands while the painter reads asks for no repaint; this
// long after a paint that changed the picture, memory is looked at again.
constexpr UINT settle_timer = 1;
constexpr UINT settle_milliseconds = 40;

std::atomic<HWND> main_window{nullptr};

DWORD WINAPI simulator_thread(LPVOID) { run_shell_machine(); }

// The repaint request: the whole client area, without erasing. (The
// window cannot be resized, so this is the client rectangle of every
// paint; the simulator thread need not read a rectangle the GUI thread
// writes.) Requests made before the window is known are answered by its
// first paint, which reads memory after them.
void invalidate_window() {
  if (HWND w = main_window.load()) InvalidateRect(w, nullptr, FALSE);
}

void paint_frame_buffer(HWND w, HDC dc) {
  WaitForSingleObject(memory_ready_event, INFINITE);
  if (read_frame_buffer(shell_simulator->memory)) SetTimer(w, settle_timer, settle_milliseconds, nullptr);
  HBITMAP picture = CreateBitmap(frame_width, frame_height, 1, 1, window.frame_bits);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(source, picture);
  BitBlt(dc, 0, 0, frame_width, frame_height, source, 0, 0, source_copy);
  SelectObject(source, previous);
  DeleteDC(source);
  DeleteObject(picture);
}

LRESULT CALLBACK window_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CREATE:
      CreateThread(nullptr, 0, simulator_thread, nullptr, 0, nullptr);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint_frame_buffer(w, dc);  // the whole picture at the top left, clipped
      EndPaint(w, &ps);
      return 0;
    }
    case WM_TIMER:
      KillTimer(w, settle_timer);
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcA(w, message, wp, lp);
  }
}

}  // namespace

bool create_main_window(HINSTANCE instance, int show) {
  window.wake = invalidate_window;
  window.memory = &shell_simulator->memory;
  shell_simulator->memory.repaint_request = request_repaint;
  WNDCLASSA c = {};
  c.style = class_style;
  c.lpfnWndProc = window_procedure;
  c.hInstance = instance;
  c.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  c.lpszClassName = window_class_name;
  if (!RegisterClassA(&c)) return false;
  HWND w = CreateWindowExA(0, window_class_name, window_title, window_style, CW_USEDEFAULT,
                           CW_USEDEFAULT, frame_width, frame_height, nullptr, nullptr, instance,
                           nullptr);
  if (w == nullptr) return false;
  main_window.store(w);
  ShowWindow(w, show);
  // The keyboard stays with the console, where the program and the
  // debugger read what is typed; the window only shows, in front of it.
  if (HWND console = GetConsoleWindow()) {
    SetForegroundWindow(console);
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  UpdateWindow(w);
  return true;
}

int run_message_loop() {
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return int(m.wParam);
}
