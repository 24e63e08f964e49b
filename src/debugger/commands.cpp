// Obeying one debugger command: stepping and continuing, the location
// commands that show and change registers and memory, breakpoints and
// tracepoints, segments, options, statistics and help; and the commands
// beyond those that "h" lists: stepping over a call, finishing a
// subroutine, the disassembly and the view of all registers ("H").
//
// Text typed by the user is only ever printed through "%s" or fputs,
// never used as a format.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "arith/decimal.h"
#include "core/cycle.h"
#include "core/disassemble.h"
#include "core/history.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/special.h"
#include "debugger/interact.h"
#include "debugger/names.h"
#include "debugger/registers.h"
#include "memory/memory.h"
#include "base/options.h"
#include "trace/listing.h"
#include "trace/printers.h"

namespace {

// ---------------------------------------------------------------------------
// Everything the commands print.

const char* const help_lines[] = {
    "The interactive commands are:\n",
    "<return>  trace one instruction\n",
    "n         trace one instruction\n",
    "c         continue until halt or breakpoint\n",
    "q         quit the simulation\n",
    "s         show current statistics\n",
    "l<n><t>   set and/or show local register in format t\n",
    "g<n><t>   set and/or show global register in format t\n",
    "rA<t>     set and/or show register rA in format t\n",
    "$<n><t>   set and/or show dynamic register in format t\n",
    "M<x><t>   set and/or show memory octabyte in format t\n",
    "+<n><t>   set and/or show n additional octabytes in format t\n",
    " <t> is ! (decimal) or . (floating) or # (hex) or \" (string)\n",
    "     or <empty> (previous <t>) or =<value> (change value)\n",
    "@<x>      go to location x\n",
    "b[rwx]<x> set or reset breakpoint at location x\n",
    "t<x>      trace location x\n",
    "u<x>      untrace location x\n",
    "T         set current segment to Text_Segment\n",
    "D         set current segment to Data_Segment\n",
    "P         set current segment to Pool_Segment\n",
    "S         set current segment to Stack_Segment\n",
    "B         show all current breakpoints and tracepoints\n",
    "i<file>   insert commands from file\n",
    "-<option> change a tracing/listing/profile option\n",
    "-?        show the tracing/listing/profile options  \n",
};

// The commands beyond those of "h", which keeps its lines as they are.
const char* const added_help_lines[] = {
    "The commands beyond those that h lists are:\n",
    "o         trace one instruction, or a whole PUSHJ or PUSHGO until it returns\n",
    "f         continue until the current subroutine returns\n",
    "d<x>,<n>  disassemble n instructions from location x (8 from the next one)\n",
    "R         show all local and global registers in the current format\n",
    "<<n>      step back n instructions (one without n; the last 65536 at most)\n",
    "H         show these commands\n",
    " <x> may also be #<hex> (an address that no segment is added to)\n",
    "     or :<name> or :<name>+<hex> or :<name>-<hex> (a symbol's value)\n",
};

static_assert(history_most_steps == 65536, "the help of \"<\" says how many instructions are kept");

// The answers of "<".
const char stepped_back_format[] = "Stepped back %llu instruction%s; now at location #%08x%08x.\n";
const char nothing_to_step_back_text[] = "No instruction to step back over.\n";
const char nothing_older_text[] = "No older instruction to step back over.\n";
const char nothing_kept_text[] =
    "No instruction to step back over: the history was full, and the older ones are gone.\n";
const char nothing_older_kept_text[] =
    "No older instruction to step back over: the history was full, and the older ones are gone.\n";
const char host_not_undone_format[] =
    "Not undone: what %llu TRAP%s wrote or changed on the host (output, files) stays as it is.\n";

const char no_symbol_format[] = "There is no symbol `%.*s'!\n";
const char no_table_format[] = "There is no symbol `%.*s': the object file has no symbol table!\n";
const char damaged_table_format[] =
    "There is no symbol `%.*s': the object file's symbol table is damaged!\n";
const char register_symbol_format[] = "`%.*s' is a register, not a location!\n";
const char disassembly_file_line[] = "\"%s\"\n";
const char disassembly_label_line[] = "%s:\n";
const char disassembly_format[] = "%s%08x%08x: %08x  %s";
// The instruction's column is padded to this width when its source line
// follows.
constexpr int disassembly_width = 32;
const char disassembly_source_format[] = "  %d: %s";
const char disassembly_line_only_format[] = "  %d:";
const char next_marker[] = "=>";
const char other_marker[] = "  ";

// What "d" shows when no count is given.
constexpr int default_disassembly_count = 8;
// The most bytes of a source line shown beside its instruction.
constexpr std::size_t most_source_bytes = 200;

const char unknown_command_format[] = "Eh? Sorry, I don't understand `%s'. (Type h for help)\n";
const char incomplete_text[] = "Syntax error: Incomplete command!\n";
const char ignoring_format[] = "Syntax error; I'm ignoring `%s'!\n";
const char breakpoint_format[] = "  %08x%08x %c%c%c%c\n";
const char local_format[] = "l[%d]=";
const char dynamic_local_format[] = "$%d=l[%d]=";
const char dynamic_global_format[] = "$%d=g[%d]=";
const char dynamic_marginal_format[] = "$%d=";
const char global_format[] = "g[%d]=";
const char memory_head[] = "M8[#";
const char memory_tail[] = "]=";

// An unrecognised command is shown by at most this many characters.
constexpr std::size_t shown_command_length = 9;

// Loads and stores at these addresses are privileged; instructions are
// fetched below trace_limit only.
constexpr octabyte privileged_limit = negative_segment;
constexpr octabyte trace_limit = data_segment;

// ---------------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits at p, modulo 2^32; p moves past them.
tetra scan_decimal_tetra(const char*& p) {
  tetra v = 0;
  while (is_digit(*p)) v = v * 10 + tetra(*p++ - '0');
  return v;
}

// Decimal digits at p as a count, staying at the largest int rather than
// overflowing; p moves past them.
int scan_decimal_count(const char*& p) {
  constexpr int most = 0x7FFFFFFF;
  int v = 0;
  while (is_digit(*p)) {
    int digit = *p++ - '0';
    v = v > (most - digit) / 10 ? most : v * 10 + digit;
  }
  return v;
}

void unrecognised(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  char shown[shown_command_length + 4];
  std::size_t n = std::strlen(d.command_buffer);
  if (n <= shown_command_length) {
    std::memcpy(shown, d.command_buffer, n);
    if (n > 0 && shown[n - 1] == '\n') n--;
    shown[n] = '\0';
  } else {
    std::memcpy(shown, d.command_buffer, shown_command_length);
    std::memcpy(shown + shown_command_length, "...", 4);
  }
  std::fprintf(s.streams.out, unknown_command_format, shown);
}

// The end check at p: a newline completes the command; the end of the
// text without one is an incomplete command; anything else is reported
// and ignored (without its newline).
void end_check(simulator_debugger& s, const char* p);

// Text after a command that takes none, or after the whole of a command
// that acts (goes on, goes to, sets a breakpoint, shows a view): it is
// reported as the end check reports it, and the command does nothing. A
// line that only lacks its newline (the end of the input) is obeyed.
bool trailing_text(simulator_debugger& s, const char* p) {
  if (*p == '\n' || *p == '\0') return false;
  end_check(s, p);
  return true;
}

// The address at p for a command that takes one; false, with the reason
// printed, when it names no symbol that is a location.
bool read_address(simulator_debugger& s, const char* p, parsed_address& a) {
  const debugger_state& d = s.debugger;
  a = parse_address(d.symbols, p, d.current_segment);
  const int n = int(a.name.size());
  switch (a.problem) {
    case address_problem::none: return true;
    case address_problem::register_symbol:
      std::fprintf(s.streams.out, register_symbol_format, n, a.name.data());
      return false;
    case address_problem::unknown_symbol:
      std::fprintf(s.streams.out,
                   d.symbols.state == symbol_index::table::present   ? no_symbol_format
                   : d.symbols.state == symbol_index::table::damaged ? damaged_table_format
                                                                     : no_table_format,
                   n, a.name.data());
      return false;
  }
  return false;
}

void end_check(simulator_debugger& s, const char* p) {
  if (*p == '\n') return;
  if (*p == '\0') {
    std::fputs(incomplete_text, s.streams.out);
    return;
  }
  char rest[command_buffer_size];
  std::size_t n = std::strlen(p);
  if (n >= sizeof rest) n = sizeof rest - 1;
  std::memcpy(rest, p, n);
  if (n > 0 && rest[n - 1] == '\n') n--;
  rest[n] = '\0';
  std::fprintf(s.streams.out, ignoring_format, rest);
}

void append_byte(debugger_state& d, octabyte b) { d.new_value = (d.new_value << 8) + (b & 0xFF); }

// The byte list of a value, starting at p: ",<byte>" items and quoted
// strings. Returns where the end check goes on, or null when the list
// already reported an incomplete command.
const char* byte_list(simulator_debugger& s, const char* p) {
  debugger_state& d = s.debugger;
  d.current_format = string_format;
  for (;;) {
    while (*p == ',') {
      p++;
      if (*p == '#') {
        const scanned_hex h = scan_hex(p + 1, 0);
        append_byte(d, h.value);
        p = h.end;
      } else if (is_digit(*p)) {
        tetra v = 0;
        while (is_digit(*p)) v = (v * 10 + tetra(*p++ - '0')) % 256;
        append_byte(d, v);
      } else if (*p == '\n') {
        std::fputs(incomplete_text, s.streams.out);
        return nullptr;
      }
    }
    bool closed = false;
    if (p[0] == '\'' && p[1] != '\0' && p[2] == '\'') {
      // A one-character quotation, as if written with double quotes.
      append_byte(d, byte(p[1]));
      p += 3;
      closed = true;
    } else if (*p == '"') {
      p++;
      while (*p != '\0' && *p != '"' && *p != '\n') append_byte(d, byte(*p++));
      if (*p == '"') {
        p++;
        closed = true;
      } else if (*p == '\n') {
        p++;  // an open string: the end check finds no newline
      }
    }
    if (!(closed && *p == ',')) return p;
  }
}

// The value part after '=' at p. Returns where the end check goes on, or
// null when it has already reported an incomplete command.
const char* value_part(simulator_debugger& s, const char* p) {
  debugger_state& d = s.debugger;
  d.value_given = true;
  d.new_value = 0;
  if (*p == '#') {
    d.current_format = '#';
    const scanned_hex h = scan_hex(p + 1, 0);
    d.new_value = h.value;
    p = h.end;
  } else if (*p == '"' || *p == '\'') {
    return byte_list(s, p);
  } else {
    const scanned_constant c = scan_constant(p);
    d.new_value = c.value;
    d.current_format = c.kind == constant_kind::floating ? '.' : '!';
    p = c.end;
  }
  if (*p == ',') {
    d.new_value &= 0xFF;
    return byte_list(s, p);
  }
  return p;
}

bool is_format(char c) { return c == '!' || c == '.' || c == '#' || c == string_format; }

// After a location command: an optional format or value, then the end check.
void format_or_value(simulator_debugger& s, const char* p) {
  debugger_state& d = s.debugger;
  if (is_format(*p)) {
    d.current_format = *p;
    end_check(s, p + 1);
  } else if (*p == '=') {
    const char* q = value_part(s, p + 1);
    if (q) end_check(s, q);
  } else {
    end_check(s, p);
  }
}

void step_location(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  if (d.current_kind == 'M')
    d.current_location += 8;
  else
    d.current_location = with_lo(d.current_location, lo_tetra(d.current_location) + 1);
}

int location_register(const debugger_state& d) { return int(lo_tetra(d.current_location) & 0xFF); }

void store_global(simulator_debugger& s, int r, octabyte v) { store_global_register(s.machine, r, v); }

// A value stored by hand: the history of the instructions no longer leads
// to the state, so it is forgotten.
void store_value(simulator_debugger& s, octabyte v) {
  debugger_state& d = s.debugger;
  machine_state& m = s.machine;
  forget_history(s);
  switch (d.current_kind) {
    case 'l':
      m.l[lo_tetra(d.current_location) & m.local_ring_mask] = v;
      break;
    case '$': {
      int r = location_register(d);
      if (r < m.L)
        m.l[ring_index(m, r)] = v;
      else if (r >= m.G)
        m.g[r] = v;
      break;
    }
    case 'g':
      store_global(s, location_register(d), v);
      break;
    case 'M':
      if (d.current_location < privileged_limit) {
        memory_value(s.memory, d.current_location) = hi_tetra(v);
        memory_value(s.memory, d.current_location + 4) = lo_tetra(v);
      }
      break;
  }
}

// Prints the location and returns the value there.
octabyte show_location(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  machine_state& m = s.machine;
  switch (d.current_kind) {
    case 'l': {
      tetra k = lo_tetra(d.current_location) & m.local_ring_mask;
      std::fprintf(s.streams.out, local_format, int(k));
      return m.l[k];
    }
    case '$': {
      int r = location_register(d);
      if (r < m.L) {
        std::fprintf(s.streams.out, dynamic_local_format, r, int(ring_index(m, r)));
        return m.l[ring_index(m, r)];
      }
      if (r >= m.G) {
        std::fprintf(s.streams.out, dynamic_global_format, r, r);
        return m.g[r];
      }
      std::fprintf(s.streams.out, dynamic_marginal_format, r);
      return 0;
    }
    case 'g': {
      int r = location_register(d);
      std::fprintf(s.streams.out, global_format, r);
      return m.g[r];
    }
    default: {
      octabyte a = d.current_location;
      std::fputs(memory_head, s.streams.out);
      print_hex(a, s.streams.out);
      std::fputs(memory_tail, s.streams.out);
      if (a >= privileged_limit) return 0;
      tetra hi = memory_value(s.memory, a);
      return make_octa(hi, memory_value(s.memory, a + 4));
    }
  }
}

void show_value(simulator_debugger& s, octabyte v) {
  debugger_state& d = s.debugger;
  switch (d.current_format) {
    case '!': print_signed(v, s.streams.out); break;
    case '.': format_float_decimal(v, s.streams.out); break;
    case '#':
      std::fputc('#', s.streams.out);
      print_hex(v, s.streams.out);
      break;
    default: print_string_form(v, s.streams.out); break;
  }
  std::fputc('\n', s.streams.out);
}

// The interrupt key cuts a long display short (and is then spent: it does
// not also stop the next run).
void display_and_assign(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  for (int k = 0; k < d.display_count; k++) {
    if (k > 0) {
      if (interrupt_requested(s)) {
        clear_interrupt_request(s);
        break;
      }
      step_location(s);
    }
    if (d.value_given) store_value(s, d.new_value);
    show_value(s, show_location(s));
  }
}

// The number of the special register named by the text at p ("A", "BB",
// ...), or -1; `length` letters are compared.
int special_register_number(const char* p, int length) {
  for (int r = 0; r < 32; r++) {
    const char* name = special_register_names[r] + 1;
    if (int(std::strlen(name)) == length && std::strncmp(name, p, std::size_t(length)) == 0)
      return r;
  }
  return -1;
}

// "r" followed by a register's letter or doubled letter. Returns false when
// the text names no special register.
bool special_register_command(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  const char* p = d.command_buffer + 1;
  if (*p < 'A' || *p > 'Z') return false;
  int length = p[1] == p[0] ? 2 : 1;
  int r = special_register_number(p, length);
  if (r < 0) return false;
  d.current_kind = 'g';
  d.current_location = with_lo(d.current_location, tetra(r));
  d.value_given = false;
  d.display_count = 1;
  format_or_value(s, p + length);
  return true;
}

void show_chunk_breakpoints(simulator_debugger& s, const memory_chunk& c) {
  if (c.book == nullptr) return;
  for (int i = 0; i < chunk_tetras; i++) {
    byte f = c.book[i].flags;
    if ((f & (exec_break | write_break | read_break | trace_point)) == 0) continue;
    octabyte a = c.key + 4 * octabyte(i);
    std::fprintf(s.streams.out, breakpoint_format, hi_tetra(a), lo_tetra(a), f & trace_point ? 't' : '-',
                f & read_break ? 'r' : '-', f & write_break ? 'w' : '-',
                f & exec_break ? 'x' : '-');
  }
}

}  // namespace

