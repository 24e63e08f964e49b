// Option scanning: one option word applied to the option variables.
#include "sim/options.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "debugger/interact.h"
#include "io/sim_io.h"
#include "base/fatal.h"
#include "base/host_files.h"
#include "sim/simulator.h"
#include "sim/startup.h"
#include "trace/listing.h"
#include "trace/profile.h"



// The help lines, printed as they stand; the empty string ends the table.
const char* const option_help_lines[17] = {
    " with these options: (<n>=decimal number, <x>=hex number)\n",
    "-t<n> trace each instruction the first n times\n",
    "-e<x> trace each instruction with an exception matching x\n",
    "-r    trace hidden details of the register stack\n",
    "-l<n> list source lines when tracing, filling gaps <= n\n",
    "-s    show statistics after each traced instruction\n",
    "-P    print a profile when simulation ends\n",
    "-L<n> list source lines with the profile\n",
    "-v    be verbose: show almost everything\n",
    "-q    be quiet: show only the simulated standard output\n",
    "-i    run interactively (prompt for online commands)\n",
    "-I    interact, but only after the program halts\n",
    "-b<n> change the buffer size for source lines\n",
    "-c<n> change the cyclic local register ring size\n",
    "-f<filename> use given file to simulate standard input\n",
    "-D<filename> dump a file for use by other simulators\n",
    "",
};

namespace {

const char usage_format[] = "Usage: %s <options> progfile command-line-args...\n";
// After the table: the help itself, which is not an option of the table
// (the debugger lists the table's first lines only).
const char help_line[] = "-h    show this help and end (also --help)\n";
const char unknown_option_format[] = "%s: unknown option '-%s'\n";
const char cannot_open_format[] = "Sorry, I can't open file %s!\n";
const char dump_only_at_startup_format[] =
    "Sorry, a dump can only be asked for on the command line; %s is left as it was.\n";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Gives -1 for a character that is no digit in this base, so 'a' ends a decimal number.
int digit_value(char c, int base) {
  int d;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else return -1;
  return d < base ? d : -1;
}

// Reads a number as a formatted scan does: leading blanks, an optional
// sign, then digits up to the first character that cannot continue the
// number (hex may start with 0x). `ok` is false when no digit was found.
// The magnitude saturates at 2^64 - 1; the sign then negates it modulo 2^64.
octabyte scan_number(const char* p, int base, bool& ok, bool& negative, bool& overflow) {
  ok = negative = overflow = false;
  while (is_blank(*p)) p++;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // The prefix is skipped only when a hex digit follows it: 0x1F gives 31, while 0xg reads as the
  // digit 0 and stops at the x.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2], 16) >= 0)
    p += 2;
  octabyte value = 0;
  for (int d; (d = digit_value(*p, base)) >= 0; p++) {
    ok = true;
    // Testing before multiplying keeps the sum from wrapping: 1844674407370955161 still accepts a
    // digit 5 but not a 6. Once set, overflow stays set even if a later digit would fit, and the
    // value is replaced after the loop.
    if (value > (~octabyte(0) - octabyte(d)) / octabyte(base)) overflow = true;
    else value = value * octabyte(base) + octabyte(d);
  }
  if (overflow) value = ~octabyte(0);
  return negative ? octabyte(0) - value : value;
}

// A decimal argument for an int variable; out-of-range values saturate.
int decimal_int(const char* p) {
  bool ok, negative, overflow;
  octabyte v = scan_number(p, 10, ok, negative, overflow);
  if (!ok) return 0;
  std::int64_t s = std::int64_t(v);
  // A magnitude of 2^63 or more turns negative as s, so comparing s with INT_MAX alone would miss
  // it.
  if (overflow || (!negative && (is_negative(v) || s > INT_MAX))) return negative ? INT_MIN : INT_MAX;
  // A negative number beyond -2^63 wraps round to a positive s, so s > 0 also means too small.
  if (negative && (s > 0 || s < INT_MIN)) return INT_MIN;
  return int(s);
}

// A decimal argument for a 64-bit variable; out-of-range values saturate.
std::int64_t decimal_long(const char* p) {
  bool ok, negative, overflow;
  octabyte v = scan_number(p, 10, ok, negative, overflow);
  if (!ok) return 0;
  std::int64_t s = std::int64_t(v);
  if (!negative && (overflow || s < 0)) return INT64_MAX;
  // For example, -9223372036854775809 wraps to +9223372036854775807 and is caught by its sign,
  // while -9223372036854775808 fits exactly.
  if (negative && (overflow || s > 0)) return INT64_MIN;
  return s;
}

// A decimal argument kept as its 32-bit pattern (-1 gives #FFFFFFFF).
tetra decimal_tetra(const char* p) {
  bool ok, negative, overflow;
  octabyte v = scan_number(p, 10, ok, negative, overflow);
  if (!ok) return 0;
  // Only a number beyond 64 bits saturates; a smaller one keeps its low 32 bits, so 4294967297
  // gives 1.
  return overflow ? 0xFFFFFFFF : tetra(v);
}

// A hex argument kept as its 32-bit pattern; too many digits give #FFFFFFFF.
tetra hex_tetra(const char* p) {
  bool ok, negative, overflow;
  octabyte v = scan_number(p, 16, ok, negative, overflow);
  if (!ok) return 0;
  // A minus sign skips this saturation and keeps the low 32 bits of the negated value, so -1 gives
  // #FFFFFFFF.
  if (!negative && (overflow || v > 0xFFFFFFFF)) return 0xFFFFFFFF;
  return tetra(v);
}

// The usage: on the output stream for the help, as the text of the end of
// a wrong command line on the error stream otherwise.
void print_usage(simulator& s, bool as_help) {
  if (as_help) {
    std::fprintf(s.streams.out, usage_format, s.startup.program_name);
    for (int k = 0; option_help_lines[k][0]; k++) std::fputs(option_help_lines[k], s.streams.out);
    std::fputs(help_line, s.streams.out);
    return;
  }
  print_end_format(s.streams, usage_format, s.startup.program_name);
  for (int k = 0; option_help_lines[k][0]; k++) print_end_text(s.streams, option_help_lines[k]);
  print_end_text(s.streams, help_line);
}

// The usage that ends a wrong command line; an option the table does not
// know is named first ("?" is the start-up's own request for the usage).
[[noreturn]] void fatal_usage(simulator& s, const char* option) {
  std::fflush(s.streams.out);
  if (std::strcmp(option, "?") != 0)
    print_end_format(s.streams, unknown_option_format, s.startup.program_name, option);
  print_usage(s, false);
  end_run(s.streams, exit_usage);
}

void debugger_usage(simulator& s) {
  for (int k = 0; option_help_lines[k][0] && option_help_lines[k][1] != 'b'; k++)
    std::fputs(option_help_lines[k], s.streams.out);
}

void substitute_stdin(simulator& s, const char* name) {
  option_state& options = s.options;
  std::FILE* earlier = options.stdin_substitute;
  if (earlier) {
    std::fclose(earlier);
    options.stdin_substitute = nullptr;
  }
  // In binary, so that the program reads the file's bytes as they are on
  // every host: a text stream would turn CR LF into LF, and one host's
  // run time ends such a stream at the first byte #1A. Opening a FIFO
  // waits for its writer.
  begin_host_wait(s.signals, s.streams);
  std::FILE* f = open_for_reading(name, "rb");
  end_host_wait(s.signals);
  if (!f) {
    // Handle 0 must not keep the stream just closed: it goes back to the
    // simulator's input stream.
    if (earlier) sim_file_substitute_stdin(s, nullptr);
    std::fflush(s.streams.out);
    std::fprintf(s.streams.err, cannot_open_format, name);
    return;
  }
  options.stdin_substitute = f;
  sim_file_substitute_stdin(s, f);
}

void open_dump_output(simulator& s, const char* name) {
  option_state& options = s.options;
  if (options.dump_output) {
    std::fclose(options.dump_output);
    options.dump_output = nullptr;
  }
  options.dump_output = std::fopen(name, "wb");
  if (!options.dump_output) {
    std::fflush(s.streams.out);
    std::fprintf(s.streams.err, cannot_open_format, name);
  }
}

}  // namespace

