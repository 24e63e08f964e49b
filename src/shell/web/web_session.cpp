// The web page's sessions: one machine of the library's API (api/rarizav.h)
// per run, on streams that hand their bytes to the page, run a slice at a
// time with the API's driven runs so that the page gets control back.
//
// Two ways to run. As the command line (the node runner, the page's
// automation address): slices of run(m, limit) go on through every stop
// the command line goes on through; a halt or a refusal ends the run with
// run(m); once the debugger is wanted (-i, -I after its first stop, Stop)
// run(m) runs to the end with the debugger reading the input, as the
// command line does. The page's own way: every stop comes back to the page
// at the debugger's prompt, where the page gives it commands one line at a
// time; what the command lets run (n, o, f, c) runs in slices, c by the
// API's driven runs, n as the debugger performs it (traced, as at the
// command line's prompt), o and f toward their goal. The API has no
// command interface, so the prompt goes to the debugger of the machine's
// simulator (simulator_of), inside the same guarded call the API uses.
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
#include "base/fatal.h"
#include "core/cycle.h"
#include "debugger/interact.h"
#include "memory/memory.h"
#include "shell/host.h"
#include "shell/picture.h"
#include "sim/run_loop.h"
#include "sim/simulator.h"

// Hands flushed bytes to the page; false when they could not be taken
// (the node runner's standard output on a full device).
EM_JS(int, hand_to_page, (int kind, const char* bytes, int length), {
  return !Module.onOutput || Module.onOutput(kind, HEAPU8.slice(bytes, bytes + length)) !== false;
});

namespace {

const char no_command_files[] =
    "(Command files cannot be read on the page; type the commands one by one.)\n";

constexpr std::size_t output_buffer_size = 1 << 16;

}  // namespace

// What the session does between two calls.
enum class session_place {
  running,        // runs on: the API's driven runs, slice by slice
  prompt,         // the page's prompt: waits for web_command
  stepping,       // performs the debugger's n (or o on what is no call)
  toward_goal,    // runs toward the goal of o or f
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
  std::string command;           // the page's command for the debugger
  std::size_t command_position = 0;
  bool reading_command = false;  // the console is the page's command, not the input
  command_outcome outcome = keep_prompting;  // what the command asked for
  // The machine's outputs: the program's standard output unbuffered, so
  // that it reaches the page before any later line of the simulator's own.
  web_stream program_cookie{this, web_output_program};
  web_stream simulator_cookie{this, web_output_simulator};
  web_stream error_cookie{this, web_output_error};
  std::FILE* program_out = nullptr;
  std::FILE* simulator_out = nullptr;
  std::FILE* error_out = nullptr;
  rarizav::machine_ptr machine;
  double budget = 0;  // what the slice in progress may still perform

