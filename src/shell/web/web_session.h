// The web page's entry over the simulator's library (api/rarizav.h): one
// session is one run of one program, a machine of the API from its
// creation to the end of its run, driven from JavaScript in slices so that
// the page never freezes. Every function here is exported from the module
// (web/src/simulator.cjs wraps them).
//
// Output reaches the page through Module.onOutput(kind, bytes) as the
// streams are flushed, in the order the command line writes it:
// web_output_program is what the simulated program writes on its
// standard output, web_output_simulator the trace lines, statistics,
// profile, prompts and the debugger's text (with the program's output,
// the command line's standard output), web_output_error standard error,
// and web_output_echo the commands the page gives the debugger (which a
// terminal would echo).
#pragma once
#include <cstdint>

extern "C" {

enum web_output_kind : int {
  web_output_program = 1,
  web_output_error = 2,
  web_output_simulator = 3,
  web_output_echo = 4,
};

// What web_start, web_run and web_command report.
enum web_status : int {
  web_more = 0,       // the run goes on; call web_run again
  web_at_prompt = 1,  // the debugger waits for a command (web_command)
  web_ended = 2,      // the run is over: web_exit_code
};

struct web_session;

// A fresh session. `commands_from_input`: the run goes as the command
// line's, and the debugger reads its commands from the standard input
// given; otherwise every stop waits at the prompt for web_command.
// `memory_limit_mib`: the cap on the machine's host memory, 0 for the
// default (RARIZAV_MEMORY_LIMIT, else half of what the module's heap may
// grow to).
web_session* web_new(int commands_from_input, int memory_limit_mib);
void web_delete(web_session* s);

// The simulated program's standard input, all of it (before web_start).
void web_set_input(web_session* s, const char* bytes, int length);

// The command line's words after the program's own name, `count` of them
// one after another, each ended by a NUL; then the start-up.
int web_start(web_session* s, const char* words, int count);

// The run for at most about `budget` instructions.
int web_run(web_session* s, double budget);

// One debugger command (one line) at the prompt; web_more when it lets
// the run go on.
int web_command(web_session* s, const char* line);

// Stop: the run stops at the next instruction (the API's request_stop),
// at the debugger's prompt.
void web_interrupt(web_session* s);

// The run's exit code once it is over, as the command line passes it to
// exit (0, 1, -1 to -5).
int web_exit_code(web_session* s);

// The machine at a stop. `out` receives 8-byte big-endian octabytes:
// $0 to $255 by the register rule, then the 32 special registers.
void web_registers(web_session* s, std::uint8_t* out);
// `length` bytes of simulated memory from the address `hi`:`lo` (memory
// never touched reads as zero; nothing is made by looking).
void web_memory(web_session* s, std::uint32_t hi, std::uint32_t lo, std::uint8_t* out, int length);
// The frame buffer as 320 x 240 grey pixels, 255 for a bit that is 1.
void web_frame(web_session* s, std::uint8_t* out);
// Whether the program has halted (at the prompt after its end, with -i or
// a breakpoint: the next c or q ends the run).
int web_halted(web_session* s);
// The address of the next instruction, as hi:lo in out[0], out[1].
void web_next_address(web_session* s, std::uint32_t* out);
// The source line (of file 0) of the tetra at hi:lo, or 0.
int web_line_at(web_session* s, std::uint32_t hi, std::uint32_t lo);
// The lowest address of an instruction from source line `line` of file
// 0, into out[0], out[1]; false when no tetra came from that line.
int web_address_of_line(web_session* s, int line, std::uint32_t* out);
// Sets the breakpoint bits (exec #01, write #02, read #04, trace #08) of
// the tetra at hi:lo to `bits`.
void web_set_breakpoint(web_session* s, std::uint32_t hi, std::uint32_t lo, int bits);

// The assembler, apart from any session: the source text, named `name`
// in messages and in the object file. The result stays until
// web_assembly_delete.
struct assembly_result;
assembly_result* web_assemble(const char* text, int length, const char* name, std::uint32_t time_stamp);
void web_assembly_delete(assembly_result* r);
int web_assembly_size(assembly_result* r);            // -1 when there are errors
const std::uint8_t* web_assembly_object(assembly_result* r);
int web_assembly_error_count(assembly_result* r);
// Error k as "file:line: message", and as it is shown (with the line and
// a caret under the cause).
const char* web_assembly_error(assembly_result* r, int k);
const char* web_assembly_shown_error(assembly_result* r, int k);

// A line split into words as a shell splits it (quotes, backslashes, no
// expansion): the words one after another, each ended by a NUL, in a
// block that the caller frees (free); the count in *count, or -1 when the
// line ends inside quotes or after a backslash.
char* web_split_words(const char* line, int* count);
}
