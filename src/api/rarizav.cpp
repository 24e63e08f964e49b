// The library's face over the simulator value. A machine is the top of the
// chain of records (simulator_core, ..., simulator, machine): the
// simulator with the streams the machine made for it, the words of its
// command line, and what the API reports.
//
// Every call that may reach an end of the run (start-up, a run, a store
// that makes memory) goes through guarded_call (base/fatal.h), the one
// place an end returns to; the bodies below hold nothing that needs a
// destructor across it.
#include "api/rarizav.h"

#include <cstring>
#include <string>

#include "base/fatal.h"
#include "core/machine.h"
#include "core/history.h"
#include "debugger/interact.h"
#include "debugger/registers.h"
#include "io/sim_io.h"
#include "memory/memory.h"
#include "memory/segments.h"
#include "platform/platform.h"
#include "sim/run_loop.h"
#include "sim/simulator.h"
#include "sim/startup.h"

namespace rarizav {

namespace {
// What the guarded stores below work on.
struct store_request {
  octabyte address = 0;
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  byte flags = 0;
  byte kept_flags = 0;   // the flags the store leaves as they are
};
}  // namespace

struct machine : simulator {
  machine_setup setup;
  // The words of the argument vector after slot 0, and the slots' view of
  // them.
  std::vector<std::string> words;
  std::vector<const char*> word_pointers;
  // The streams this machine made (null where the setup gave a host
  // stream), closed when it goes, and what it keeps of its outputs.
  std::FILE* own_in = nullptr;
  std::FILE* own_out = nullptr;
  std::FILE* own_err = nullptr;
  std::FILE* own_trace = nullptr;
  std::FILE* own_echo = nullptr;
  std::FILE* echo = nullptr;   // where command lines are echoed, or null
  std::string kept[4];
  // What could not be set up (streams this host cannot make), reported by
  // start.
  const char* setup_problem = nullptr;
  bool started = false;
  stop last;
  // What the guarded bodies work on (they take only the machine).
  octabyte driven_limit = 0;
  run_stop driven_stop = run_stop::limit;
  std::string_view command_line;
  bool prompted = false;   // the command was typed at the prompt
  stop_reason command_reason = stop_reason::prompt;
  store_request store;

