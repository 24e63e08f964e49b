// The web page's sessions: a fresh simulator per run, on streams that hand
// their bytes to the page, with the run loop of sim/run_loop.cpp cut into
// slices. The loop here follows that one step for step; only where the
// command line would block (the debugger's prompt, in the page's own
// mode) or run on (past the budget) does it return to the page instead.
#include "shell/web/web_session.h"

#include <emscripten/emscripten.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assembler.h"
#include "base/fatal.h"
#include "core/cycle.h"
#include "core/fast_path.h"
#include "core/machine.h"
#include "io/sim_io.h"
#include "memory/dump.h"
#include "memory/memory.h"
#include "platform/platform.h"
#include "shell/host.h"
#include "shell/picture.h"
#include "sim/run_loop.h"
#include "sim/services.h"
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

// Where the run loop stands between two calls.
enum class loop_place { top, prompt, running };

struct web_stream {
  web_session* session;
  int kind;  // a web_output_kind; for standard output, program or simulator by the moment
};

struct web_session : simulator {
  bool commands_from_input = true;
  bool stop_at_breaks = false;
  loop_place place = loop_place::top;
  std::string input;             // the simulated program's standard input
  std::size_t input_position = 0;
  std::string command;           // the page's command for the debugger
  std::size_t command_position = 0;
  bool reading_command = false;  // the console is the page's command, not the input
  // Set while a trap primitive runs: what standard output receives then is
  // the program's own.
  bool in_primitive = false;
  web_stream out_cookie{this, web_output_simulator};
  web_stream err_cookie{this, web_output_error};
  core_services services_with_marks;
  std::vector<std::string> words;

  ~web_session() {
    for (std::FILE* f : {streams.in, streams.out, streams.err})
      if (f != nullptr) std::fclose(f);
  }
};

