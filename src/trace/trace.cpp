// Trace output. A trace line is a head naming the instruction, an account
// of what it did (its opcode's trace format interpreted with the operand
// values the cycle left behind), and notes on exceptions and trips. The
// line is composed in a fixed buffer and written to standard output in one
// piece; nothing is allocated.
#include "trace/trace.h"

#include <cstdio>
#include <cstdlib>

#include "core/cycle.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "memory/memory.h"
#include "base/options.h"
#include "trace/listing.h"
#include "trace/printers.h"
#include "trace/simulator_trace.h"

const char bracket_left[5] = {'\0', '[', '^', '_', '('};
const char bracket_right[5] = {'\0', ']', '^', '_', ')'};

namespace {
// The special register that %s names: PUT's X field, GET's Z field.
inline int named_special(const cycle_state& c) {
  return pair_head(c.op) == opcode_named("PUT") ? c.xx : c.zz;
}


// Texts printed by the trace output.
const char separator_line[] = " ...............................................\n";
const char resumed_indent[] = "           (";           // eleven blanks and "("
const char resumed_set_name[] = " (SET)) ";
const char resumed_operands[] = "rYrZ";                 // kind 1: Y and Z from rY, rZ
const char resumed_set_fields[] = "..rZ";               // kind 2: $X = rZ
const char refused_tail[] = " instruction!\n";
const char rL_note[] = "rL=";                           // "rL=%d, "
const char rA_note[] = ", rA=#";                        // ", rA=#%05x"
const char trip_note[] = ", -> #";                      // ", -> #%02x"
const char branch_taken[] = " Yes, -> #";
const char branch_not_taken[] = " No";
const char bad_guess[] = " (bad guess)";
const char bad_escape[] = "BUG!!";
// The form of a register copy (ADDUI or ORI with zero z).
const char register_copy_format[] = "%l = %y = %#x";


// The head: "%10d. %08x%08x: %08x (%s) " for an instruction from memory,
// or one of the three resumed forms, each "           (...) ".
[[gnu::always_inline]] inline void put_head(simulator_trace& sim, text_sink& s) {
  const cycle_state& c = sim.cycle;
  const char* name = opcode_table[c.op].name;
  octabyte where = c.instruction_address;
  if (!c.resuming || c.op == opcode_named("RESUME")) {
    // The count is shown as an unsigned number: a tetra performed more
    // than 2^31 times has not been performed a negative number of times.
    put_unsigned(s, find_tetra(sim.memory, where)->count, 10);
    s.put(". ");
    put_hex8(s, hi_tetra(where));
    put_hex8(s, lo_tetra(where));
    s.put(": ");
    put_hex8(s, c.current_instruction);
    s.put(" (");
    s.put(name);
    s.put(") ");
    return;
  }
  if (c.resume_kind < 0 || c.resume_kind > 2) return;
  s.put(resumed_indent);
  put_hex8(s, hi_tetra(where));
  put_hex8(s, lo_tetra(where));
  s.put(": ");
  switch (c.resume_kind) {
    case 0:
      put_hex8(s, c.current_instruction);
      break;
    case 1:
      put_hex_width(s, c.current_instruction >> 16, 4);
      s.put(resumed_operands);
      break;
    default:
      s.put("..");
      put_hex_width(s, (c.current_instruction >> 16) & 0xFF, 2);
      s.put(resumed_set_fields);
      s.put(resumed_set_name);
      return;
  }
  s.put(" (");
  s.put(name);
  s.put(")) ");
}

// The value escapes' operands, by escape letter; nullptr for the others.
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

char bracket(const cycle_state& c, const char* table) {
  int mode = c.rounding_used;
  return mode >= 1 && mode <= 4 ? table[mode] : '\0';
}

void interpret(simulator_trace& sim, text_sink& s, const char* f) {
  const cycle_state& c = sim.cycle;
  trace_state& trace = sim.trace;
  bool in_rhs = false;
  for (;;) {
    char ch = *f++;
    if (ch == '\0') return;
    if (ch != '%') {
      s.put(ch);
      continue;
    }
    int mode = signed_decimal_mode;
    for (;; f++) {
      if (*f == '#') mode = hex_mode;
      else if (*f == '0') mode = full_hex_mode;
      else if (*f == '.') mode = float_mode;
      else if (*f == '!') mode = handle_mode;
      else break;
    }
    trace.trace_value_mode = mode;
    char letter = *f;
    if (letter == '\0') return;
    f++;
    if (const octabyte* v = value_of_escape(c, letter)) {
      put_in_mode(s, *v, mode);
      continue;
    }
    switch (letter) {
      case '(':
        if (char b = bracket(c, bracket_left)) s.put(b);
        break;
      case ')':
        if (char b = bracket(c, bracket_right)) s.put(b);
        break;
      case 't':
        if (lo_tetra(c.x) != 0) {
          s.put(branch_taken);
          put_hex(s, c.next_address);
        } else {
          s.put(branch_not_taken);
        }
        break;
      case 'g':
        if (!c.guess_was_good) s.put(bad_guess);
        break;
      case 's':
        if (named_special(c) < 32) s.put(special_register_names[named_special(c)]);
        else s.put(bad_escape);
        break;
      case '?': {
        char sign = *f;
        if (sign == '\0') return;
        f++;
        if (lo_tetra(c.z) != 0) {
          s.put(sign);
          put_signed(s, octabyte(std::int64_t(std::int32_t(lo_tetra(c.z)))));
        }
        break;
      }
      case 'l':
        s.put(compose_lhs_text(sim));
        break;
      case 'r':
        // A composed right part never continues with another one; a "%r"
        // inside it would go round for ever, so it counts as a bad escape.
        if (in_rhs || c.rhs_text == nullptr) {
          s.put(bad_escape);
        } else {
          f = c.rhs_text;
          in_rhs = true;
        }
        break;
      default:
        s.put(bad_escape);
        break;
    }
  }
}

}  // namespace

