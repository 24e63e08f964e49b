// The web page's sessions: one machine of the library's API (api/rarizav.h)
// per run, on streams that hand their bytes to the page, run a slice at a
// time with the API's driven runs so that the page gets control back.
// Everything here goes through the API.
//
// Two ways to run. As the command line (the node runner, the page's
// automation address): slices of run(m, limit) go on through every stop
// the command line goes on through; a halt or a refusal ends the run with
// run(m); once the debugger is wanted (-i, -I after its first stop, Stop)
// run(m) runs to the end with the debugger reading the input, as the
// command line does. The page's own way: every stop comes back to the page
// at the debugger's prompt, where the page gives the API's command() one
// line at a time; what the command lets run goes on in slices, c with
// run(m, limit), o and f with step_over(m, limit).
#include "shell/web/web_session.h"

#include <emscripten/emscripten.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/rarizav.h"
#include "assembler.h"
#include "shell/host.h"
#include "shell/picture.h"

// Hands flushed bytes to the page; false when they could not be taken
// (the node runner's standard output on a full device).
EM_JS(int, hand_to_page, (int kind, const char* bytes, int length), {
  return !Module.onOutput || Module.onOutput(kind, HEAPU8.slice(bytes, bytes + length)) !== false;
});

namespace {

const char no_command_files[] =
    "(Command files cannot be read on the page; type the commands one by one.)\n";

constexpr std::size_t output_buffer_size = 1 << 16;

// What a command given at the page's prompt may run before web_command
// returns; the rest goes in the slices of web_run, as every run does.
constexpr std::uint64_t command_budget = 1;

}  // namespace

// What the session does between two calls.
enum class session_place {
  running,        // runs on: the API's driven runs, slice by slice
  prompt,         // the page's prompt: waits for web_command
  toward_return,  // runs toward the return that o or f is after
  with_debugger,  // as the command line, with the debugger: run(m) to the end
  ended,
};

struct web_stream {
  web_session* session;
  int kind;  // a web_output_kind
};

struct web_session {
  bool commands_from_input = true;
  std::size_t memory_limit = 0;
  session_place place = session_place::running;
  int exit_code = 0;
  std::string input;             // the simulated program's standard input
  std::size_t input_position = 0;
  // The machine's outputs: the program's standard output unbuffered, so
  // that it reaches the page before any later line of the simulator's own.
  web_stream program_cookie{this, web_output_program};
  web_stream simulator_cookie{this, web_output_simulator};
  web_stream error_cookie{this, web_output_error};
  std::FILE* program_out = nullptr;
  std::FILE* simulator_out = nullptr;
  std::FILE* error_out = nullptr;
  rarizav::machine_ptr machine;

  // The machine goes before the streams it writes to.
  ~web_session() {
    machine.reset();
    for (std::FILE* f : {program_out, simulator_out, error_out})
      if (f != nullptr) std::fclose(f);
  }
};

