// The process's signal handlers and end-of-process hooks, the same on
// every host (the host files install the handlers).
#include "platform/process.h"

#include "platform/line_editor.h"
#include "platform/platform.h"

namespace {
std::atomic<signal_flags*> served{nullptr};
volatile std::sig_atomic_t received_termination = 0;
}  // namespace

std::atomic<void (*)(int)> before_process_end{nullptr};
std::atomic<void (*)()> flush_program_output{nullptr};

extern "C" void on_interrupt(int) {
  if (signal_flags* f = served.load()) f->interrupt_requested.store(1);
  install_interrupt_handler(on_interrupt);
}

extern "C" void on_termination(int signal) {
  received_termination = signal;
  signal_flags* f = served.load();
  if (f == nullptr) return;
  f->interrupt_requested.store(1);  // leaves the run at the next instruction boundary
  if (f->waiting_for_console.load()) {
    restore_edited_terminal();
    end_process_at_once(128 + signal);
  }
}

void serve_signals(signal_flags* flags) {
  served.store(flags);
  install_interrupt_handler(on_interrupt);
  install_termination_handler(on_termination);
}

void stop_serving_signals(signal_flags* flags) {
  signal_flags* expected = flags;
  served.compare_exchange_strong(expected, nullptr);
}

int termination_signal() { return received_termination; }

namespace {
void end_at_once_on_signal(int signal) { end_process_at_once(128 + signal); }
}  // namespace

// Everything has been flushed by then, so whatever the hook waits for (a
// picture file's reader, a window kept open) ends at once at a termination
// signal or the interrupt key, with 128 plus its number.
void run_before_process_end(int code) {
  if (void (*hook)(int) = before_process_end.exchange(nullptr)) {
    install_termination_handler(end_at_once_on_signal);
    install_interrupt_handler(end_at_once_on_signal);
    hook(code);
  }
}
