// Line editing at a terminal's prompt through libedit, loaded at run time
// (see line_editor.h). The library is only opened by name and called
// through the pointers found in it: the program is built with its header
// and does not link it.
#include "platform/line_editor.h"

#ifdef RARIZAV_HAVE_LIBEDIT
#include <dlfcn.h>
#include <histedit.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/platform.h"

// The shared library's name as the dynamic loader knows it.
#ifndef RARIZAV_LINE_EDITING_LIBRARY
#ifdef __APPLE__
#define RARIZAV_LINE_EDITING_LIBRARY "libedit.3.dylib"
#else
#define RARIZAV_LINE_EDITING_LIBRARY "libedit.so.2"
#endif
#endif

namespace {

// The lines the history keeps.
constexpr int history_size = 500;

// The library's functions, found once for the process.
struct edit_functions {
  decltype(&::el_init) el_init = nullptr;
  decltype(&::el_end) el_end = nullptr;
  decltype(&::el_gets) el_gets = nullptr;
  decltype(&::el_set) el_set = nullptr;
  decltype(&::el_get) el_get = nullptr;
  decltype(&::el_resize) el_resize = nullptr;
  decltype(&::history_init) history_init = nullptr;
  decltype(&::history_end) history_end = nullptr;
  decltype(&::history) history = nullptr;
};

enum class load_state { not_tried, loaded, failed };
load_state state = load_state::not_tried;
edit_functions edit;

template <class F>
bool resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

bool load() {
  void* library = dlopen(RARIZAV_LINE_EDITING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  edit_functions f;
  if (resolve(library, "el_init", f.el_init) && resolve(library, "el_end", f.el_end) &&
      resolve(library, "el_gets", f.el_gets) && resolve(library, "el_set", f.el_set) &&
      resolve(library, "el_get", f.el_get) && resolve(library, "el_resize", f.el_resize) &&
      resolve(library, "history_init", f.history_init) &&
      resolve(library, "history_end", f.history_end) && resolve(library, "history", f.history)) {
    edit = f;
    return true;
  }
  dlclose(library);
  return false;
}

bool loaded() {
  if (state == load_state::not_tried) state = load() ? load_state::loaded : load_state::failed;
  return state == load_state::loaded;
}

// The terminal's modes while a line is read, for restore_edited_terminal.
std::atomic<int> edited_terminal{-1};
termios modes_before_editing;

}  // namespace

struct line_editor {
  EditLine* line = nullptr;
  History* history = nullptr;
  const char* prompt = "";
  int terminal = -1;
};

namespace {

char* prompt_of(EditLine* line) {
  void* data = nullptr;
  edit.el_get(line, EL_CLIENTDATA, &data);
  return const_cast<char*>(static_cast<line_editor*>(data)->prompt);
}

}  // namespace

line_editor* open_line_editor(std::FILE* in, std::FILE* out) {
  if (!stream_is_terminal(in) || !stream_is_terminal(out) || !loaded()) return nullptr;
  line_editor* e = new line_editor;
  e->terminal = fileno(in);
  // The library puts the terminal into its own modes as it starts; they
  // are put back as they were.
  termios modes;
  const bool saved = tcgetattr(e->terminal, &modes) == 0;
  e->line = edit.el_init("rarizav", in, out, out);
  if (saved) tcsetattr(e->terminal, TCSANOW, &modes);
  e->history = edit.history_init();
  if (e->line == nullptr || e->history == nullptr) {
    close_line_editor(e);
    return nullptr;
  }
  HistEvent event;
  edit.history(e->history, &event, H_SETSIZE, history_size);
  edit.history(e->history, &event, H_SETUNIQUE, 1);
  edit.el_set(e->line, EL_CLIENTDATA, static_cast<void*>(e));
  edit.el_set(e->line, EL_PROMPT, prompt_of);
  edit.el_set(e->line, EL_EDITOR, "emacs");
  // The simulator's own handlers keep the signals: the interrupt key
  // leaves the line as it is, and a termination puts the terminal back
  // (restore_edited_terminal) before the process ends.
  edit.el_set(e->line, EL_SIGNAL, 0);
  edit.el_set(e->line, EL_HIST, edit.history, e->history);
  return e;
}

void close_line_editor(line_editor* e) {
  if (e == nullptr) return;
  if (e->line != nullptr) edit.el_end(e->line);
  if (e->history != nullptr) edit.history_end(e->history);
  delete e;
}

bool line_editing_fits(line_editor* e) {
  termios modes;
  return tcgetattr(e->terminal, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

const char* read_edited_line(line_editor* e, const char* prompt, int& length) {
  e->prompt = prompt;
  edit.el_resize(e->line);   // the window may have changed size since the last line
  const bool saved = tcgetattr(e->terminal, &modes_before_editing) == 0;
  if (saved) edited_terminal.store(e->terminal);
  const char* text = nullptr;
  int count = 0;
  do {
    errno = 0;
    text = edit.el_gets(e->line, &count);
  } while (text == nullptr && count < 0 && errno == EINTR);
  // The library leaves the terminal in modes of its own choosing (echo and
  // output newlines forced on); the program's reads and the output that
  // follows find it as the user had it.
  if (saved) tcsetattr(e->terminal, TCSANOW, &modes_before_editing);
  edited_terminal.store(-1);
  if (text == nullptr || count <= 0) return nullptr;
  length = count;
  int kept = count;
  if (text[kept - 1] == '\n') kept--;
  if (kept > 0) {
    HistEvent event;
    // The history keeps the line without its newline.
    std::string entry(text, std::size_t(kept));
    edit.history(e->history, &event, H_ENTER, entry.c_str());
  }
  return text;
}

void restore_edited_terminal() {
  const int terminal = edited_terminal.load();
  if (terminal >= 0) tcsetattr(terminal, TCSANOW, &modes_before_editing);
}

#else  // no line-editing library

line_editor* open_line_editor(std::FILE*, std::FILE*) { return nullptr; }
bool line_editing_fits(line_editor*) { return false; }
void close_line_editor(line_editor*) {}
const char* read_edited_line(line_editor*, const char*, int&) { return nullptr; }
void restore_edited_terminal() {}

#endif