scanned_hex scan_hex(const char* text, octabyte base) {
  octabyte v = 0;
  const char* p = text;
  for (int h; (h = hex_digit_value(*p)) >= 0; p++) v = (v << 4) + octabyte(h);
  return {v + base, p};
}

void show_breakpoints(simulator_debugger& s) {
  for_each_chunk(s.memory, [&](const memory_chunk& c) { show_chunk_breakpoints(s, c); });
}

namespace {

// "-<option>": the rest of the line as one option word.
void option_command(simulator_debugger& s, const char* text) {
  char option[command_buffer_size];
  std::size_t n = std::strlen(text + 1);
  std::memcpy(option, text + 1, n);
  if (n > 0 && option[n - 1] == '\n') n--;
  option[n] = '\0';
  s.scan_option(s, option);
}

// "l<n>", "g<n>", "$<n>": a local, global or dynamic register.
void register_command(simulator_debugger& s, const char* text) {
  debugger_state& d = s.debugger;
  const char* p = text + 1;
  d.current_kind = text[0];
  d.current_location = with_lo(d.current_location, scan_decimal_tetra(p));
  d.value_given = false;
  d.display_count = 1;
  format_or_value(s, p);
}

// "M<x>": the octabyte of memory at x (rounded down to a multiple of 8).
void memory_command(simulator_debugger& s, const char* text) {
  debugger_state& d = s.debugger;
  parsed_address a;
  if (!read_address(s, text + 1, a)) return;
  d.current_kind = 'M';
  d.current_location = a.value & ~octabyte(7);
  d.value_given = false;
  d.display_count = 1;
  format_or_value(s, a.end);
}

// "+<n>": the next n places of the current kind.
void next_places_command(simulator_debugger& s, const char* text) {
  debugger_state& d = s.debugger;
  const char* p = text + 1;
  d.display_count = is_digit(*p) ? scan_decimal_count(p) : 1;
  if (d.display_count != 0) step_location(s);
  format_or_value(s, p);
}

// "!", ".", "#", the string format: the format of later displays.
void format_command(simulator_debugger& s, const char* text) {
  debugger_state& d = s.debugger;
  d.current_format = text[0];
  d.value_given = false;
  d.display_count = 1;
  end_check(s, text + 1);
}

// "=<value>": assigns to the current place.
void assign_command(simulator_debugger& s, const char* text) {
  debugger_state& d = s.debugger;
  d.display_count = 1;
  const char* q = value_part(s, text + 1);
  if (q) end_check(s, q);
}

// The address of "@", "t", "u" or "b" at p, for a command that acts on it
// only when nothing but the end of the line follows it: text after it is
// reported, and then the address is not what the user meant.
bool acting_address(simulator_debugger& s, const char* p, octabyte& address) {
  parsed_address a;
  if (!read_address(s, p, a)) return false;
  end_check(s, a.end);
  address = a.value;
  return *a.end == '\n' || *a.end == '\0';
}

// "@<x>": go on at x, even after a halt.
void go_to_command(simulator_debugger& s, const char* text) {
  octabyte address;
  if (!acting_address(s, text + 1, address)) return;
  forget_history(s);
  s.cycle.next_address = address;
  s.cycle.halted = false;
}

// "t<x>", "u<x>": sets or clears the tracepoint of the tetra at x.
void tracepoint_command(simulator_debugger& s, const char* text) {
  octabyte address;
  if (!acting_address(s, text + 1, address) || address >= trace_limit) return;
  memory_tetra* t = find_tetra(s.memory, address);
  if (text[0] == 't')
    t->flags |= trace_point;
  else
    t->flags &= byte(~trace_point);
}

// "b[rwx]<x>": the breakpoints of the tetra at x, exactly those given. The
// letters end where the address begins: at a hexadecimal digit, or at the
// '#' or ':' of an address of another form.
void breakpoint_command(simulator_debugger& s, const char* text) {
  const char* p = text + 1;
  byte bits = 0;
  for (; *p != '\0' && *p != '\n' && *p != '#' && *p != ':' && hex_digit_value(*p) < 0; p++) {
    if (*p == 'r') bits |= read_break;
    if (*p == 'w') bits |= write_break;
    if (*p == 'x') bits |= exec_break;
  }
  octabyte address;
  if (!acting_address(s, p, address) || address >= privileged_limit) return;
  memory_tetra* t = find_tetra(s.memory, address);
  t->flags = byte((t->flags & trace_point) | bits);
}

// ---------------------------------------------------------------------------
// The disassembly.

// The lines of the source files that a disassembly shows, read forward
// through one file at a time, from the file its object file records.
struct source_reader {
  simulator_debugger& s;
  int file = -1;
  std::FILE* stream = nullptr;
  int line = 0;          // the lines read so far
  std::string text;      // the last of them, without its line end

