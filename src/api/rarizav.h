// The simulator as a library: machines that a program creates, loads, runs
// to their end or a stop at a time, looks into and changes, as many at once
// as it likes, each on streams of its own. The command line (src/shell) is
// one program over this face, so a machine given the same command line and
// the same input gives byte for byte what a `rarizav` process gives, and
// ends with the exit code that the process would end with.
//
// Nothing here ends the process or touches the process's own streams
// unless it is told to (a host stream given as an output, the interrupt
// key asked for). A fatal condition (a bad or missing object file, memory
// exhausted, a ring that is too large, a dump that cannot be written, ...)
// is a stop whose reason is `failed`, with the code and the message that
// the command line would print; after it the machine can still be looked
// into and destroyed, but never runs on.
//
// Threads: each machine is used by one thread at a time, any thread;
// request_stop may be called on any thread while another one runs the
// machine. Nothing needs threads, signals or a terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct simulator;

namespace rarizav {

// Where one output of a machine goes: a host stream (written as the
// command line writes it), else a function called with each piece of it,
// else a buffer that the machine keeps (captured below).
struct output_sink {
  std::FILE* stream = nullptr;
  void (*write)(void* context, const char* bytes, std::size_t size) = nullptr;
  void* context = nullptr;
};

// Where the program's standard input (and the debugger's commands) come
// from: a host stream, else a function that puts up to `room` bytes at
// `bytes` and returns how many (0 at the end of the input; it is asked
// again at the next read, as a terminal is), else the bytes given.
struct input_source {
  std::FILE* stream = nullptr;
  std::size_t (*read)(void* context, char* bytes, std::size_t room) = nullptr;
  void* context = nullptr;
  std::string bytes;
};

// The command line's options as values; each is applied as its option
// word would be (so with its messages: a -f file that cannot be opened
// says so on the error stream), before the words of machine_setup.
struct options {
  std::uint32_t trace_count = 0;          // -t<n>: trace each instruction its first n times (as -t, 10^9 or more: every time)
  std::uint32_t trace_exceptions = 0;     // -e<x>: trace instructions that raise these exceptions
  bool trace_register_stack = false;      // -r
  std::optional<int> source_listing;      // -l<n>: list source lines when tracing, filling gaps of at most n
  bool statistics = false;                // -s
  bool profile = false;                   // -P
  std::optional<int> profile_listing;     // -L<n>: the profile with source lines, filling gaps of at most n
  bool interactive = false;               // -i: the debugger, on the input
  bool interact_after_halt = false;       // -I
  int line_buffer_size = 0;               // -b<n>, 0: the least (72)
  std::int64_t local_ring_size = 0;       // -c<n>, 0: the least (256)
  std::string stdin_file;                 // -f<file>
  std::string dump_file;                  // -D<file>
};

struct machine_setup {
  options values;
  // Words as the command line takes them after the program's own name:
  // options, and then, when `program` is empty, the object file and its
  // arguments (a whole command line). At most 23 words in all, as on the
  // command line, counting the values, the program and its arguments.
  std::vector<std::string> words;
  // The object file: its name as typed, opened as the command line opens
  // it (as it stands, else with .qxo added), and the program's argument 0.
  std::string program;
  // The object file's bytes, when they are not to be read from a file:
  // `program` then only names it (argument 0; "program" when empty).
  std::optional<std::vector<unsigned char>> object;
  std::vector<std::string> arguments;   // the program's arguments after argument 0