namespace {

ssize_t write_to_page(void* cookie, const char* bytes, size_t length) {
  const web_stream* w = static_cast<web_stream*>(cookie);
  const int kind =
      w->kind == web_output_simulator && w->session->in_primitive ? web_output_program : w->kind;
  if (length > 0 && !hand_to_page(kind, bytes, int(length))) return -1;
  return ssize_t(length);
}

// The console: the page's command while the debugger reads one, else the
// program's standard input; its end is the end of the file.
ssize_t read_console(void* cookie, char* bytes, size_t length) {
  web_session* s = static_cast<web_session*>(cookie);
  const std::string& from = s->reading_command ? s->command : s->input;
  std::size_t& at = s->reading_command ? s->command_position : s->input_position;
  const std::size_t n = std::min(length, from.size() - at);
  std::memcpy(bytes, from.data() + at, n);
  at += n;
  return ssize_t(n);
}

std::FILE* output_stream(web_stream* cookie) {
  std::FILE* f = fopencookie(cookie, "w", {nullptr, write_to_page, nullptr, nullptr});
  std::setvbuf(f, nullptr, _IOFBF, output_buffer_size);
  return f;
}

web_session& session_of(simulator_core& core) {
  return static_cast<web_session&>(static_cast<simulator&>(core));
}

// The sim layer's services, with the trap primitive marked: standard
// output is flushed on both sides of it, so that each byte is known to
// come from the program or from the simulator.
octabyte marked_primitive(simulator_core& core, int number, byte handle, octabyte first, octabyte second) {
  web_session& s = session_of(core);
  std::fflush(s.streams.out);
  s.in_primitive = true;
  const octabyte result = simulator_services.trap_primitive(core, number, handle, first, second);
  std::fflush(s.streams.out);
  s.in_primitive = false;
  return result;
}

octabyte joined(std::uint32_t hi, std::uint32_t lo) { return octabyte(hi) << 32 | lo; }

void put_octabyte(std::uint8_t* out, octabyte value) {
  for (int k = 0; k < 8; k++) out[k] = std::uint8_t(value >> (56 - 8 * k));
}

// One stretch of the run loop's step 4, within the budget: false when the
// budget ran out before a stop.
bool run_instructions(web_session& s, double& budget) {
  cycle_state& cycle = s.cycle;
  const auto stopped = [&] { return (interrupt_requested(s) || cycle.break_requested) && !cycle.resuming; };
  if (goal_active(s)) {
    if (budget < 1) return false;
    budget -= double(run_toward_goal(s, octabyte(budget)));
    return stopped();
  }
  for (;;) {
    if (budget < 1) return false;
    if (untraced_run_allowed(s)) {
      budget -= double(run_untraced(s, octabyte(budget)));
      if (interrupt_requested(s)) return true;
      if (budget < 1) return false;
    }
    perform_instruction(s);
    budget -= 1;
    if (stopped()) return true;
  }
}

// What the streams hold goes to the page whenever control goes back to it.
int flushed(web_session* s, int status) {
  std::fflush(s->streams.out);
  std::fflush(s->streams.err);
  return status;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE web_session* web_new(int commands_from_input, int memory_limit_mib) {
  web_session* s = new web_session;
  s->commands_from_input = commands_from_input != 0;
  if (memory_limit_mib > 0) {
    const std::size_t most = physical_memory_bytes();
    const std::size_t asked = std::size_t(memory_limit_mib) << 20;
    s->host_memory.limit = most != 0 && asked > most ? most : asked;
  }
  s->streams.in = fopencookie(s, "r", {read_console, nullptr, nullptr, nullptr});
  s->streams.out = output_stream(&s->out_cookie);
  s->streams.err = output_stream(&s->err_cookie);
  // Standard error as the command line's: unbuffered.
  std::setvbuf(s->streams.err, nullptr, _IONBF, 0);
  s->services_with_marks = simulator_services;
  s->services_with_marks.trap_primitive = marked_primitive;
  s->services = &s->services_with_marks;
  return s;
}

EMSCRIPTEN_KEEPALIVE void web_delete(web_session* s) { delete s; }

EMSCRIPTEN_KEEPALIVE void web_set_input(web_session* s, const char* bytes, int length) {
  s->input.assign(bytes, std::size_t(length));
  s->input_position = 0;
}

// Before the first instruction the switch waits for the loop's first pass
// (else the prompt would come first, as with -i); during a run it works at
// once, as the interrupt does.
EMSCRIPTEN_KEEPALIVE void web_stop_at_breaks(web_session* s) {
  s->stop_at_breaks = true;
  if (s->place == loop_place::running) s->debugger.interactive_mode = true;
}

EMSCRIPTEN_KEEPALIVE void web_start(web_session* s, const char* words, int count) {
  if (count > max_command_words) {
    std::fflush(s->streams.out);
    std::fputs(too_many_arguments, s->streams.err);
    end_process(s->streams, exit_usage);
  }
  for (int k = 0; k < count; k++) {
    s->words.emplace_back(words);
    words += s->words.back().size() + 1;
  }
  startup_state& startup = s->startup;
  startup.arg_count = 1;
  for (const std::string& w : s->words) startup.arg_vector[startup.arg_count++] = w.c_str();
  startup.arg_vector[startup.arg_count] = nullptr;
  start_up(*s);
  if (s->options.dump_output) write_memory_dump(s->memory, s->dump, s->options.dump_output);
  flushed(s, web_more);
}

// sim/run_loop.cpp's loop, from wherever the last call left it.
EMSCRIPTEN_KEEPALIVE int web_run(web_session* s, double budget) {
  cycle_state& cycle = s->cycle;
  debugger_state& debugger = s->debugger;
  for (;;) {
    switch (s->place) {
      case loop_place::top:
        if (interrupt_requested(*s) && !cycle.break_requested) {
          debugger.interactive_mode = true;
          cycle.break_requested = true;
          clear_interrupt_request(*s);
        } else {
          cycle.break_requested = false;
          if (debugger.interactive_mode) {
            if (!s->commands_from_input) {
              debugger.goal = {};  // every stop ends a run toward a goal, as interact does
              s->place = loop_place::prompt;
              return flushed(s, web_at_prompt);
            }
            if (!interact(*s)) end_of_run(*s);
          }
        }
        [[fallthrough]];
      case loop_place::prompt:
        if (cycle.halted) end_of_run(*s);
        if (s->stop_at_breaks) debugger.interactive_mode = true;
        s->place = loop_place::running;
        [[fallthrough]];
      case loop_place::running:
        if (!run_instructions(*s, budget)) return flushed(s, web_more);
        if (debugger.interact_after_halt) {
          debugger.interactive_mode = true;
          debugger.interact_after_halt = false;
        }
        s->place = loop_place::top;
    }
  }
}

// The debugger's prompt and one command read from the page, as
// read_command reads one from the console.
EMSCRIPTEN_KEEPALIVE int web_command(web_session* s, const char* line) {
  if (s->place != loop_place::prompt) return web_more;
  if (line[0] == 'i') {
    std::fputs(no_command_files, s->streams.out);
    return flushed(s, web_at_prompt);
  }
  s->command = line;
  if (s->command.empty() || s->command.back() != '\n') s->command += '\n';
  s->command_position = 0;
  s->reading_command = true;
  read_command(*s);
  s->reading_command = false;
  std::fflush(s->streams.out);
  hand_to_page(web_output_echo, s->command.data(), int(s->command.size()));
  switch (obey_command(*s)) {
    case keep_prompting:
      return flushed(s, web_at_prompt);
    case let_run:
      return flushed(s, web_more);
    case end_the_run:
      end_of_run(*s);
  }
  return web_more;
}

EMSCRIPTEN_KEEPALIVE void web_interrupt(web_session* s) { s->signals.interrupt_requested.store(1); }

EMSCRIPTEN_KEEPALIVE void web_registers(web_session* s, std::uint8_t* out) {
  for (int k = 0; k < 256; k++) put_octabyte(out + 8 * k, register_value(s->machine, k));
  for (int k = 0; k < 32; k++) put_octabyte(out + 8 * (256 + k), s->machine.g[k]);
}

EMSCRIPTEN_KEEPALIVE void web_memory(web_session* s, std::uint32_t hi, std::uint32_t lo, std::uint8_t* out,
                                     int length) {
  octabyte address = joined(hi, lo);
  const memory_chunk* c = nullptr;
  for (int k = 0; k < length; k++, address++) {
    const octabyte key = address & ~octabyte(chunk_bytes - 1);
    if (k == 0 || (address & (chunk_bytes - 1)) == 0) c = existing_chunk(s->memory, key);
    const tetra t = c != nullptr ? c->data[tetra_index(address)] : 0;
    out[k] = std::uint8_t(t >> (24 - 8 * (address & 3)));
  }
}

EMSCRIPTEN_KEEPALIVE void web_frame(web_session* s, std::uint8_t* out) { read_frame_picture(s->memory, out); }

EMSCRIPTEN_KEEPALIVE int web_halted(web_session* s) { return s->cycle.halted ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void web_next_address(web_session* s, std::uint32_t* out) {
  out[0] = hi_tetra(s->cycle.next_address);
  out[1] = lo_tetra(s->cycle.next_address);
}

EMSCRIPTEN_KEEPALIVE int web_line_at(web_session* s, std::uint32_t hi, std::uint32_t lo) {
  const octabyte address = joined(hi, lo);
  const memory_chunk* c = existing_chunk(s->memory, address);
  if (c == nullptr || c->book == nullptr) return 0;
  const memory_tetra& t = c->book[tetra_index(address)];
  return t.file == 0 ? t.line : 0;
}

EMSCRIPTEN_KEEPALIVE int web_address_of_line(web_session* s, int line, std::uint32_t* out) {
  for (const memory_chunk* c : chunks_in_key_order(s->memory)) {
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
  constexpr byte breakpoint_bits = exec_break | write_break | read_break | trace_point;
  memory_tetra* t = find_tetra(s->memory, joined(hi, lo));
  t->flags = byte((t->flags & ~breakpoint_bits) | (bits & breakpoint_bits));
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
