// Looks at the Windows program's windows from outside, as a user's tools
// would, and reports what it finds on standard output, one fact a line:
//
//   probe window         the window "QOXU-Win", once it shows: its style,
//                        its client rectangle in screen coordinates,
//                        whether it answers a message within 5 s; and the
//                        event "VRE": missing, signalled or not
//   probe setup PATH ID...
//                        reports the file-open dialog's file type and
//                        whether its read-only box shows, puts PATH into
//                        its file name and accepts it; then reports the set-up dialog and its
//                        controls, says "ready" and waits for a line on
//                        standard input (time for a screenshot); then
//                        sends the cancel command, reports whether the
//                        dialog is still there, clicks the boxes ID...
//                        and OK.
//   probe message        reports the text of the message box "Exiting"
//                        and presses its OK
//   probe desktop        makes and destroys a window, so that Wine's
//                        desktop is up before the runs that are watched
//
// Every wait gives up after a minute with exit code 2.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int wait_steps = 600;  // of 100 ms
const char setup_caption[] = "QOXU-Setup Dialog";
const char dialog_class[] = "#32770";

[[noreturn]] void give_up(const char* what) {
  std::printf("timeout %s\n", what);
  std::fflush(stdout);
  std::exit(2);
}

HWND wait_for_window(const char* class_name, const char* title, bool shown = false) {
  for (int k = 0; k < wait_steps; k++) {
    HWND w = FindWindowA(class_name, title);
    if (w != nullptr && (!shown || IsWindowVisible(w))) return w;
    Sleep(100);
  }
  give_up(title ? title : class_name);
}

// The file-open dialog: a dialog box of this thread-less kind that is not
// the set-up dialog.
HWND wait_for_open_dialog() {
  for (int k = 0; k < wait_steps; k++) {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, dialog_class, nullptr)) != nullptr) {
      char title[128] = "";
      GetWindowTextA(w, title, sizeof title);
      if (std::strcmp(title, setup_caption) != 0 && IsWindowVisible(w)) return w;
    }
    Sleep(100);
  }
  give_up("file-open dialog");
}

void report_window() {
  HWND w = wait_for_window("QOXU-Win", "QOXU-Win", true);
  RECT outer, client;
  GetWindowRect(w, &outer);
  GetClientRect(w, &client);
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  std::printf("style %08lx\n", static_cast<unsigned long>(GetWindowLongA(w, GWL_STYLE)));
  std::printf("outer %ld %ld\n", outer.right - outer.left, outer.bottom - outer.top);
  std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
  DWORD_PTR result = 0;
  bool answers = SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
  std::printf("answers %s\n", answers ? "yes" : "no");
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, "VRE");
  const char* state = event == nullptr                       ? "missing"
                      : WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? "signalled"
                                                                  : "not-signalled";
  std::printf("event %s\n", state);
}

// The dialog base units of a dialog in 8-point "MS Sans Serif", from a
// dialog of this process's own (MapDialogRect works only in-process):
// the pixels of 4 horizontal and 8 vertical dialog units.
void report_base_units() {
  alignas(4) WORD t[64] = {};
  DLGTEMPLATE* d = reinterpret_cast<DLGTEMPLATE*>(t);
  d->style = WS_POPUP | DS_SETFONT;
  d->cx = 100;
  d->cy = 100;
  WORD* p = reinterpret_cast<WORD*>(d + 1);
  *p++ = 0;  // no menu
  *p++ = 0;  // the standard dialog class
  *p++ = 0;  // no title
  *p++ = 8;  // point size
  for (const char* c = "MS Sans Serif"; *c; c++) *p++ = WORD(*c);
  *p++ = 0;
  HWND w = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), d, nullptr, nullptr, 0);
  RECT base = {0, 0, 4, 8};
  MapDialogRect(w, &base);
  std::printf("base %ld %ld\n", base.right, base.bottom);
  DestroyWindow(w);
}

void report_setup(HWND d) {
  report_base_units();
  RECT client;
  GetClientRect(d, &client);
  std::printf("dialog %08lx %ld %ld\n", static_cast<unsigned long>(GetWindowLongA(d, GWL_STYLE)),
              client.right, client.bottom);
  RECT outer;
  GetWindowRect(d, &outer);
  std::printf("screen %ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
  for (HWND c = GetWindow(d, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    char text[256] = "", class_name[64] = "";
    GetWindowTextA(c, text, sizeof text);
    GetClassNameA(c, class_name, sizeof class_name);
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
    LONG style = GetWindowLongA(c, GWL_STYLE);
    std::printf("control %d %s %08lx %ld %ld %ld %ld %d %s\n", GetDlgCtrlID(c), class_name,
                static_cast<unsigned long>(style), r.left, r.top, r.right - r.left,
                r.bottom - r.top, int(SendMessageA(c, BM_GETCHECK, 0, 0)), text);
  }
}

int drive_setup(int count, char** args) {
  HWND open = wait_for_open_dialog();
  Sleep(300);  // let it fill its controls
  char filter[128] = "";
  GetDlgItemTextA(open, 0x470, filter, sizeof filter);  // the file-type box
  std::printf("open-filter %s\n", filter);
  HWND read_only = GetDlgItem(open, 0x410);
  std::printf("open-read-only %s\n", read_only && IsWindowVisible(read_only) ? "shown" : "hidden");
  // The file-name box of either dialog layout.
  SetDlgItemTextA(open, 0x47c, args[0]);
  SetDlgItemTextA(open, 0x480, args[0]);
  PostMessageA(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  HWND d = wait_for_window(dialog_class, setup_caption);
  Sleep(300);  // let it finish drawing
  report_setup(d);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return 3;
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  Sleep(200);
  std::printf("after cancel %s\n", IsWindow(d) ? "open" : "closed");
  for (int k = 1; k < count; k++)
    SendMessageA(GetDlgItem(d, std::atoi(args[k])), BM_CLICK, 0, 0);
  SendMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
  Sleep(200);
  std::printf("after OK %s\n", IsWindow(d) ? "open" : "closed");
  return 0;
}

int answer_message_box() {
  HWND box = wait_for_window(dialog_class, "Exiting");
  Sleep(200);
  for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    char class_name[64] = "", text[256] = "";
    GetClassNameA(c, class_name, sizeof class_name);
    GetWindowTextA(c, text, sizeof text);
    if (std::strcmp(class_name, "Static") == 0 && text[0] != '\0') std::printf("message %s\n", text);
    if (std::strcmp(class_name, "Button") == 0) std::printf("button %d %s\n", GetDlgCtrlID(c), text);
  }
  std::fflush(stdout);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "window") == 0) {
    report_window();
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "setup") == 0) return drive_setup(argc - 2, argv + 2);
  if (argc == 2 && std::strcmp(argv[1], "message") == 0) return answer_message_box();
  if (argc == 2 && std::strcmp(argv[1], "desktop") == 0) {
    DestroyWindow(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    return 0;
  }
  std::fputs("usage: probe window | setup PATH ID... | message | desktop\n", stderr);
  return 1;
}