  explicit source_reader(simulator_debugger& sim) : s(sim) {}
  source_reader(const source_reader&) = delete;
  source_reader& operator=(const source_reader&) = delete;
  ~source_reader() {
    if (stream != nullptr) std::fclose(stream);
  }

  // Line k (from 1) of source file f, or null when it cannot be read.
  const std::string* line_text(int f, int k) {
    if (f != file) {
      if (stream != nullptr) std::fclose(stream);
      const char* name = s.loader.source_files[f].name;
      stream = name != nullptr ? open_source_file(s.listing.object_file_name, name) : nullptr;
      file = f;
      line = 0;
    }
    if (stream == nullptr) return nullptr;
    if (k < line) {
      std::rewind(stream);
      line = 0;
    }
    while (line < k) {
      text.clear();
      int c;
      while ((c = std::getc(stream)) != EOF && c != '\n')
        if (text.size() < most_source_bytes) text += char(c);
      if (c == EOF && text.empty()) return nullptr;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      line++;
    }
    return &text;
  }
};

// A file name as the object file records it, with every byte that is not
// printable ASCII, and the quote and the backslash, as \xhh.
void print_file_name(simulator_debugger& s, const char* name) {
  std::string shown;
  for (const char* p = name; *p != '\0'; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= ' ' && c < 127 && c != '"' && c != '\\') {
      shown += char(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    }
  }
  std::fprintf(s.streams.out, disassembly_file_line, shown.c_str());
}

// One instruction of the disassembly at `address` (a multiple of 4), as
// memory holds it: its
// label, its tetra and its disassembly, the label of a relative target,
// and its source line when it has one.
void disassemble_one(simulator_debugger& s, source_reader& sources, octabyte address, int& shown_file) {
  const symbol_index& symbols = s.debugger.symbols;
  // Memory that was never touched holds zeros; looking does not make it.
  const memory_chunk* chunk = existing_chunk(s.memory, address);
  const tetra instruction = chunk != nullptr ? chunk->data()[tetra_index(address)] : 0;
  const memory_tetra* book =
      chunk != nullptr && chunk->book != nullptr ? &chunk->book[tetra_index(address)] : nullptr;
  std::string shown = disassemble(instruction, address);
  if (opcode_table[instruction >> 24].flags & relative_address)
    if (const qxo_symbol* target = label_at(symbols, relative_target(instruction, address)))
      shown += " <" + target->name + ">";
  const int line = book != nullptr ? book->line : 0;
  const int file = book != nullptr ? book->file : -1;
  const char* file_name = line != 0 ? s.loader.source_files[file].name : nullptr;
  if (file_name != nullptr && file != shown_file) {
    print_file_name(s, file_name);
    shown_file = file;
  }
  if (const qxo_symbol* label = label_at(symbols, address))
    std::fprintf(s.streams.out, disassembly_label_line, label->name.c_str());
  if (file_name != nullptr && shown.size() < std::size_t(disassembly_width))
    shown.resize(std::size_t(disassembly_width), ' ');
  std::fprintf(s.streams.out, disassembly_format,
               address == s.cycle.next_address ? next_marker : other_marker, hi_tetra(address),
               lo_tetra(address), instruction, shown.c_str());
  if (file_name != nullptr) {
    const std::string* text = sources.line_text(file, line);
    if (text != nullptr)
      std::fprintf(s.streams.out, disassembly_source_format, line, text->c_str());
    else
      std::fprintf(s.streams.out, disassembly_line_only_format, line);
  }
  std::fputc('\n', s.streams.out);
}

// "d<x>,<n>": n instructions from x; without x from the next instruction,
// without n eight of them. The interrupt key cuts it short.
void disassembly_command(simulator_debugger& s, const char* text) {
  const char* p = text + 1;
  octabyte address = s.cycle.next_address;
  if (*p != ',' && *p != '\n' && *p != '\0') {
    parsed_address a;
    if (!read_address(s, p, a)) return;
    address = a.value;
    p = a.end;
  }
  int count = default_disassembly_count;
  if (*p == ',' && is_digit(p[1])) {
    p++;
    count = scan_decimal_count(p);
  }
  if (trailing_text(s, p)) return;
  source_reader sources(s);
  int shown_file = -1;
  address &= ~octabyte(3);
  for (int k = 0; k < count && address < privileged_limit; k++, address += 4) {
    if (k > 0 && interrupt_requested(s)) {
      clear_interrupt_request(s);
      break;
    }
    disassemble_one(s, sources, address, shown_file);
  }
}

// "R": $0 .. $(rL-1) and $rG .. $255 as "$<n>" shows them, in the current
// format.
void all_registers_command(simulator_debugger& s, const char* text) {
  if (trailing_text(s, text + 1)) return;
  machine_state& m = s.machine;
  for (int r = 0; r < m.L; r++) {
    std::fprintf(s.streams.out, dynamic_local_format, r, int(ring_index(m, r)));
    show_value(s, m.l[ring_index(m, r)]);
  }
  for (int r = m.G; r < 256; r++) {
    std::fprintf(s.streams.out, dynamic_global_format, r, r);
    show_value(s, m.g[r]);
  }
}

// "<" and "<n": the last instruction performed, or the last n, taken back.
void step_back_command(simulator_debugger& s, const char* text) {
  const char* p = text + 1;
  std::uint64_t n = 1;
  if (std::isdigit(static_cast<unsigned char>(*p))) {
    n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); p++) {
      const std::uint64_t digit = std::uint64_t(*p - '0');
      n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : 10 * n + digit;
    }
  }
  if (trailing_text(s, p)) return;
  const std::string answer = step_back_answer(s, n);
  std::fputs(answer.c_str(), s.streams.out);
}

