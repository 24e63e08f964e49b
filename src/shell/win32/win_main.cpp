// The Windows program's entry: a console for all text, the argument
// vector from the command line or from the two start-up dialogs, then the
// window, whose creation starts the simulator thread.
#include "shell/win32/win_shell.h"

#include <commdlg.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <climits>
#include <cstdio>

#include "platform/platform.h"
#include "shell/command_tail.h"
#include "shell/shell_run.h"
#include "shell/win32/resource.h"
#include "shell/window.h"
#include "base/fatal.h"
#include "io/sim_io.h"
#include "platform/process.h"
#include "sim/simulator.h"
#include "sim/startup.h"

HANDLE memory_ready_event = nullptr;
simulator* shell_simulator = nullptr;

namespace {

// The argument vector that the command line or the dialogs make, for the
// shell's machine.
startup_state arguments;

const char exiting_title[] = "Exiting";
const char no_console_text[] = "Could not open Console";
// The message box's text: the sim layer's line without its line end.
const char too_many_arguments_box[] = "Too many command line arguments";
const char no_window_text[] = "Could not open the window\n";
const char waiting_note[] = "(The run is over; press a key in the console to end.)\n";
const char console_title[] = "QOXU";
const char memory_ready_name[] = "VRE";
const char setup_dialog_name[] = "INITDLG";
// The file-open dialog's one filter: its description, then its pattern.
const char object_file_filter[] = "QXO-Files (*.QXO)\0*.qxo\0";
const char object_file_extension[] = "qxo";
constexpr DWORD open_dialog_flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;  // #1004
constexpr DWORD open_dialog_title_length = 512;

char object_file_buffer[MAX_PATH] = "";  // 260 bytes

// Whether the end of the run waits for a key press in the console, so that
// what the run said can be read before the console goes: when the dialogs
// started the run (nobody else holds the console), and when
// RARIZAV_KEEP_WINDOW asks for the window to stay. Once the run is over,
// its exit code is kept here.
bool hold_after_run = false;
std::atomic<int> finished_run_code{INT_MIN};

// The set-up dialog's check boxes, in the order their words are appended.
struct setup_box {
  int id;
  const char* option_word;
};
const setup_box setup_boxes[] = {
    {SETUP_REGISTER_STACK, "-r"}, {SETUP_STATISTICS, "-s"}, {SETUP_PROFILE, "-P"},
    {SETUP_VERBOSE, "-v"},        {SETUP_QUIET, "-q"},      {SETUP_INTERACTIVE, "-i"},
    {SETUP_INTERACT_AFTER_HALT, "-I"},
};

[[noreturn]] void exit_with_box(const char* text, int code) {
  MessageBoxA(nullptr, text, exiting_title, MB_OK);
  end_process_at_once(code);
}

void append_word(const char* word) {
  arguments.arg_vector[arguments.arg_count++] = word;
  arguments.arg_vector[arguments.arg_count] = nullptr;
}

// Binds `stream` to the standard handle `which` in text mode, unbuffered.
void bind_stream(std::FILE* stream, DWORD which, const char* mode) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(GetStdHandle(which)), _O_TEXT);
  std::FILE* f = fd == -1 ? nullptr : _fdopen(fd, mode);
  if (f != nullptr) *stream = *f;
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

void open_console() {
  // A process that has a console already (a command prompt handed its own
  // on) keeps it and its standard handles.
  if (!AllocConsole() && GetLastError() != ERROR_ACCESS_DENIED)
    exit_with_box(no_console_text, exit_usage);
  SetConsoleTitleA(console_title);
  bind_stream(stdout, STD_OUTPUT_HANDLE, "w");
  bind_stream(stdin, STD_INPUT_HANDLE, "r");
  bind_stream(stderr, STD_ERROR_HANDLE, "w");
}

void show_open_dialog() {
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFilter = object_file_filter;
  dialog.lpstrFile = object_file_buffer;
  dialog.nMaxFile = sizeof object_file_buffer;
  dialog.nMaxFileTitle = open_dialog_title_length;
  dialog.Flags = open_dialog_flags;
  dialog.lpstrDefExt = object_file_extension;
  GetOpenFileNameA(&dialog);  // a cancelled dialog leaves the buffer empty
}

// OK is the only way out: the cancel command of Escape and of the close
// box is not handled.
INT_PTR CALLBACK setup_dialog_procedure(HWND dialog, UINT message, WPARAM w, LPARAM) {
  if (message != WM_COMMAND || LOWORD(w) != SETUP_OK) return FALSE;
  for (const setup_box& box : setup_boxes)
    if (IsDlgButtonChecked(dialog, box.id) == BST_CHECKED) append_word(box.option_word);
  EndDialog(dialog, 1);
  return TRUE;
}

// Waits for a key to be pressed in the console, whatever standard input
// is; a key that is only a shift, Ctrl or Alt does not count, Ctrl-C does.
// Keys typed before the wait do not count either.
void wait_for_key_press() {
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  const bool has_mode = GetConsoleMode(input, &mode);
  SetConsoleMode(input, 0);  // Ctrl-C as a key, not as the interrupt
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD event;
    DWORD got = 0;
    if (!ReadConsoleInputA(input, &event, 1, &got) || got == 0) break;
    if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) continue;
    WORD key = event.Event.KeyEvent.wVirtualKeyCode;
    if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU && key != VK_CAPITAL) break;
  }
  if (has_mode) SetConsoleMode(input, mode);
  CloseHandle(input);
}

// The last thing before the process ends, on whichever thread ends it.
void at_process_end(int code) {
  if (!hold_after_run) return;
  finished_run_code.store(code);
  release_painter_if_waiting();
  std::fputs(waiting_note, stderr);
  wait_for_key_press();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  open_console();                                                        // 1
  memory_ready_event = CreateEventA(nullptr, TRUE, FALSE, memory_ready_name);  // 2
  window.memory_ready_event.on_signal = [] { SetEvent(memory_ready_event); };
  const char* tail = command_tail(GetCommandLineA());
  hold_after_run = *tail == '\0' || keep_window_wanted(display_settings_from_environment());
  before_process_end = at_process_end;
  if (*tail == '\0') {                                                   // 3
    show_open_dialog();
    DialogBoxParamA(nullptr, setup_dialog_name, nullptr, setup_dialog_procedure, 0);
    append_word(object_file_buffer);
  } else if (!split_command_line(arguments, tail)) {
    exit_with_box(too_many_arguments_box, exit_usage);
  }
  shell_simulator = &rarizav::simulator_of(make_shell_machine(words_of(arguments)));
  flush_program_output = [] { flush_program_files(*shell_simulator); };
  if (!create_main_window(instance, show)) {                             // 4 to 6
    std::fputs(no_window_text, stderr);
    end_run(shell_simulator->streams, exit_usage);
  }
  int code = run_message_loop();                                         // 7
  // Only a window destroyed by other means gets here; the simulator may
  // still be running, or waiting after the run for the key that ends it.
  if (int finished = finished_run_code.load(); finished != INT_MIN) code = finished;
  end_process_from_another_thread(code);
}