bool is_help_request(const char* word) { return !std::strcmp(word, "-h") || !std::strcmp(word, "--help"); }

void help_and_end(simulator& s) {
  print_usage(s, true);
  end_run(s.streams, exit_normal);
}

void scan_option(simulator& s, const char* text, bool usage_is_fatal) {
  option_state& o = s.options;
  listing_state& listing = s.listing;
  profile_state& profile = s.profile;
  debugger_state& debugger = s.debugger;
  const char* arg = text[0] ? text + 1 : text;
  switch (text[0]) {
    case 't':
      o.trace_count_limit = std::strlen(text) > 10 ? 0xFFFFFFFF : decimal_tetra(arg);
      return;
    case 'e':
      o.trace_exception_mask = arg[0] ? hex_tetra(arg) : 0xFF;
      return;
    case 'r': o.trace_register_stack = true; return;
    case 'l':
      o.list_gap_limit = arg[0] ? decimal_int(arg) : 3;
      o.source_listing = true;
      listing.gap_limit = o.list_gap_limit;
      listing.on = true;
      return;
    case 's': o.stats_after_trace = true; return;
    case 'P': o.profile_at_end = true; return;
    case 'L':
      o.profile_list_gap = arg[0] ? decimal_int(arg) : 3;
      o.profile_listing = true;
      o.profile_at_end = true;
      profile.gap_limit = o.profile_list_gap;
      profile.listing_on = true;
      return;
    case 'v':
      o.trace_count_limit = 0xFFFFFFFF;
      o.trace_exception_mask = 0xFF;
      o.trace_register_stack = true;
      o.stats_after_trace = true;
      o.list_gap_limit = 10;
      o.source_listing = true;
      o.profile_list_gap = 10;
      o.profile_listing = true;
      o.profile_at_end = true;
      listing.gap_limit = profile.gap_limit = 10;
      listing.on = profile.listing_on = true;
      return;
    case 'q':
      o.trace_exception_mask = 0;
      o.trace_count_limit = 0;
      o.source_listing = false;
      o.stats_after_trace = false;
      o.trace_register_stack = false;
      o.profile_listing = false;
      o.profile_at_end = false;
      listing.on = profile.listing_on = false;
      return;
    case 'i':
      o.interactive_mode = true;
      debugger.interactive_mode = true;
      return;
    case 'I':
      o.interact_after_halt = true;
      debugger.interact_after_halt = true;
      return;
    case 'b': o.line_buffer_size = decimal_int(arg); return;
    case 'c': o.local_ring_size = decimal_long(arg); return;
    case 'f': substitute_stdin(s, arg); return;
    case 'D':
      // The dump is the image a run starts from, made at start-up instead
      // of running; at the prompt it is too late for one, and opening the
      // file would only empty it.
      if (usage_is_fatal) {
        open_dump_output(s, arg);
      } else {
        std::fflush(s.streams.out);
        std::fprintf(s.streams.err, dump_only_at_startup_format, arg);
      }
      return;
    default:
      if (usage_is_fatal) fatal_usage(s, text);
      debugger_usage(s);
      return;
  }
}
