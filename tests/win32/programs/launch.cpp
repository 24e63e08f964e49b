// Starts a program the way a Windows parent that redirects its output
// does (a command prompt with "> file" or "| more"): the child gets this
// process's standard handles through its start-up information, and its
// exit code becomes this process's. The rest of the command line, as
// written, is the child's command line. In front of it, "-o" and a file
// name send the child's standard output to that file instead, as
// "> file" would; "-k" keeps the child's standard input on its own
// console (no handle is handed on for it), so that keys typed into the
// console window reach it while its output still comes here.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <initializer_list>

int main() {
  wchar_t* line = GetCommandLineW();
  // Skip this program's own name, quoted or not, and the blanks after it.
  if (*line == L'"') {
    for (line++; *line && *line != L'"'; line++) {}
    if (*line) line++;
  } else {
    while (*line && *line != L' ' && *line != L'\t') line++;
  }
  auto skip_blanks = [&line] {
    while (*line == L' ' || *line == L'\t') line++;
  };
  skip_blanks();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (line[0] == L'-' && line[1] == L'k' && line[2] == L' ') {
    line += 3;
    skip_blanks();
    input = nullptr;
  }
  if (line[0] == L'-' && line[1] == L'o' && line[2] == L' ') {
    line += 3;
    skip_blanks();
    wchar_t* name = line;
    while (*line && *line != L' ' && *line != L'\t') line++;
    if (*line) *line++ = L'\0';
    skip_blanks();
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    output = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return 122;
  }
  if (*line == L'\0') return 120;

  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = input;
  start.hStdOutput = output;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {start.hStdInput, start.hStdOutput, start.hStdError})
    if (h != nullptr) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  // A program of the GUI subsystem gets no console from its parent.
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &start,
                      &child))
    return 121;
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  return int(code);
}