namespace {

ssize_t write_to_page(void* cookie, const char* bytes, size_t length) {
  const web_stream* w = static_cast<web_stream*>(cookie);
  if (length > 0 && !hand_to_page(w->kind, bytes, int(length))) return -1;
  return ssize_t(length);
}

std::FILE* output_stream(web_stream* cookie, int buffering) {
  std::FILE* f = fopencookie(cookie, "w", {nullptr, write_to_page, nullptr, nullptr});
  if (f != nullptr) std::setvbuf(f, nullptr, buffering, buffering == _IONBF ? 0 : output_buffer_size);
  return f;
}

// The commands given at the page's prompt, as a terminal echoes them.
void echo_to_page(void*, const char* bytes, std::size_t length) {
  hand_to_page(web_output_echo, bytes, int(length));
}

// The console: the program's standard input (and, as the command line,
// the debugger's commands); its end is the end of the file.
std::size_t read_console(void* context, char* bytes, std::size_t room) {
  web_session* s = static_cast<web_session*>(context);
  const std::size_t n = std::min(room, s->input.size() - s->input_position);
  std::memcpy(bytes, s->input.data() + s->input_position, n);
  s->input_position += n;
  return n;
}

// What the streams hold goes to the page whenever control goes back to it.
int flushed(web_session* s, int status) {
  for (std::FILE* f : {s->program_out, s->simulator_out, s->error_out})
    if (f != nullptr) std::fflush(f);
  return status;
}

int ended(web_session* s, int code) {
  s->place = session_place::ended;
  s->exit_code = code;
  return flushed(s, web_ended);
}

int ended(web_session* s, const rarizav::stop& stop) { return ended(s, stop.exit_code); }

bool interactive(web_session* s) { return rarizav::interactive(*s->machine); }

// The page's prompt, where every stop ends up.
int at_prompt(web_session* s) {
  s->place = session_place::prompt;
  return flushed(s, web_at_prompt);
}

// The end of the run that the command line makes after a halt or a
// refusal outside the debugger.
int run_to_the_end(web_session* s) {
  const rarizav::stop stop = rarizav::run(*s->machine);
  return ended(s, stop);
}

// The command line's way: slices of driven runs through every stop that
// the command line runs on through, until the debugger is wanted.
int run_as_command_line(web_session* s, double budget) {
  using rarizav::stop_reason;
  if (s->place == session_place::with_debugger) return run_to_the_end(s);
  const rarizav::stop stop = rarizav::run(*s->machine, std::uint64_t(budget));
  switch (stop.reason) {
    case stop_reason::ended:
    case stop_reason::failed: return ended(s, stop);
    case stop_reason::halted:
    case stop_reason::refused:
      // Without the debugger the halt ends the run; with -I the debugger
      // takes over here.
      if (interactive(s)) s->place = session_place::with_debugger;
      else return run_to_the_end(s);
      break;
    case stop_reason::interrupted:
      // Stop: the prompt, whose commands come from the input.
      rarizav::set_interactive(*s->machine, true);
      s->place = session_place::with_debugger;
      break;
    default:
      if (interactive(s)) s->place = session_place::with_debugger;
  }
  return flushed(s, web_more);
}

// Where a run stops in the page's way: one that the budget cut short goes
// on as `going_on` (running for a run or c, toward_return for o and f);
// every other stop comes back to the prompt, but that a run or c outside
// interaction ends the run at a halt or a refusal, as the command line
// does, and goes on past rI reaching zero.
int page_stop(web_session* s, const rarizav::stop& stop, session_place going_on) {
  using rarizav::stop_reason;
  const bool runs_on = going_on == session_place::running && !interactive(s);
  switch (stop.reason) {
    case stop_reason::limit: s->place = going_on; return flushed(s, web_more);
    case stop_reason::ended:
    case stop_reason::failed: return ended(s, stop);
    case stop_reason::halted:
    case stop_reason::refused:
      if (runs_on) return run_to_the_end(s);
      return at_prompt(s);
    case stop_reason::interval:
      if (!runs_on) return at_prompt(s);
      s->place = session_place::running;
      return flushed(s, web_more);
    default: return at_prompt(s);
  }
}

// An address as hi:lo in out[0], out[1].
void put_address(std::uint64_t address, std::uint32_t* out) {
  out[0] = std::uint32_t(address >> 32);
  out[1] = std::uint32_t(address);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE web_session* web_new(int commands_from_input, int memory_limit_mib) {
  web_session* s = new web_session;
  s->commands_from_input = commands_from_input != 0;
  if (memory_limit_mib > 0) s->memory_limit = std::size_t(memory_limit_mib) << 20;
  s->program_out = output_stream(&s->program_cookie, _IONBF);
  s->simulator_out = output_stream(&s->simulator_cookie, _IOFBF);
  s->error_out = output_stream(&s->error_cookie, _IONBF);
  return s;
}

EMSCRIPTEN_KEEPALIVE void web_delete(web_session* s) { delete s; }

EMSCRIPTEN_KEEPALIVE void web_set_input(web_session* s, const char* bytes, int length) {
  s->input.assign(bytes, std::size_t(length));
  s->input_position = 0;
}

EMSCRIPTEN_KEEPALIVE int web_start(web_session* s, const char* words, int count) {
  rarizav::machine_setup setup;
  for (int k = 0; k < count; k++) {
    setup.words.emplace_back(words);
    words += setup.words.back().size() + 1;
  }
  setup.input.read = read_console;
  setup.input.context = s;
  setup.out.stream = s->program_out;
  setup.trace = rarizav::output_sink{s->simulator_out};
  setup.err.stream = s->error_out;
  setup.echo = rarizav::output_sink{nullptr, echo_to_page, nullptr};
  setup.memory_limit = s->memory_limit;
  s->machine = rarizav::create(std::move(setup));
  const rarizav::stop stop = rarizav::start(*s->machine);
  if (stop.reason != rarizav::stop_reason::ready) return ended(s, stop);
  if (interactive(s)) {
    if (!s->commands_from_input) return at_prompt(s);
    s->place = session_place::with_debugger;
  }
  return flushed(s, web_more);
}

EMSCRIPTEN_KEEPALIVE int web_run(web_session* s, double budget) {
  switch (s->place) {
    case session_place::ended: return web_ended;
    case session_place::prompt: return web_at_prompt;
    case session_place::toward_return:
      return page_stop(s, rarizav::step_over(*s->machine, std::uint64_t(std::max(1.0, budget))),
                       session_place::toward_return);
    default:
      if (s->commands_from_input) return run_as_command_line(s, budget);
      return page_stop(s, rarizav::run(*s->machine, std::uint64_t(budget)), session_place::running);
  }
}

// One command at the debugger's prompt, as typed there; what it lets run
// goes on in the slices of web_run.
EMSCRIPTEN_KEEPALIVE int web_command(web_session* s, const char* line) {
  if (s->place != session_place::prompt) return s->place == session_place::ended ? web_ended : web_more;
  if (line[0] == 'i') {
    std::fputs(no_command_files, s->simulator_out);
    return flushed(s, web_at_prompt);
  }
  const rarizav::stop stop = rarizav::command(*s->machine, line, command_budget);
  switch (stop.reason) {
    case rarizav::stop_reason::prompt: return flushed(s, web_at_prompt);
    case rarizav::stop_reason::ended:
    case rarizav::stop_reason::failed: return ended(s, stop);
    default: break;
  }
  // c goes on as a run does; n is done; o and f go on toward their return.
  return page_stop(s, stop, line[0] == 'c' ? session_place::running : session_place::toward_return);
}

EMSCRIPTEN_KEEPALIVE void web_interrupt(web_session* s) {
  if (s->machine) rarizav::request_stop(*s->machine);
}

EMSCRIPTEN_KEEPALIVE int web_exit_code(web_session* s) { return s->exit_code; }

EMSCRIPTEN_KEEPALIVE void web_registers(web_session* s, std::uint8_t* out) {
  auto put = [&](int slot, const std::string& name) {
    const std::uint64_t value = rarizav::register_value(*s->machine, name).value_or(0);
    for (int k = 0; k < 8; k++) out[8 * slot + k] = std::uint8_t(value >> (56 - 8 * k));
  };
  for (int k = 0; k < 256; k++) put(k, "$" + std::to_string(k));
  // g[0] to g[31] are the special registers, rB to rZZ.
  for (int k = 0; k < 32; k++) put(256 + k, "g" + std::to_string(k));
}

EMSCRIPTEN_KEEPALIVE void web_memory(web_session* s, std::uint32_t hi, std::uint32_t lo, std::uint8_t* out,
                                     int length) {
  const std::vector<unsigned char> bytes =
      rarizav::memory(*s->machine, std::uint64_t(hi) << 32 | lo, std::size_t(length));
  std::memcpy(out, bytes.data(), bytes.size());
}

// The pixels as the picture file has them (shell/picture.h).
EMSCRIPTEN_KEEPALIVE void web_frame(web_session* s, std::uint8_t* out) {
  frame_picture_of_bytes(rarizav::frame_buffer(*s->machine).data(), out);
}

EMSCRIPTEN_KEEPALIVE int web_halted(web_session* s) { return rarizav::halted(*s->machine) ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void web_next_address(web_session* s, std::uint32_t* out) {
  put_address(rarizav::next_address(*s->machine), out);
}

EMSCRIPTEN_KEEPALIVE int web_line_at(web_session* s, std::uint32_t hi, std::uint32_t lo) {
  const auto at = rarizav::source_of(*s->machine, std::uint64_t(hi) << 32 | lo);
  return at && at->file == 0 ? at->line : 0;
}

EMSCRIPTEN_KEEPALIVE int web_address_of_line(web_session* s, int line, std::uint32_t* out) {
  const std::optional<std::uint64_t> address = rarizav::address_of_line(*s->machine, 0, line);
  if (!address) return 0;
  put_address(*address, out);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void web_set_breakpoint(web_session* s, std::uint32_t hi, std::uint32_t lo, int bits) {
  std::string kinds;
  if (bits & 4) kinds += 'r';
  if (bits & 2) kinds += 'w';
  if (bits & 1) kinds += 'x';
  rarizav::set_breakpoints(*s->machine, std::uint64_t(hi) << 32 | lo, kinds);
}

EMSCRIPTEN_KEEPALIVE assembly_result* web_assemble(const char* text, int length, const char* name,
                                                   std::uint32_t time_stamp) {
  assembly_options options;
  options.source_name = name;
  options.time_stamp = time_stamp;
  return new assembly_result(assemble_text(std::string(text, std::size_t(length)), options));
}

EMSCRIPTEN_KEEPALIVE void web_assembly_delete(assembly_result* r) { delete r; }

EMSCRIPTEN_KEEPALIVE int web_assembly_size(assembly_result* r) {
  return r->ok() ? int(r->object.size()) : -1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_assembly_object(assembly_result* r) { return r->object.data(); }

EMSCRIPTEN_KEEPALIVE int web_assembly_error_count(assembly_result* r) { return int(r->errors.size()); }

EMSCRIPTEN_KEEPALIVE const char* web_assembly_error(assembly_result* r, int k) { return r->errors[k].c_str(); }

EMSCRIPTEN_KEEPALIVE const char* web_assembly_shown_error(assembly_result* r, int k) {
  return r->shown_errors[k].c_str();
}

EMSCRIPTEN_KEEPALIVE char* web_split_words(const char* line, int* count) {
  const shell_words split = split_shell_words(line);
  std::size_t size = 1;
  for (const std::string& w : split.words) size += w.size() + 1;
  char* block = static_cast<char*>(std::malloc(size));
  char* at = block;
  for (const std::string& w : split.words) {
    std::memcpy(at, w.c_str(), w.size() + 1);
    at += w.size() + 1;
  }
  *at = '\0';
  *count = split.complete ? int(split.words.size()) : -1;
  return block;
}

}  // extern "C"