  ~machine();
};

namespace {

// The machine's registers (the record's own name is taken by the machine
// within it).
const machine_state& registers_of(const machine& m) { return static_cast<const simulator_core&>(m).machine; }
machine_state& registers_of(machine& m) { return static_cast<simulator_core&>(m).machine; }

const char* const reason_names[] = {"ready", "halted", "refused", "breakpoint", "interval", "interrupted",
                                    "limit", "ended",  "failed",  "prompt",     "stepped"};

const char no_streams_text[] = "This host cannot make the machine's streams\n";
const char not_started_text[] = "the machine has not started";
const char run_over_text[] = "the machine's run is over";
const char no_such_register_format[] = "no register is named '%.*s'";
const char marginal_register_text[] = "a marginal register (between rL and rG) cannot be set";
const char special_not_accepted_text[] = "the register does not take that value";
const char special_illegal_text[] = "the register cannot be set (PUT calls it illegal)";
const char special_privileged_text[] = "the register cannot be set (PUT calls it privileged)";
const char privileged_store_text[] = "memory from #8000000000000000 on is privileged";
const char not_a_breakpoint_kind[] = "breakpoints are of the kinds r, w and x";
const char no_tracepoint_there[] = "instructions are traced below #2000000000000000 only";
const char refused_tail[] = " instruction!";
const char unnamed_program[] = "program";

// Loads and stores at these addresses are privileged; instructions are
// fetched below the data segment only.
constexpr octabyte privileged_limit = negative_segment;
constexpr octabyte trace_limit = data_segment;

void keep(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
}

// An output: the host stream given, or one over the function given, or
// one that keeps what it gets in `kept`. `own` gets what was made.
std::FILE* output_stream(const output_sink& sink, std::string& kept, std::FILE*& own) {
  if (sink.stream != nullptr) return sink.stream;
  own = sink.write != nullptr ? open_function_output(sink.write, sink.context)
                              : open_function_output(keep, &kept);
  return own;
}

std::FILE* input_stream(input_source& source, std::FILE*& own) {
  if (source.stream != nullptr) return source.stream;
  own = source.read != nullptr ? open_function_input(source.read, source.context)
                               : open_bytes_for_reading(source.bytes.data(), source.bytes.size());
  return own;
}

// The options given as values, as the words that say them.
void add_option_words(const options& o, std::vector<std::string>& words) {
  auto add = [&](const char* option, const std::string& argument = "") {
    words.push_back(std::string(option) + argument);
  };
  char hex[16];
  if (o.trace_count != 0) add("-t", std::to_string(o.trace_count));
  if (o.trace_exceptions != 0) {
    std::snprintf(hex, sizeof hex, "%x", unsigned(o.trace_exceptions));
    add("-e", hex);
  }
  if (o.trace_register_stack) add("-r");
  if (o.source_listing) add("-l", std::to_string(*o.source_listing));
  if (o.statistics) add("-s");
  if (o.profile) add("-P");
  if (o.profile_listing) add("-L", std::to_string(*o.profile_listing));
  if (o.interactive) add("-i");
  if (o.interact_after_halt) add("-I");
  if (o.line_buffer_size != 0) add("-b", std::to_string(o.line_buffer_size));
  if (o.local_ring_size != 0) add("-c", std::to_string(o.local_ring_size));
  if (!o.stdin_file.empty()) add("-f", o.stdin_file);
  if (!o.dump_file.empty()) add("-D", o.dump_file);
}

void flush_outputs(machine& m) {
  for (std::FILE* f : {m.streams.out, m.streams.program_out, m.streams.err, m.echo})
    if (f != nullptr) std::fflush(f);
}

// The stop of a run that ended inside a guarded call.
stop ended_stop(machine& m) {
  stop s;
  s.exit_code = m.end.code;
  s.reason = m.end.code == exit_normal || m.end.code == exit_after_dump ? stop_reason::ended
                                                                       : stop_reason::failed;
  s.message = m.end.message;
  // Whatever the end cut short is left as it stood; only the wait for the
  // console is taken back.
  m.signals.waiting_for_console.store(0);
  return s;
}

// Runs body(m) guarded; the stop when the run ended inside it, else none.
std::optional<stop> guarded(machine& m, void (*body)(machine&)) {
  struct call {
    machine* m;
    void (*body)(machine&);
  } c{&m, body};
  m.streams.end = &m.end;
  const bool returned = guarded_call(
      m.streams, [](void* context) {
        call* c = static_cast<call*>(context);
        c->body(*c->m);
      },
      &c);
  flush_outputs(m);
  if (returned) return std::nullopt;
  return ended_stop(m);
}

const stop& record(machine& m, stop s) {
  m.last = std::move(s);
  return m.last;
}

bool over(const machine& m) { return m.end.over; }

// Starts the machine if it has not started; false when the start did not
// leave it ready.
bool ensure_started(machine& m) {
  if (!m.started) start(m);
  return !over(m);
}

// What a run of a machine whose run is over returns: how it ended, with
// nothing performed.
stop as_it_ended(const machine& m) {
  stop s = m.last;
  s.instructions = 0;
  return s;
}

stop stop_of(const machine& m, stop_reason reason, octabyte cycles_before) {
  stop s;
  s.reason = reason;
  s.instructions = m.run.cycles - cycles_before;
  if (reason != stop_reason::limit && reason != stop_reason::interrupted && reason != stop_reason::prompt)
    s.address = m.cycle.instruction_address;
  if (reason == stop_reason::refused) s.message = std::string(m.cycle.lhs_text + 1) + refused_tail;
  return s;
}

// The stop of a run that ended: the instructions it performed, and for a
// failure the instruction during which it came.
stop finished_stop(const machine& m, stop s, octabyte cycles_before) {
  s.instructions = m.run.cycles - cycles_before;
  if (s.reason == stop_reason::failed) s.address = m.cycle.instruction_address;
  return s;
}

stop_reason reason_of(run_stop r) {
  switch (r) {
    case run_stop::halted: return stop_reason::halted;
    case run_stop::refused: return stop_reason::refused;
    case run_stop::breakpoint: return stop_reason::breakpoint;
    case run_stop::interval: return stop_reason::interval;
    case run_stop::interrupted: return stop_reason::interrupted;
    case run_stop::stepped: return stop_reason::stepped;
    case run_stop::limit: break;
  }
  return stop_reason::limit;
}

// A register by the debugger's name: its kind ('$', 'g' or 'l') and
// number.
struct named_register {
  char kind = 0;
  octabyte number = 0;
};

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<named_register> parse_register(const machine& m, std::string_view name) {
  if (name.size() >= 2 && name[0] == 'r') {
    for (int r = 0; r < 32; r++)
      if (name == special_register_names[r]) return named_register{'g', octabyte(r)};
    return std::nullopt;
  }
  if (name.empty() || (name[0] != '$' && name[0] != 'g' && name[0] != 'l')) return std::nullopt;
  std::string_view digits = name.substr(1);
  if (name[0] != '$' && digits.size() >= 2 && digits.front() == '[' && digits.back() == ']')
    digits = digits.substr(1, digits.size() - 2);
  if (!all_digits(digits)) return std::nullopt;
  octabyte n = 0;
  for (char c : digits) n = 10 * n + octabyte(c - '0');
  const octabyte room = name[0] == 'l' ? octabyte(registers_of(m).local_ring_size) : 256;
  if (n >= room) return std::nullopt;
  return named_register{name[0], n};
}

std::string no_such_register(std::string_view name) {
  char text[128];
  std::snprintf(text, sizeof text, no_such_register_format, int(name.size() > 64 ? 64 : name.size()),
                name.data());
  return text;
}

// Simulated memory is big-endian: the byte at the lowest address is the
// tetra's most significant.
int byte_shift(octabyte address) { return 8 * (3 - int(address & 3)); }


}  // namespace

const char* reason_name(stop_reason r) { return reason_names[int(r)]; }

void machine_deleter::operator()(machine* m) const { delete m; }

// The simulator's records give back what the run took; the streams that
// the machine made are closed here, before them, so that nothing they
// hold is written after (every output was flushed when its call ended).
machine::~machine() {
  for (std::FILE* f : {own_in, own_out, own_err, own_trace, own_echo})
    if (f != nullptr) std::fclose(f);
}

machine_ptr create(machine_setup setup) {
  machine_ptr m(new machine);
  m->setup = std::move(setup);
  machine_setup& s = m->setup;

  std::FILE* out = output_stream(s.out, m->kept[int(output::out)], m->own_out);
  std::FILE* err = output_stream(s.err, m->kept[int(output::err)], m->own_err);
  std::FILE* in = input_stream(s.input, m->own_in);
  std::FILE* trace = s.trace ? output_stream(*s.trace, m->kept[int(output::trace)], m->own_trace) : nullptr;
  m->echo = s.echo ? output_stream(*s.echo, m->kept[int(output::echo)], m->own_echo) : nullptr;
  if (out == nullptr || err == nullptr || in == nullptr || (s.trace && trace == nullptr) ||
      (s.echo && m->echo == nullptr)) {
    m->setup_problem = no_streams_text;
    return m;
  }
  // The error stream is unbuffered, as the process's is; the simulator's
  // own text, when apart, goes a line at a time to a function.
  if (m->own_err != nullptr) std::setvbuf(err, nullptr, _IONBF, 0);
  if (m->own_trace != nullptr && s.trace->write != nullptr) std::setvbuf(trace, nullptr, _IOLBF, BUFSIZ);
  m->streams.in = in;
  m->streams.err = err;
  m->streams.out = trace != nullptr ? trace : out;
  m->streams.program_out = trace != nullptr ? out : nullptr;
  m->streams.end = &m->end;

  add_option_words(s.values, m->words);
  m->words.insert(m->words.end(), s.words.begin(), s.words.end());
  if (!s.program.empty() || s.object) {
    m->words.push_back(s.program.empty() ? std::string(unnamed_program) : s.program);
    m->words.insert(m->words.end(), s.arguments.begin(), s.arguments.end());
  }
  for (const std::string& w : m->words) m->word_pointers.push_back(w.c_str());

  startup_state& startup = m->startup;
  startup.serve_signals = s.interrupt_key;
  if (s.object) {
    startup.object_in_memory = true;
    startup.object_bytes = s.object->data();
    startup.object_size = s.object->size();
  }
  if (s.memory_ready != nullptr)
    startup.memory_ready = [](simulator& sim) {
      machine& m = static_cast<machine&>(sim);
      m.setup.memory_ready(m.setup.memory_ready_context);
    };
  if (s.memory_limit != 0) m->host_memory.limit = s.memory_limit;
  return m;
}

stop start(machine& m) {
  if (m.started) return m.last;
  m.started = true;
  if (m.setup_problem != nullptr) {
    m.end.over = true;
    m.end.code = exit_usage;
    m.end.message = m.setup_problem;
    stop s;
    s.reason = stop_reason::failed;
    s.exit_code = exit_usage;
    s.message = m.setup_problem;
    return record(m, std::move(s));
  }
  std::optional<stop> ended = guarded(m, [](machine& m) {
    take_words(m, int(m.word_pointers.size()), m.word_pointers.data());
    start_run(m);
  });
  return record(m, ended ? std::move(*ended) : stop{});
}

stop run(machine& m) {
  if (!ensure_started(m)) return as_it_ended(m);
  const octabyte before = m.run.cycles;
  m.debugger.goal = {};
  std::optional<stop> ended = guarded(m, [](machine& m) { run_loop(m); });
  if (ended) return record(m, finished_stop(m, std::move(*ended), before));
  return record(m, stop_of(m, stop_reason::interrupted, before));
}

stop run(machine& m, std::uint64_t limit) {
  if (!ensure_started(m)) return as_it_ended(m);
  const octabyte before = m.run.cycles;
  m.driven_limit = limit;
  m.debugger.goal = {};
  std::optional<stop> ended = guarded(m, [](machine& m) { m.driven_stop = run_driven(m, m.driven_limit); });
  if (ended) return record(m, finished_stop(m, std::move(*ended), before));
  return record(m, stop_of(m, reason_of(m.driven_stop), before));
}

stop step(machine& m) { return run(m, 1); }

void request_stop(machine& m) { ::request_stop(m); }

namespace {

// A call of the debugger's: `body` leaves its reason in command_reason,
// unless the run ends inside it.
stop debugger_call(machine& m, void (*body)(machine&)) {
  const octabyte before = m.run.cycles;
  std::optional<stop> ended = guarded(m, body);
  if (ended) return record(m, finished_stop(m, std::move(*ended), before));
  return record(m, stop_of(m, m.command_reason, before));
}

// As the run loop's top before the debugger reads a command: the last
// stop is spent, and with it a goal of "o" or "f" that it cut short.
void at_prompt(simulator& s) {
  s.cycle.break_requested = false;
  s.debugger.goal = {};
}

// Obeys the command in the debugger's buffer and carries out the run it
// lets go on, as the run loop does once interact has returned.
stop_reason obey_and_run(machine& m) {
  const command_outcome outcome = obey_command(m);
  spend_stop_request(m);
  switch (outcome) {
    case keep_prompting: return stop_reason::prompt;
    case end_the_run: end_of_run(m);
    case let_run: break;
  }
  return reason_of(run_let_go(m, m.driven_limit));
}

void echo_line(machine& m) {
  std::string_view line = m.command_line.substr(0, m.command_line.find('\n'));
  std::fwrite(line.data(), 1, line.size(), m.echo);
  std::fputc('\n', m.echo);
  std::fflush(m.echo);
}

// The command line given as the console's, after the prompt when it was
// typed there; an "i<file>" line then obeys the file's commands.
void obey_line(machine& m) {
  at_prompt(m);
  // A call in the command's place is a run: a stop asked for before it
  // stops it before anything is performed.
  if (!m.prompted && spend_stop_request(m)) {
    m.command_reason = stop_reason::interrupted;
    return;
  }
  if (m.prompted) {
    show_prompt(m);
    if (m.echo != nullptr) echo_line(m);
  }
  if (take_console_line(m, m.command_line.data(), m.command_line.size())) {
    m.command_reason = obey_and_run(m);
    return;
  }
  m.command_reason = stop_reason::prompt;
  while (next_file_command(m)) {
    at_prompt(m);
    m.command_reason = obey_and_run(m);
    if (m.command_reason == stop_reason::limit || m.command_reason == stop_reason::interrupted) {
      close_command_file(m);
      return;
    }
  }
}

stop debugger_command(machine& m, std::string_view line, bool prompted, std::uint64_t limit) {
  if (!ensure_started(m)) return as_it_ended(m);
  m.command_line = line;
  m.prompted = prompted;
  m.driven_limit = limit;
  return debugger_call(m, obey_line);
}

// "o" or "f", or the run toward the return that one of them cut short.
stop toward_return(machine& m, std::string_view command, std::uint64_t limit) {
  if (!ensure_started(m)) return as_it_ended(m);
  if (!goal_active(m)) return debugger_command(m, command, false, limit);
  m.driven_limit = limit;
  return debugger_call(m, [](machine& m) {
    if (spend_stop_request(m)) {
      m.debugger.goal = {};
      m.command_reason = stop_reason::interrupted;
      return;
    }
    m.command_reason = reason_of(run_let_go(m, m.driven_limit));
  });
}

}  // namespace

stop command(machine& m, std::string_view line, std::uint64_t limit) {
  return debugger_command(m, line, true, limit);
}

stop traced_step(machine& m) { return debugger_command(m, "n", false, no_limit); }

stop step_over(machine& m, std::uint64_t limit) { return toward_return(m, "o", limit); }

stop finish(machine& m, std::uint64_t limit) { return toward_return(m, "f", limit); }

bool interactive(const machine& m) { return m.debugger.interactive_mode; }

bool halted(const machine& m) { return m.cycle.halted; }

const stop& last_stop(const machine& m) { return m.last; }

std::optional<std::uint64_t> register_value(const machine& m, std::string_view name) {
  const std::optional<named_register> r = parse_register(m, name);
  if (!r) return std::nullopt;
  const machine_state& machine = registers_of(m);
  const int k = int(r->number);
  switch (r->kind) {
    case 'l': return machine.l[r->number];
    case 'g': return machine.g[k];
    default: return register_value(machine, k);
  }
}

std::string set_register(machine& m, std::string_view name, std::uint64_t value) {
  if (!m.started) return not_started_text;
  if (over(m)) return run_over_text;
  const std::optional<named_register> r = parse_register(m, name);
  if (!r) return no_such_register(name);
  forget_history(m);   // a change by hand, as at the debugger's prompt
  machine_state& machine = registers_of(m);
  const int k = int(r->number);
  switch (r->kind) {
    case 'l':
      machine.l[r->number] = value;
      return "";
    case '$':
      if (k < machine.L) {
        machine.l[ring_index(machine, k)] = value;
        return "";
      }
      if (k < machine.G) return marginal_register_text;
      machine.g[k] = value;
      return "";
    default:
      switch (store_global_register(machine, k, value)) {
        case special_write::done: return "";
        case special_write::not_accepted: return special_not_accepted_text;
        case special_write::illegal: return special_illegal_text;
        case special_write::privileged: return special_privileged_text;
      }
      return "";
  }
}

std::vector<unsigned char> memory(const machine& m, std::uint64_t address, std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t k = 0; k < size; k++) {
    const octabyte a = address + k;
    const tetra* t = existing_tetra(m.memory, a);
    bytes[k] = t != nullptr ? byte(*t >> byte_shift(a)) : 0;
  }
  return bytes;
}

