// The format interpreter: every character of the format read in turn,
// every value printed with the host's formatted printing.
#include "interpreted_trace.h"

#include <cinttypes>
#include <cstdio>

#include "arith/decimal.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "io/sim_io.h"
#include "memory/memory.h"

namespace interpreted {
namespace {

// Builds trace text from a simulator's state by walking a format at run time. trace_line puts the
// head, then either a refusal, which ends the line, or what interpret makes of the format, with
// the optional rL, rA and trip notes around it. In interpret, value letters go through
// value_of_escape and put_in_mode, %l calls left_part, and %r carries on in the cycle's rhs_text.
// The helpers append to the string they are given, so the order of calls is the order of the text.
template <class... A>
void printf_to(std::string& s, const char* format, A... values) {
  char text[64];
  // Longer text is cut at 63 characters. The head of a plain instruction takes 42 besides the
  // name, so names of up to 21 characters fit.
  std::snprintf(text, sizeof text, format, values...);
  s += text;
}

void put_hex(std::string& s, octabyte o) { printf_to(s, "%" PRIx64, o); }
void put_signed(std::string& s, octabyte o) { printf_to(s, "%" PRId64, std::int64_t(o)); }

void put_in_mode(std::string& s, octabyte o, int mode) {
  switch (mode) {
    case 0: put_signed(s, o); break;
    case 1: s += '#'; put_hex(s, o); break;
    case 2: printf_to(s, "%016" PRIx64, o); break;
    case 3: {
      char text[float_decimal_room];
      float_decimal_text(o, text);
      s += text;
      break;
    }
    case 4:
      if (const char* name = sim_file_name(o)) s += name;
      else put_signed(s, o);
      break;
  }
}

}  // namespace

std::string left_part(const cycle_state& c) {
  // A ready-made text wins over lhs_kind; an empty one leaves the choice to the switch.
  if (c.lhs_text[0] != '\0') return c.lhs_text;
  std::string s;
  switch (c.lhs_kind) {
    case lhs_global: printf_to(s, "$%d=g[%d]", c.lhs_register, c.lhs_register); break;
    case lhs_local: printf_to(s, "$%d=l[%u]", c.lhs_register, c.lhs_ring_index); break;
    // Push and pop bring their own comma and blank: ring index 5 and register 3 give "l[5]=3, ".
    case lhs_push: printf_to(s, "l[%u]=%d, ", c.lhs_ring_index, c.lhs_register); break;
    case lhs_pop: printf_to(s, "l[%u]=#%" PRIx64 ", ", c.lhs_ring_index, c.lhs_value); break;
  }
  return s;
}

namespace {

// Null tells interpret that the letter is no plain value and belongs to its own switch. Note that
// p is the second trap argument and q the first.
const octabyte* value_of_escape(const cycle_state& c, char letter) {
  switch (letter) {
    case 'x': return &c.x;
    case 'y': return &c.y;
    case 'z': return &c.z;
    case 'a': return &c.a;
    case 'b': return &c.b;
    case 'w': return &c.w;
    case 'p': return &c.trap_arg2;
    case 'q': return &c.trap_arg1;
    default: return nullptr;
  }
}

void interpret(const cycle_state& c, std::string& s, const char* f) {
  const char left[5] = {'\0', '[', '^', '_', '('};
  const char right[5] = {'\0', ']', '^', '_', ')'};
  bool in_rhs = false;
  for (;;) {
    char ch = *f++;
    if (ch == '\0') return;
    if (ch != '%') {
      s += ch;
      continue;
    }
    int mode = 0;
    // The last flag wins: "%#.x" prints in mode 3. The loop stops with f on the letter.
    for (;; f++) {
      if (*f == '#') mode = 1;
      else if (*f == '0') mode = 2;
      else if (*f == '.') mode = 3;
      else if (*f == '!') mode = 4;
      else break;
    }
    char letter = *f;
    // Leave before f steps past the terminator of a format that ends within an escape.
    if (letter == '\0') return;
    f++;
    if (const octabyte* v = value_of_escape(c, letter)) {
      put_in_mode(s, *v, mode);
      continue;
    }
    // Keeps the index into left and right within 1 to 4; with any other rounding, %( and %) print
    // nothing.
    const bool rounded = c.rounding_used >= 1 && c.rounding_used <= 4;
    switch (letter) {
      case '(':
        if (rounded) s += left[c.rounding_used];
        break;
      case ')':
        if (rounded) s += right[c.rounding_used];
        break;
      case 't':
        if (lo_tetra(c.x) != 0) {
          s += " Yes, -> #";
          put_hex(s, c.next_address);
        } else {
          s += " No";
        }
        break;
      case 'g':
        if (!c.guess_was_good) s += " (bad guess)";
        break;
      case 's': {
        const int r = pair_head(c.op) == opcode_named("PUT") ? c.xx : c.zz;
        s += r < 32 ? special_register_names[r] : "BUG!!";
        break;
      }
      case '?': {
        // The character after "?" is the sign to print, and it is consumed even when z is zero, or
        // it would appear as plain text. "%?+" gives "+8" for z = 8 and nothing for z = 0.
        char sign = *f;
        if (sign == '\0') return;
        f++;
        if (lo_tetra(c.z) != 0) {
          s += sign;
          printf_to(s, "%d", std::int32_t(lo_tetra(c.z)));
        }
        break;
      }
      case 'l':
        s += left_part(c);
        break;
      case 'r':
        if (in_rhs || c.rhs_text == nullptr) {
          s += "BUG!!";
        } else {
          // The jump is one way: whatever follows %r in the first format is dropped, and the end
          // of rhs_text ends the whole account. in_rhs keeps a %r inside rhs_text from restarting
          // it for ever.
          f = c.rhs_text;
          in_rhs = true;
        }
        break;
      default:
        s += "BUG!!";
        break;
    }
  }
}

void put_head(const simulator_trace& sim, std::string& s) {
  const cycle_state& c = sim.cycle;
  const char* name = opcode_table[c.op].name;
  const octabyte where = c.instruction_address;
  if (!c.resuming || c.op == opcode_named("RESUME")) {
    // find_tetra makes no tetra that is not there already: the test has
    // put the instruction into memory.
    const tetra count = find_tetra(const_cast<memory_state&>(sim.memory), where)->count;
    printf_to(s, "%10u. %016" PRIx64 ": %08x (%s) ", count, where, c.current_instruction, name);
    return;
  }
  // Eleven blanks and the parenthesis are as wide as the count, point and blank of a plain head,
  // so the addresses line up.
  switch (c.resume_kind) {
    case 0: printf_to(s, "           (%016" PRIx64 ": %08x (%s)) ", where, c.current_instruction, name); break;
    case 1: printf_to(s, "           (%016" PRIx64 ": %04xrYrZ (%s)) ", where, c.current_instruction >> 16, name); break;
    // For instruction 20010203 kind 1 shows "2001rYrZ" and this one "..01..rZ".
    case 2: printf_to(s, "           (%016" PRIx64 ": ..%02x..rZ (SET)) ", where, (c.current_instruction >> 16) & 0xFF); break;
  }
}

}  // namespace

std::string trace_line(const simulator_trace& sim) {
  const cycle_state& c = sim.cycle;
  std::string s;
  put_head(sim, s);
  if (c.lhs_text != nullptr && c.lhs_text[0] == '!') {
    s += c.lhs_text + 1;
    s += " instruction!\n";
    return s;
  }
  const opcode_info& row = opcode_table[c.op];
  if (sim.machine.L != c.old_rL && !(row.flags & reports_rL)) printf_to(s, "rL=%d, ", sim.machine.L);
  // Adding or OR-ing an immediate zero only copies y, so it is shown as a copy: with y = 5 the
  // text after the left part is " = 5 = #5".
  const bool copy = lo_tetra(c.z) == 0 && (c.op == opcode_named("ADDUI") || c.op == opcode_named("ORI"));
  interpret(c, s, copy ? "%l = %y = %#x" : row.trace_format);
  // This instruction's exceptions decide whether the note appears, but the value shown is the low
  // tetra of rA as a whole.
  if (c.instruction_exceptions != 0) printf_to(s, ", rA=#%05x", lo_tetra(sim.machine.g[rA]));
  if (c.trip_taken) printf_to(s, ", -> #%02x", lo_tetra(c.next_address));
  s += '\n';
  return s;
}

std::string trace_format(const simulator_trace& sim, const char* format) {
  std::string s;
  interpret(sim.cycle, s, format);
  return s;
}

}  // namespace interpreted