void print_trace_format(simulator_trace& sim, const char* format) {
  text_sink s(sim.streams.out);
  interpret(sim, s, format);
}

namespace {

// An untraced instruction: the trip note belongs only to a traced line, and
// one separator ends a traced stretch.
void end_traced_stretch(simulator_trace& sim) {
  cycle_state& c = sim.cycle;
  listing_state& listing = sim.listing;
  c.trip_taken = false;
  if (!c.last_traced) return;
  std::fputs(separator_line, sim.streams.out);
  c.last_traced = false;
  // Far enough below line 1 that the next listed line is more than a
  // gap away and is shown alone, without a marker. A negative gap
  // limit (the option takes any int) counts as 0 here: minus it minus
  // 1 would be a real line above 0, and the next line would get a
  // marker. -INT_MAX - 1 is INT_MIN, so nothing overflows.
  const int gap = listing.gap_limit > 0 ? listing.gap_limit : 0;
  listing.shown_line = -gap - 1;
}

// A refused instruction: the word illegal or privileged, nothing else.
void put_refusal(text_sink& s, cycle_state& c) {
  s.put(c.lhs_text + 1);
  s.put(refused_tail);
  c.trip_taken = false;
}

// A change of rL that the format does not show itself.
[[gnu::always_inline]] inline void put_rL_change(simulator_trace& sim, text_sink& s, const opcode_info& row) {
  const cycle_state& c = sim.cycle;
  const int L = sim.machine.L;
  if (L == c.old_rL || (row.flags & reports_rL)) return;
  s.put(rL_note);
  put_signed(s, octabyte(std::int64_t(L)));
  s.put(", ");
}

// The account of the instruction: its row's format, or the register-copy
// format for ADDUI and ORI with a zero low tetra of z.
[[gnu::always_inline]] inline void put_account(simulator_trace& sim, text_sink& s, const opcode_info& row) {
  const cycle_state& c = sim.cycle;
  const bool register_copy = lo_tetra(c.z) == 0 && (c.op == opcode_named("ADDUI") || c.op == opcode_named("ORI"));
  interpret(sim, s, register_copy ? register_copy_format : row.trace_format);
}

// The exceptions' rA and the trip's target, after the account.
[[gnu::always_inline]] inline void put_tail_notes(simulator_trace& sim, text_sink& s) {
  cycle_state& c = sim.cycle;
  if (c.instruction_exceptions != 0) {
    s.put(rA_note);
    put_hex_width(s, lo_tetra(sim.machine.g[rA]), 5);
  }
  if (c.trip_taken) {
    c.trip_taken = false;
    s.put(trip_note);
    put_hex_width(s, lo_tetra(c.next_address), 2);
  }
}

}  // namespace