namespace {

// Why a machine cannot be changed now, or null.
const char* not_changeable(const machine& m) {
  if (!m.started) return not_started_text;
  if (over(m)) return run_over_text;
  return nullptr;
}

// A guarded change; the message of the end when one happened (memory
// exhausted), else empty.
std::string guarded_change(machine& m, void (*body)(machine&)) {
  std::optional<stop> ended = guarded(m, body);
  if (!ended) return "";
  std::string message = ended->message;
  record(m, std::move(*ended));
  return message;
}

}  // namespace

std::string set_memory(machine& m, std::uint64_t address, const void* bytes, std::size_t size) {
  if (const char* why = not_changeable(m)) return why;
  if (size == 0) return "";
  if (address >= privileged_limit || size > privileged_limit - address) return privileged_store_text;
  forget_history(m);
  m.store.address = address;
  m.store.bytes = static_cast<const unsigned char*>(bytes);
  m.store.size = size;
  return guarded_change(m, [](machine& m) {
    const store_request& r = m.store;
    for (std::size_t k = 0; k < r.size; k++) {
      const octabyte a = r.address + k;
      tetra& t = memory_value(m.memory, a);
      const int shift = byte_shift(a);
      t = (t & ~(tetra(0xFF) << shift)) | tetra(r.bytes[k]) << shift;
    }
  });
}

