// The host shell on Windows: the console, the start-up dialogs, the
// frame-buffer window and its message loop.
#pragma once
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct simulator;

// The manual-reset event "VRE": signalled once by the start-up after
// loading; the painter waits for it before its first read.
extern HANDLE memory_ready_event;

// The simulator of the shell's machine (shell/shell_run.h): the window
// shows its memory and its thread runs it.
extern simulator* shell_simulator;

// Registers the class "QOXU-Win" and creates the window, which starts
// the simulator thread as it is created; then shows it with `show` and
// paints it once. False when the window cannot be made.
bool create_main_window(HINSTANCE instance, int show);

// The message loop; returns the quit message's parameter.
int run_message_loop();