// "T", "D", "P", "S": the segment that addresses are relative to.
void segment_command(simulator_debugger& s, const char* text) {
  debugger_state& d = s.debugger;
  d.current_segment = text[0] == 'T'   ? text_segment
                      : text[0] == 'D' ? data_segment
                      : text[0] == 'P' ? pool_segment
                                       : stack_segment;
  end_check(s, text + 1);
}

}  // namespace

std::string step_back_answer(simulator_debugger& s, std::uint64_t n) {
  const step_back_result r = step_back(s, n);
  std::string answer;
  char line[200];
  if (r.stepped != 0 || n == 0) {
    const octabyte where = s.cycle.next_address;
    std::snprintf(line, sizeof line, stepped_back_format, static_cast<unsigned long long>(r.stepped),
                  r.stepped == 1 ? "" : "s", hi_tetra(where), lo_tetra(where));
    answer += line;
  }
  if (r.stepped < n) {
    if (r.lost_older)
      answer += r.stepped == 0 ? nothing_kept_text : nothing_older_kept_text;
    else
      answer += r.stepped == 0 ? nothing_to_step_back_text : nothing_older_text;
  }
  if (r.host_traps != 0) {
    std::snprintf(line, sizeof line, host_not_undone_format, static_cast<unsigned long long>(r.host_traps),
                  r.host_traps == 1 ? "" : "s");
    answer += line;
  }
  return answer;
}