std::string set_breakpoints(machine& m, std::uint64_t address, std::string_view kinds) {
  if (const char* why = not_changeable(m)) return why;
  byte flags = 0;
  for (char c : kinds) {
    if (c == 'r') flags |= read_break;
    else if (c == 'w') flags |= write_break;
    else if (c == 'x') flags |= exec_break;
    else return not_a_breakpoint_kind;
  }
  if (address >= privileged_limit) return privileged_store_text;
  m.store.address = address;
  m.store.flags = flags;
  m.store.kept_flags = trace_point;
  return guarded_change(m, [](machine& m) {
    memory_tetra* t = find_tetra(m.memory, m.store.address);
    t->flags = byte((t->flags & m.store.kept_flags) | m.store.flags);
  });
}

std::string set_tracepoint(machine& m, std::uint64_t address, bool on) {
  if (const char* why = not_changeable(m)) return why;
  if (address >= trace_limit) return no_tracepoint_there;
  m.store.address = address;
  m.store.flags = on ? trace_point : 0;
  m.store.kept_flags = byte(~trace_point);
  return guarded_change(m, [](machine& m) {
    memory_tetra* t = find_tetra(m.memory, m.store.address);
    t->flags = byte((t->flags & m.store.kept_flags) | m.store.flags);
  });
}

