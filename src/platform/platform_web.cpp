// The platform layer in the browser (and under node), built with
// emscripten: what differs from the POSIX host, whose file does the rest.
// There are no signals: the page's Stop asks the machine to stop (the
// API's request_stop). No stream is a terminal. The machine's memory is
// the most the module's heap may grow to. Ending the process, which no run
// reaches through the API's guarded calls, hands control back to the page.
#ifdef __EMSCRIPTEN__

#include <emscripten/heap.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/posix_host.h"

// The C library answers yes for every descriptor here, a file or not.
bool stream_is_terminal(std::FILE*) { return false; }

std::size_t physical_memory_bytes() { return emscripten_get_heap_max(); }

void install_interrupt_handler(void (*)(int)) {}
void install_termination_handler(void (*)(int)) {}

// The C library's umask reports 0777 and would make every new file
// unreadable once set back; the browser's files have no other users.
mode_t new_file_permissions() { return 0644; }

// The run time throws the exit status to whoever called into the module
// (the page, or the node runner), which keeps the module alive: the stack
// is abandoned and no destructor runs, as on a native host.
void end_process_at_once(int code) { _exit(code); }

#endif