command_outcome obey_command(simulator_debugger& s) {
  debugger_state& d = s.debugger;
  const char* text = d.command_buffer;
  d.display_count = 0;
  // The debugger is in use: the history is kept from here on.
  start_history(s);
  switch (text[0]) {
    case 'n':
      if (trailing_text(s, text + 1)) return keep_prompting;
      [[fallthrough]];
    case '\n':   // one instruction, traced, then the prompt again
      s.cycle.tracing = true;
      s.cycle.break_requested = true;
      return let_run;
    case 'c':
      if (trailing_text(s, text + 1)) return keep_prompting;
      return let_run;
    case 'o':
      if (trailing_text(s, text + 1)) return keep_prompting;
      step_over(s);
      return let_run;
    case 'f':
      if (trailing_text(s, text + 1)) return keep_prompting;
      finish_subroutine(s);
      return let_run;
    case 'd':
      disassembly_command(s, text);
      return keep_prompting;
    case 'R':
      all_registers_command(s, text);
      return keep_prompting;
    case '<':
      step_back_command(s, text);
      return keep_prompting;
    case 'H':
      if (trailing_text(s, text + 1)) return keep_prompting;
      for (const char* line : added_help_lines) std::fputs(line, s.streams.out);
      return keep_prompting;
    case 'q': return end_the_run;
    case 's':
      print_statistics(s, true);
      return keep_prompting;
    case 'h':
      for (const char* line : help_lines) std::fputs(line, s.streams.out);
      return keep_prompting;
    case '-':
      option_command(s, text);
      return keep_prompting;
    case 'l': case 'g': case '$': register_command(s, text); break;
    case 'r':
      if (!special_register_command(s)) {
        unrecognised(s);
        return keep_prompting;
      }
      break;
    case 'M': memory_command(s, text); break;
    case '+': next_places_command(s, text); break;
    case '!': case '.': case '#': case string_format: format_command(s, text); break;
    case '=': assign_command(s, text); break;
    case '@': go_to_command(s, text); break;
    case 't': case 'u': tracepoint_command(s, text); break;
    case 'b': breakpoint_command(s, text); break;
    case 'T': case 'D': case 'P': case 'S': segment_command(s, text); break;
    case 'B':
      show_breakpoints(s);
      end_check(s, text + 1);
      break;
    default:
      unrecognised(s);
      return keep_prompting;
  }
  display_and_assign(s);
  return keep_prompting;
}