std::uint64_t next_address(const machine& m) { return m.cycle.next_address; }

std::string go_to(machine& m, std::uint64_t address) {
  if (const char* why = not_changeable(m)) return why;
  forget_history(m);
  m.cycle.next_address = address;
  m.cycle.halted = false;
  return "";
}

stepped_back step_back(machine& m, std::uint64_t n) {
  if (const char* why = not_changeable(m)) return {0, why};
  const std::uint64_t kept = m.history.steps.size();
  std::string answer = step_back_answer(m, n);
  return {kept - m.history.steps.size(), std::move(answer)};
}

std::string set_interactive(machine& m, bool on) {
  if (const char* why = not_changeable(m)) return why;
  m.debugger.interactive_mode = on;
  if (!on) stop_history(m);
  return "";
}

std::optional<source_position> source_of(const machine& m, std::uint64_t address) {
  const memory_chunk* c = existing_chunk(m.memory, address);
  if (c == nullptr || c->book == nullptr) return std::nullopt;
  const memory_tetra& t = c->book[tetra_index(address)];
  if (t.line == 0) return std::nullopt;
  return source_position{t.file, t.line};
}

std::optional<std::uint64_t> address_of_line(const machine& m, int file, int line) {
  if (line <= 0) return std::nullopt;
  for (const memory_chunk* c : chunks_in_key_order(m.memory)) {
    if (c->book == nullptr) continue;
    for (int k = 0; k < chunk_tetras; k++)
      if (c->book[k].line == line && c->book[k].file == file) return c->key + 4 * octabyte(k);
  }
  return std::nullopt;
}

std::vector<unsigned char> frame_buffer(const machine& m) {
  return memory(m, frame_buffer_address, frame_buffer_bytes);
}

const std::string& captured(const machine& m, output which) {
  std::FILE* const own[] = {m.own_out, m.own_err, m.own_trace, m.own_echo};
  if (own[int(which)] != nullptr) std::fflush(own[int(which)]);
  return m.kept[int(which)];
}

void clear_captured(machine& m, output which) {
  captured(m, which);
  m.kept[int(which)].clear();
}

::simulator& simulator_of(machine& m) { return m; }

}  // namespace rarizav