  simulator& sim() { return rarizav::simulator_of(*machine); }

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

// The console: the page's command while the debugger reads one, else the
// program's standard input; its end is the end of the file.
std::size_t read_console(void* context, char* bytes, std::size_t room) {
  web_session* s = static_cast<web_session*>(context);
  const std::string& from = s->reading_command ? s->command : s->input;
  std::size_t& at = s->reading_command ? s->command_position : s->input_position;
  const std::size_t n = std::min(room, from.size() - at);
  std::memcpy(bytes, from.data() + at, n);
  at += n;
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

// Runs body(s) on the machine's simulator inside a guarded call, as the
// API runs its own: false when the run ended inside it (the session is
// then over).
bool guarded(web_session* s, void (*body)(web_session*)) {
  struct call {
    web_session* s;
    void (*body)(web_session*);
  } c{s, body};
  const simulator_streams& streams = s->sim().streams;
  if (guarded_call(streams, [](void* context) {
        call* c = static_cast<call*>(context);
        c->body(c->s);
      }, &c))
    return true;
  ended(s, streams.end->code);
  return false;
}

bool interactive(web_session* s) { return s->sim().debugger.interactive_mode; }

// The page's prompt, where every stop ends up; a run toward a goal ends
// at every stop, as interact ends it.
int at_prompt(web_session* s) {
  // As the run loop's top before the debugger: the stop is spent.
  s->sim().cycle.break_requested = false;
  s->sim().debugger.goal = {};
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
      s->sim().debugger.interactive_mode = true;
      s->place = session_place::with_debugger;
      break;
    default:
      if (interactive(s)) s->place = session_place::with_debugger;
  }
  return flushed(s, web_more);
}

// The page's way: every stop but the budget's comes back to the prompt; a
// halt outside interaction ends the run.
int run_for_the_page(web_session* s, double budget) {
  using rarizav::stop_reason;
  const rarizav::stop stop = rarizav::run(*s->machine, std::uint64_t(budget));
  switch (stop.reason) {
    case stop_reason::limit: return flushed(s, web_more);
    case stop_reason::ended:
    case stop_reason::failed: return ended(s, stop);
    case stop_reason::halted:
    case stop_reason::refused:
      if (!interactive(s)) return run_to_the_end(s);
      return at_prompt(s);
    case stop_reason::interval:
      if (!interactive(s)) return flushed(s, web_more);
      return at_prompt(s);
    default: return at_prompt(s);
  }
}

// The debugger's n: one instruction through the full cycle, traced (with
// the instruction a RESUME inserts), as the run loop performs it after n.
void perform_step(web_session* s) {
  simulator& sim = s->sim();
  do {
    perform_debugged_instruction(sim);
    sim.run.cycles++;
  } while (sim.cycle.resuming);
}

void run_toward_the_goal(web_session* s) {
  simulator& sim = s->sim();
  const octabyte performed = run_toward_goal(sim, octabyte(std::max(1.0, s->budget)));
  sim.run.cycles += performed;
  s->budget -= double(performed);
}

// What the run loop does once the debugger has let the run go on, the
// halt first: n and c after it end the run.
int after_command(web_session* s) {
  simulator& sim = s->sim();
  if (sim.cycle.halted) {
    guarded(s, [](web_session* s) { end_of_run(s->sim()); });
    return flushed(s, web_ended);
  }
  if (goal_active(sim)) s->place = session_place::toward_goal;
  else if (sim.cycle.break_requested) s->place = session_place::stepping;
  else s->place = session_place::running;
  return flushed(s, web_more);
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
  s->budget = budget;
  switch (s->place) {
    case session_place::ended: return web_ended;
    case session_place::prompt: return web_at_prompt;
    case session_place::stepping:
      if (!guarded(s, perform_step)) return web_ended;
      return at_prompt(s);
    case session_place::toward_goal: {
      if (!guarded(s, run_toward_the_goal)) return web_ended;
      const cycle_state& c = s->sim().cycle;
      if ((interrupt_requested(s->sim()) || c.break_requested) && !c.resuming) {
        // A stop asked for on the way is spent by this one.
        s->sim().run.stop_requested.store(false);
        clear_interrupt_request(s->sim());
        return at_prompt(s);
      }
      return flushed(s, web_more);
    }
    default:
      return s->commands_from_input ? run_as_command_line(s, budget) : run_for_the_page(s, budget);
  }
}

// The debugger's prompt and one command read from the page, as
// read_command reads one from the console.
EMSCRIPTEN_KEEPALIVE int web_command(web_session* s, const char* line) {
  if (s->place != session_place::prompt) return s->place == session_place::ended ? web_ended : web_more;
  simulator& sim = s->sim();
  if (line[0] == 'i') {
    std::fputs(no_command_files, sim.streams.out);
    return flushed(s, web_at_prompt);
  }
  s->command = line;
  if (s->command.empty() || s->command.back() != '\n') s->command += '\n';
  s->command_position = 0;
  s->reading_command = true;
  read_command(sim);
  s->reading_command = false;
  flushed(s, 0);
  hand_to_page(web_output_echo, s->command.data(), int(s->command.size()));
  if (!guarded(s, [](web_session* s) { s->outcome = obey_command(s->sim()); })) return web_ended;
  // A stop asked for while the command ran (the page cuts a long display
  // short so) is spent with it.
  sim.run.stop_requested.store(false);
  clear_interrupt_request(sim);
  switch (s->outcome) {
    case keep_prompting: return flushed(s, web_at_prompt);
    case let_run: return after_command(s);
    case end_the_run:
      guarded(s, [](web_session* s) { end_of_run(s->sim()); });
      return flushed(s, web_ended);
  }
  return flushed(s, web_at_prompt);
}

EMSCRIPTEN_KEEPALIVE void web_interrupt(web_session* s) {
  if (s->machine) rarizav::request_stop(*s->machine);
}

EMSCRIPTEN_KEEPALIVE int web_exit_code(web_session* s) { return s->exit_code; }

EMSCRIPTEN_KEEPALIVE void web_registers(web_session* s, std::uint8_t* out) {
  auto put = [&](int slot, const std::string& name) {
    const octabyte value = rarizav::register_value(*s->machine, name).value_or(0);
    for (int k = 0; k < 8; k++) out[8 * slot + k] = std::uint8_t(value >> (56 - 8 * k));
  };
  for (int k = 0; k < 256; k++) put(k, "$" + std::to_string(k));
  for (int k = 0; k < 32; k++) put(256 + k, special_register_names[k]);
}

EMSCRIPTEN_KEEPALIVE void web_memory(web_session* s, std::uint32_t hi, std::uint32_t lo, std::uint8_t* out,
                                     int length) {
  const std::vector<unsigned char> bytes =
      rarizav::memory(*s->machine, octabyte(hi) << 32 | lo, std::size_t(length));
  std::memcpy(out, bytes.data(), bytes.size());
}

// The pixels as the picture file has them (shell/picture.h), from the
// memory the API reads the frame buffer from.
EMSCRIPTEN_KEEPALIVE void web_frame(web_session* s, std::uint8_t* out) { read_frame_picture(s->sim().memory, out); }

EMSCRIPTEN_KEEPALIVE int web_halted(web_session* s) { return s->sim().cycle.halted ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void web_next_address(web_session* s, std::uint32_t* out) {
  const octabyte address = rarizav::next_address(*s->machine);
  out[0] = hi_tetra(address);
  out[1] = lo_tetra(address);
}

EMSCRIPTEN_KEEPALIVE int web_line_at(web_session* s, std::uint32_t hi, std::uint32_t lo) {
  const octabyte address = octabyte(hi) << 32 | lo;
  const memory_chunk* c = existing_chunk(s->sim().memory, address);
  if (c == nullptr || c->book == nullptr) return 0;
  const memory_tetra& t = c->book[tetra_index(address)];
  return t.file == 0 ? t.line : 0;
}

EMSCRIPTEN_KEEPALIVE int web_address_of_line(web_session* s, int line, std::uint32_t* out) {
  for (const memory_chunk* c : chunks_in_key_order(s->sim().memory)) {
    if (c->book == nullptr) continue;
    for (int k = 0; k < chunk_tetras; k++)
      if (c->book[k].line == line && c->book[k].file == 0) {
        const octabyte address = c->key + 4 * octabyte(k);
        out[0] = hi_tetra(address);
        out[1] = lo_tetra(address);
        return 1;
      }
  }
  return 0;
}

EMSCRIPTEN_KEEPALIVE void web_set_breakpoint(web_session* s, std::uint32_t hi, std::uint32_t lo, int bits) {
  std::string kinds;
  if (bits & 4) kinds += 'r';
  if (bits & 2) kinds += 'w';
  if (bits & 1) kinds += 'x';
  rarizav::set_breakpoints(*s->machine, octabyte(hi) << 32 | lo, kinds);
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