  input_source input;
  output_sink out, err;
  // The simulator's own text (trace lines, listings, statistics, the
  // profile, the debugger's prompt and answers) apart from the program's
  // standard output, which then goes alone to `out`; unset: both on
  // `out`, interleaved as on the command line. A function given here is
  // called with whole lines (but for a last line without its newline, a
  // prompt, or a line longer than its buffer).
  std::optional<output_sink> trace;
  // Where the lines given to command() are echoed, each just after its
  // prompt has been written and flushed, as a terminal shows what is typed
  // there (a page's transcript). Unset: not echoed, as when the commands
  // come from a pipe, so that the outputs are the command line's.
  std::optional<output_sink> echo;
  // The cap on the host memory the machine takes (simulated memory, the
  // ring, source lines), in bytes; 0: RARIZAV_MEMORY_LIMIT, else half the
  // host's memory. Going over it is the panic "Can't allocate any more
  // memory".
  std::size_t memory_limit = 0;
  // The process's interrupt key (SIGINT) and termination signals serve
  // this machine from its start-up on: the command line's choice for its
  // one machine. At most one machine of a process should ask for it.
  bool interrupt_key = false;
  // Called on the thread that runs the start-up once the program is in
  // memory (the shell's painter waits for it).
  void (*memory_ready)(void* context) = nullptr;
  void* memory_ready_context = nullptr;
};

enum class stop_reason {
  ready,        // started, nothing run yet (or a run of no instructions)
  halted,       // the program halted (a Halt trap); its run is not yet over
  refused,      // an illegal or privileged instruction; message: "illegal instruction!" or "privileged instruction!"
  breakpoint,   // an execute, read or write breakpoint
  interval,     // rI reached zero
  interrupted,  // request_stop, or the interrupt key
  limit,        // the instructions allowed have been performed
  ended,        // the run is over: exit_code (0; 1 after a dump)
  failed,       // a fatal end: exit_code and the message printed
  prompt,       // a debugger command that lets nothing run was obeyed: the debugger waits for the next
  stepped,      // the debugger's step is done: n's instruction performed, or the call of o or f returned
};
const char* reason_name(stop_reason r);   // "ready", "halted", ...

struct stop {
  stop_reason reason = stop_reason::ready;
  std::uint64_t instructions = 0;   // cycles performed by the call, inserted instructions included
  // The instruction that made the stop (halted, refused, breakpoint,
  // interval, stepped) or during which the run failed; 0 for the others
  // (next_address tells where a run goes on).
  std::uint64_t address = 0;
  // For ended and failed: the code as the command line passes it to exit
  // (0, 1, -1 to -5, 128 + a signal number); a POSIX shell sees it modulo
  // 256 (exit_status).
  int exit_code = 0;
  // refused: the end of its trace line; failed: everything the end printed
  // on the error stream, newlines included.
  std::string message;
};

// The exit status that a parent process sees for `code` (0 to 255).
constexpr int exit_status(int code) { return code & 0xFF; }

struct machine;
struct machine_deleter {
  void operator()(machine* m) const;
};
using machine_ptr = std::unique_ptr<machine, machine_deleter>;

// A machine with its options and streams; nothing is loaded yet.
machine_ptr create(machine_setup setup);

// The start-up: the options, the object file, the program's arguments in
// memory, the first instruction arranged. `ready`, else `failed` (the
// usage, a file that cannot be opened, a bad object file, a panic), or
// `ended` (-h; -D writes the dump and ends with 1). Once only.
stop start(machine& m);

// Runs as the command line does, with the debugger when -i, -I or the
// interrupt key ask for it, to the end of the run: `ended` or `failed`;
// `interrupted` when request_stop stopped it first (run may be called
// again to go on).
stop run(machine& m);

// Runs at most `limit` instructions, stopping wherever the command line
// would stop (a breakpoint, rI reaching zero, a halt, a refused
// instruction, the interrupt key), without the debugger: the caller takes
// its place. A halted program stays halted (run then ends it).
stop run(machine& m, std::uint64_t limit);

// One instruction, as the debugger's "n" performs it: the first is the
// inserted UNSAVE that sets up the program; a RESUME comes with the
// instruction it inserts. Traced only as the options say.
stop step(machine& m);

// Asks the run in progress (or else the next) to stop at the next boundary
// between instructions, with `interrupted`. Any thread. A run that waits
// for input stops once the input has come; a debugger command that shows
// many values stops showing them (and returns `prompt`).
void request_stop(machine& m);

// ---------------------------------------------------------------------------
// The debugger with the caller at its prompt. The caller gives the
// commands in place of the console, one line at a time, and takes the
// debugger's place at every stop: the runs that the commands let go on
// stop wherever run(m, limit) stops (a breakpoint, a halt, rI reaching
// zero, a refused instruction, request_stop), whether interactive mode is
// on or not. What the debugger writes, the prompt included, goes to the
// machine's outputs as on the command line, so a session of these calls
// writes what `rarizav -i` writes given the same commands on its input.

constexpr std::uint64_t no_limit = ~std::uint64_t(0);

// Obeys one debugger command as typed at the prompt "qoxu> ", which is
// written first (then the line on the echo output, when there is one).
// The line's newline may be left out; what follows a newline is not read;
// an empty line is "n". A command that lets nothing run returns `prompt`;
// "q" ends the run (`ended`, after the profile and statistics the options
// ask for), and so do "n", "o", "f" and "c" once the program has halted.
// A command that lets the run go on carries it to its next stop,
// performing at most `limit` instructions (never stopping between a
// RESUME and the instruction it inserts): "n" as traced_step, "o" and "f"
// as step_over and finish (a run cut short by the limit goes on with the
// next step_over or finish), "c" as run(m, limit) (and goes on with the
// next run(m, limit)). "i<file>" obeys the commands of the file one after
// another, as the command line obeys them at its next prompts, until the
// file ends (or cannot be opened: the debugger says so) or one of them
// ends the run; a run of one of them that stops for its limit or for
// request_stop closes the file there, unread. The stop is then that of
// the last command obeyed. A stop asked for before or while the command
// is obeyed is spent with it (it cuts a long display short).
stop command(machine& m, std::string_view line, std::uint64_t limit = no_limit);

// The debugger's "n" (without the prompt): one instruction through the
// full cycle, traced as "n" traces it, the instruction a RESUME inserts
// with it. `stepped`, or `halted` or `refused` when the instruction made
// that stop; after a halt it ends the run, as "n" does. A stop asked for
// before it (request_stop) stops it first, as it stops a run, and so for
// step_over and finish.
stop traced_step(machine& m);

// The debugger's "o": when the next instruction is a PUSHJ or PUSHGO, runs
// until the call has returned (rO is back where it was), performing every
// instruction through the full cycle and tracing the return; otherwise as
// traced_step. The debugger's "f": runs until the current subroutine has
// returned (rO has fallen below where it is). `stepped` at the return;
// the stop that came first (a breakpoint, a halt, rI, a refusal,
// request_stop); or `limit` once `limit` instructions have been performed
// short of it: the next step_over or finish then goes on toward the same
// return (whichever of the two it is), and any other call that runs gives
// it up. After a halt they end the run, as "o" and "f" do.
stop step_over(machine& m, std::uint64_t limit = no_limit);
stop finish(machine& m, std::uint64_t limit = no_limit);

// Interactive mode, as -i sets it: whether run(m) gives the debugger the
// run at every stop (-I and the interrupt key turn it on during a run, and
// so can the debugger's "-i" command). Turned off, the history that
// step_back goes back through is forgotten and no longer kept. The
// message of why it cannot be set, empty when set.
bool interactive(const machine& m);
std::string set_interactive(machine& m, bool on);

// Whether the program has halted (a Halt trap; a refused instruction
// outside interactive mode): the next run(m), or the debugger's "c", "n",
// "o", "f", ends the run; go_to takes the halt back.
bool halted(const machine& m);

// The last stop (what start, run or step last returned).
const stop& last_stop(const machine& m);

// Registers by the debugger's names: "$5" (the register rule: local,
// global, or a marginal one that reads as zero), "g[255]" or "g255" (global
// registers; g[0] to g[31] are the special ones), "l[3]" or "l3" (the ring
// of local registers, by its own index), "rA" ... "rZZ". Empty for a name
// that is none of these.
std::optional<std::uint64_t> register_value(const machine& m, std::string_view name);
// Sets a register as the debugger's commands do: special registers by
// PUT's rules, except that rC and rI may be set too. The message of why
// not, empty when set.
std::string set_register(machine& m, std::string_view name, std::uint64_t value);

// `size` bytes of simulated memory from `address` (memory that was never
// touched is zero; looking creates nothing).
std::vector<unsigned char> memory(const machine& m, std::uint64_t address, std::size_t size);
// Stores bytes into simulated memory, below #8000000000000000. The message
// of why not, empty when stored.
std::string set_memory(machine& m, std::uint64_t address, const void* bytes, std::size_t size);

// The breakpoints of the tetra at `address` (below #8000000000000000):
// exactly those of `kinds`, letters of "rwx" (empty: none), as "b" sets
// them. The tracepoint of the tetra at `address` (below
// #2000000000000000), as "t" and "u" set it. The message of why not.
std::string set_breakpoints(machine& m, std::uint64_t address, std::string_view kinds);
std::string set_tracepoint(machine& m, std::uint64_t address, bool on);

// The address of the next instruction, and a new one, as "@" sets it
// (which also takes back a halt); the message of why not.
std::uint64_t next_address(const machine& m);
std::string go_to(machine& m, std::uint64_t address);

// Stepping back, as the debugger's "<n": takes back the last `n`
// instructions performed while the machine kept its history (once its
// debugger is in use: a run or step with interactive mode on, -i or -I
// once the program has halted, or a debugger call), at most the last
// 65,536: registers, the ring, memory, the counters, the execution counts
// and the location as they were before them. Output written and host
// files changed are not undone. A register, memory or the next address
// set through this face forgets the history. `message` is what "<n"
// prints; after an end, why not.
struct stepped_back {
  std::uint64_t instructions = 0;   // taken back
  std::string message;
};
stepped_back step_back(machine& m, std::uint64_t n);
// Where the loader says the tetra at `address` came from: the source file
// (numbered as the object file numbers them) and its line; empty for a
// tetra the object file gave no line.
struct source_position {
  int file = 0;
  int line = 0;
};
std::optional<source_position> source_of(const machine& m, std::uint64_t address);
// The lowest address of a tetra from line `line` of file `file`; empty
// when none came from it.
std::optional<std::uint64_t> address_of_line(const machine& m, int file, int line);

// The frame buffer: the 9,600 bytes from #5000000000000000, one bit a
// pixel, 40 bytes a row of 320 pixels from the top; in each byte the least
// significant bit is the leftmost pixel, and a bit 1 is white.
constexpr std::size_t frame_buffer_bytes = 9600;
std::vector<unsigned char> frame_buffer(const machine& m);

// What the machine keeps of the outputs given no stream and no function.
enum class output { out, err, trace, echo };
const std::string& captured(const machine& m, output which);
void clear_captured(machine& m, output which);

// The machine's simulator, for the command line's own process alone (its
// window paints from the memory on its own thread while the run goes on;
// the picture file and the flush of the program's files happen at the
// end of the process, outside any call) and for tests of the layers
// below. The other front ends (the page, the Python module) need nothing
// beyond the functions above.
::simulator& simulator_of(machine& m);

}  // namespace rarizav