void trace_instruction(simulator_trace& sim) {
  cycle_state& c = sim.cycle;
  if (!c.tracing) {
    end_traced_stretch(sim);
    return;
  }
  // The source line comes first.
  if (sim.listing.on && c.current_line != 0) show_source_line(sim, c.current_file, c.current_line);

  text_sink s(sim.streams.out);
  put_head(sim, s);
  if (c.lhs_text != nullptr && c.lhs_text[0] == '!') {
    put_refusal(s, c);
  } else {
    const opcode_info& row = opcode_table[c.op];
    put_rL_change(sim, s, row);
    put_account(sim, s, row);
    put_tail_notes(sim, s);
    s.put('\n');
  }
  s.flush();

  if (sim.options.stats_after_trace || c.break_requested) print_statistics(sim, c.break_requested);
  c.last_traced = true;
}

simulator_trace::~simulator_trace() {
  if (listing.source_stream != nullptr) std::fclose(listing.source_stream);
  std::free(listing.line_buffer);
  std::free(listing.line_starts);
}

namespace {

// Appends to the simulator's composed_lhs: no formatted printing on the
// way to a trace line.
struct lhs_writer {
  char* text;
  int n = 0;
  void put(const char* t) {
    while (*t) text[n++] = *t++;
  }
  void put_decimal(octabyte v) {
    char digits[20];
    int d = 0;
    do digits[d++] = char('0' + v % 10);
    while ((v /= 10) != 0);
    while (d > 0) text[n++] = digits[--d];
  }
  void put_hex(octabyte v) {
    int shift = 60;
    while (shift > 0 && (v >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) text[n++] = "0123456789abcdef"[(v >> shift) & 0xF];
  }
  const char* finish() {
    text[n] = '\0';
    return text;
  }
};

}  // namespace

const char* compose_lhs_text(simulator_trace& s) {
  cycle_state& c = s.cycle;
  if (c.lhs_text[0] != '\0' || c.lhs_kind == lhs_none) return c.lhs_text;
  const octabyte index = c.lhs_ring_index;
  lhs_writer w{s.composed_lhs};
  switch (c.lhs_kind) {
    case lhs_global:   // "$X=g[X]"
    case lhs_local:    // "$X=l[index]"
      w.put("$");
      w.put_decimal(c.lhs_register);
      w.put(c.lhs_kind == lhs_global ? "=g[" : "=l[");
      w.put_decimal(c.lhs_kind == lhs_global ? c.lhs_register : index);
      w.put("]");
      break;
    case lhs_push:     // "l[index]=X, ": the hole and its register number
      w.put("l[");
      w.put_decimal(index);
      w.put("]=");
      w.put_decimal(c.lhs_register);
      w.put(", ");
      break;
    case lhs_pop:      // "l[index]=#value, ": the hole and the main result
      w.put("l[");
      w.put_decimal(index);
      w.put("]=#");
      w.put_hex(c.lhs_value);
      w.put(", ");
      break;
    default:
      return c.lhs_text;
  }
  c.lhs_text = w.finish();
  return c.lhs_text;
}
