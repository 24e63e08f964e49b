// Trace output. A trace line is a head naming the instruction, an account
// of what it did (its opcode's compiled trace format run with the operand
// values the cycle left behind), and notes on exceptions and trips. The
// line is composed in a buffer on the stack and written to the simulator's
// output stream in one piece; nothing is allocated and no format is read
// character by character.
#include "trace/trace.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/cycle.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "memory/memory.h"
#include "arith/decimal.h"
#include "base/options.h"
#include "trace/listing.h"
#include "trace/printers.h"
#include "trace/simulator_trace.h"

const char bracket_left[5] = {'\0', '[', '^', '_', '('};
const char bracket_right[5] = {'\0', ']', '^', '_', ')'};

namespace {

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

// Copies a text whose length the compiler knows.
template <std::size_t n>
[[gnu::always_inline]] inline char* put_literal(char* p, const char (&text)[n]) {
  std::memcpy(p, text, n - 1);
  return p + (n - 1);
}

// The buffer a line is composed in: far longer than any line, and kept
// line_margin bytes from its end before each format and note (below), so
// that what they write, with the printers' slack, always fits; a line that
// is longer than the buffer (only a text set by hand can make one) leaves
// in several writes, in order.
constexpr int line_room = 2048;

struct line_sink {
  std::FILE* out;
  char* start;
  char* limit;   // a piece starting past here could overflow the buffer

  char* drain(char* p) const {
    std::fwrite(start, 1, std::size_t(p - start), out);
    return start;
  }
  [[gnu::always_inline]] char* room(char* p) const {
    if (p > limit) [[unlikely]]
      return drain(p);
    return p;
  }
  // A text of any length.
  char* put_text(char* p, const char* t) const {
    for (; *t; t++) {
      p = room(p);
      *p++ = *t;
    }
    return p;
  }
};

// The special register that %s names: PUT's X field, GET's Z field.
inline int named_special(const cycle_state& c) {
  return pair_head(c.op) == opcode_named("PUT") ? c.xx : c.zz;
}

char bracket(const cycle_state& c, const char* table) {
  int mode = c.rounding_used;
  return mode >= 1 && mode <= 4 ? table[mode] : '\0';
}

// The texts of a destination register k: "$k=g[k]" whole, and "$k=l["
// before its ring index.
struct register_texts {
  char global[16] = {};
  byte global_length = 0;
  char local[8] = {};
  byte local_length = 0;
};

constexpr int put_decimal(char* p, int v) {
  int n = v >= 100 ? 3 : v >= 10 ? 2 : 1;
  for (int k = n - 1; k >= 0; k--, v /= 10) p[k] = char('0' + v % 10);
  return n;
}

struct register_text_table {
  register_texts of[256];
};

constexpr register_text_table make_register_texts() {
  register_text_table t;
  for (int k = 0; k < 256; k++) {
    register_texts& r = t.of[k];
    int n = 0;
    r.global[n++] = '$';
    n += put_decimal(r.global + n, k);
    r.global[n++] = '=';
    r.global[n++] = 'g';
    r.global[n++] = '[';
    n += put_decimal(r.global + n, k);
    r.global[n++] = ']';
    r.global_length = byte(n);
    n = 0;
    r.local[n++] = '$';
    n += put_decimal(r.local + n, k);
    r.local[n++] = '=';
    r.local[n++] = 'l';
    r.local[n++] = '[';
    r.local_length = byte(n);
  }
  return t;
}

constexpr register_text_table register_text = make_register_texts();

// The left part of a hole of the register stack: "l[index]=X, " for
// PUSHJ and PUSHGO, "l[index]=#value, " for POP; at most 33 characters
// and the printers' slack.
char* put_hole_part(char* p, const cycle_state& c) {
  p = put_literal(p, "l[");
  p = put_unsigned(p, c.lhs_ring_index);
  if (c.lhs_kind == lhs_push) {
    p = put_literal(p, "]=");
    p = put_unsigned(p, c.lhs_register);
  } else {
    p = put_literal(p, "]=#");
    p = put_hex(p, c.lhs_value);
  }
  return put_literal(p, ", ");
}

// The text of a local destination, kept or made.
[[gnu::always_inline]] inline const local_left_part& local_left_part_of(trace_state& t, const cycle_state& c) {
  local_left_part& kept = t.local_left_parts[c.lhs_register & (local_left_parts_kept - 1)];
  if (kept.reg != c.lhs_register || kept.ring_index != c.lhs_ring_index || kept.length == 0) [[unlikely]] {
    const register_texts& r = register_text.of[c.lhs_register];
    std::memcpy(kept.text, r.local, sizeof r.local);
    char* end = put_unsigned(kept.text + r.local_length, c.lhs_ring_index);
    *end++ = ']';
    *end = '\0';
    kept.reg = c.lhs_register;
    kept.ring_index = c.lhs_ring_index;
    kept.length = byte(end - kept.text);
  }
  return kept;
}

// The left part that %l prints, with its length, as text that stays
// where it is (the table of register texts, a kept local part, or the
// simulator's composed_lhs); it also becomes the cycle's lhs_text, for
// whoever looks at the cycle after the line. nullptr when lhs_text says
// it all (a refusal, or no destination).
struct left_part_text {
  const char* text;
  int length;
};

[[gnu::always_inline]] inline left_part_text left_part(simulator_trace& s) {
  cycle_state& c = s.cycle;
  if (c.lhs_text[0] != '\0') return {nullptr, 0};
  left_part_text part{nullptr, 0};
  switch (c.lhs_kind) {
    case lhs_global: {   // "$X=g[X]"
      const register_texts& r = register_text.of[c.lhs_register];
      part = {r.global, r.global_length};
      break;
    }
    case lhs_local: {    // "$X=l[index]"
      const local_left_part& kept = local_left_part_of(s.trace, c);
      part = {kept.text, kept.length};
      break;
    }
    case lhs_push:
    case lhs_pop: {
      static_assert(sizeof s.composed_lhs >= 34 + put_slack, "room for the longest left part");
      char* end = put_hole_part(s.composed_lhs, c);
      *end = '\0';
      part = {s.composed_lhs, int(end - s.composed_lhs)};
      break;
    }
    default:
      return part;
  }
  c.lhs_text = part.text;
  return part;
}

// What %l prints. The kept texts are copied as blocks of their full size.
constexpr int composed_left_part_copy = 40;

[[gnu::always_inline]] inline char* put_left_part_text(simulator_trace& sim, const line_sink& sink, char* p) {
  const left_part_text part = left_part(sim);
  if (part.text == nullptr) return sink.put_text(p, sim.cycle.lhs_text);
  switch (sim.cycle.lhs_kind) {
    case lhs_global:
      std::memcpy(p, part.text, sizeof register_texts::global);
      break;
    case lhs_local:
      std::memcpy(p, part.text, sizeof local_left_part::text);
      break;
    default:
      static_assert(composed_left_part_copy >= 34 && composed_left_part_copy <= int(sizeof sim.composed_lhs));
      std::memcpy(p, part.text, composed_left_part_copy);
      break;
  }
  return p + part.length;
}

// What a piece's action prints: one escape, with the operand values that
// the cycle left. The actions that end or divert the format (end, right
// part) belong to the drivers below.
[[gnu::always_inline]] inline char* put_action(simulator_trace& sim, const line_sink& sink, char* p,
                                               piece_action action, octabyte cycle_state::*value,
                                               char offset_sign) {
  const cycle_state& c = sim.cycle;
  switch (action) {
    case piece_action::signed_value:
      return put_signed(p, c.*value);
    case piece_action::hex_value:
      *p = '#';
      return put_hex(p + 1, c.*value);
    case piece_action::full_hex_value:
      return put_hex16(p, c.*value);
    case piece_action::float_value:
      return put_float(p, c.*value);
    case piece_action::handle_value:
      return put_handle(p, c.*value);
    case piece_action::left_bracket:
      if (char b = bracket(c, bracket_left)) *p++ = b;
      return p;
    case piece_action::right_bracket:
      if (char b = bracket(c, bracket_right)) *p++ = b;
      return p;
    case piece_action::branch:
      if (lo_tetra(c.x) != 0) return put_hex(put_literal(p, branch_taken), c.next_address);
      return put_literal(p, branch_not_taken);
    case piece_action::guess:
      return c.guess_was_good ? p : put_literal(p, bad_guess);
    case piece_action::special_name:
      if (named_special(c) >= 32) return put_literal(p, bad_escape);
      for (const char* n = special_register_names[named_special(c)]; *n; n++) *p++ = *n;
      return p;
    case piece_action::offset:
      if (lo_tetra(c.z) == 0) return p;
      *p++ = offset_sign;
      return put_signed(p, octabyte(std::int64_t(std::int32_t(lo_tetra(c.z)))));
    case piece_action::left_part:
      return put_left_part_text(sim, sink, p);
    case piece_action::bad_escape:
    case piece_action::right_part:   // where the drivers print it as a bad escape
      return put_literal(p, bad_escape);
    case piece_action::text_only:
    case piece_action::end:
      return p;
  }
  return p;
}

// The most that a piece stores from where it starts: its characters (the
// loop below copies piece_text_room bytes of them, whatever their length)
// and what its action writes with the printers' stores. A left part that
// lhs_text gives, of any length, and a right part look after their own
// room.
constexpr int action_room(piece_action action) {
  switch (action) {
    case piece_action::signed_value:
    case piece_action::handle_value: return 20;                 // -9223372036854775808
    case piece_action::hex_value: return 1 + 16;                // '#' and a 16-digit store
    case piece_action::full_hex_value: return 16;
    case piece_action::float_value: return int(float_decimal_room);
    case piece_action::left_bracket:
    case piece_action::right_bracket: return 1;
    case piece_action::branch: return int(sizeof branch_taken) - 1 + 16;
    case piece_action::guess: return int(sizeof bad_guess) - 1;
    case piece_action::offset: return 1 + 11;                   // the sign and -2147483648
    case piece_action::left_part: return composed_left_part_copy;
    case piece_action::special_name:
    case piece_action::right_part:
    case piece_action::bad_escape: return int(sizeof bad_escape) - 1;
    case piece_action::text_only:
    case piece_action::end: return 0;
  }
  return 0;
}

// How a run of pieces ended: at its end piece, or with the right part
// that %r put in place of the rest of the format.
struct run_end {
  char* p;
  bool abandoned;
};

char* put_right_part(simulator_trace& sim, const line_sink& sink, char* p);

// Runs pieces from q up to the end piece, checking the room before each:
// the driver of the formats compiled at run time.
run_end put_pieces(simulator_trace& sim, const line_sink& sink, char* p, const trace_piece* q, bool in_right_part) {
  for (;; q++) {
    p = sink.room(p);
    std::memcpy(p, q->text, piece_text_room);
    p += q->length;
    if (q->action == piece_action::end) return {p, false};
    // A composed right part never continues with another one; a "%r"
    // inside it would go round for ever, so it counts as a bad escape.
    if (q->action == piece_action::right_part && !in_right_part && sim.cycle.rhs_text != nullptr)
      return {put_right_part(sim, sink, p), true};
    p = put_action(sim, sink, p, q->action, q->value, q->offset_sign);
  }
}

// The table's formats, each as straight code: piece k of the table with
// its characters and its action known when the simulator is compiled.
// One check of the room at the start of the format covers all of it
// (program_room), and one more after a left part, whose text may be of
// any length.
constexpr int program_room(int program) {
  int room = 0;
  const trace_piece* q = compiled_format(program);
  for (int k = 0; k < compiled_format_pieces(program); k++) room += q[k].length + action_room(q[k].action);
  return room + piece_text_room;
}

constexpr int largest_program_room() {
  int largest = 0;
  for (int program = 0; program <= register_copy_program; program++)
    if (program_room(program) > largest) largest = program_room(program);
  return largest;
}

// Eight characters of a piece from `from` on, as a word whose bytes in
// memory are those characters.
constexpr octabyte characters_word(const trace_piece& q, int from) {
  octabyte w = 0;
  for (int i = 0; i < 8; i++) {
    const octabyte c = byte(q.text[from + i]);
    w |= std::endian::native == std::endian::little ? c << (8 * i) : c << (56 - 8 * i);
  }
  return w;
}

template <int index>
[[gnu::always_inline]] inline char* put_table_piece(simulator_trace& sim, const line_sink& sink, char* p) {
  constexpr trace_piece q = trace_format_detail::compiled_formats.pieces[index];
  if constexpr (q.length > 0) {
    // The characters as one or two stores of constant words.
    constexpr octabyte first = characters_word(q, 0);
    std::memcpy(p, &first, 8);
    if constexpr (q.length > 8) {
      constexpr octabyte second = characters_word(q, 8);
      std::memcpy(p + 8, &second, 8);
    }
    p += q.length;
  }
  if constexpr (q.action == piece_action::right_part) {
    if (sim.cycle.rhs_text != nullptr) return put_right_part(sim, sink, p);
    return put_literal(p, bad_escape);
  } else if constexpr (q.action == piece_action::left_part) {
    return sink.room(put_left_part_text(sim, sink, p));
  } else {
    return put_action(sim, sink, p, q.action, q.value, q.offset_sign);
  }
}

template <int first, int... k>
char* put_table_program(simulator_trace& sim, const line_sink& sink, char* p, std::integer_sequence<int, k...>) {
  p = sink.room(p);
  ((p = put_table_piece<first + k>(sim, sink, p)), ...);
  return p;
}

// What a line keeps free at the end of its buffer before a format or the
// notes: room for the longest of the table's formats, for any piece of the
// formats compiled at run time, and for the tail notes (", rA=#" and
// ", -> #" with their 16-byte stores, and the newline).
constexpr int line_margin = [] {
  int margin = largest_program_room();
  for (int a = 0; a <= int(piece_action::bad_escape); a++)
    if (margin < piece_text_room + action_room(piece_action(a))) margin = piece_text_room + action_room(piece_action(a));
  const int tail_notes = int(sizeof rA_note) - 1 + 16 + int(sizeof trip_note) - 1 + 16 + 1;
  return margin > tail_notes ? margin : tail_notes;
}();
static_assert(line_margin < line_room / 2, "the buffer holds a head and a format");

using program_printer = char* (*)(simulator_trace&, const line_sink&, char*);

template <int program>
char* put_program(simulator_trace& sim, const line_sink& sink, char* p) {
  constexpr int first = trace_format_detail::compiled_formats.first[program];
  return put_table_program<first>(sim, sink, p, std::make_integer_sequence<int, compiled_format_pieces(program)>{});
}

template <int... program>
constexpr std::array<program_printer, sizeof...(program)> make_program_printers(std::integer_sequence<int, program...>) {
  return {&put_program<program>...};
}

constexpr std::array<program_printer, register_copy_program + 1> program_printers =
    make_program_printers(std::make_integer_sequence<int, register_copy_program + 1>{});

// A format compiled as it is printed, a few pieces at a time.
run_end put_format(simulator_trace& sim, const line_sink& sink, char* p, const char* format, bool in_right_part) {
  while (format != nullptr) {
    trace_piece pieces[right_part_pieces];
    int count = 0;
    const char* rest = compile_trace_format(format, pieces, right_part_pieces, count);
    const run_end r = put_pieces(sim, sink, p, pieces, in_right_part);
    if (r.abandoned) return r;
    p = r.p;
    format = rest;
  }
  return {p, false};
}

// The cycle's rhs_text, compiled the first time it is met.
char* put_right_part(simulator_trace& sim, const line_sink& sink, char* p) {
  trace_state& t = sim.trace;
  const char* text = sim.cycle.rhs_text;
  for (int k = 0; k < t.right_part_count; k++) {
    const compiled_right_part& kept = t.right_parts[k];
    if (kept.text == text && std::strncmp(text, kept.characters, right_part_text_room) == 0)
      return put_pieces(sim, sink, p, kept.pieces, true).p;
  }
  if (t.right_part_count < right_parts_kept && std::strlen(text) < right_part_text_room) {
    compiled_right_part& kept = t.right_parts[t.right_part_count];
    int count = 0;
    if (compile_trace_format(text, kept.pieces, right_part_pieces, count) == nullptr) {
      kept.text = text;
      std::strcpy(kept.characters, text);
      t.right_part_count++;
      return put_pieces(sim, sink, p, kept.pieces, true).p;
    }
  }
  return put_format(sim, sink, p, text, true).p;
}

}  // namespace

void print_trace_format(simulator_trace& sim, const char* format) {
  char line[line_room];
  const line_sink sink{sim.streams.out, line, line + line_room - line_margin};
  sink.drain(put_format(sim, sink, line, format, false).p);
}

namespace {

// The bookkeeping of the instruction's tetra: in the chunk that the fetch
// kept when it is that one, as it is unless the tetra lies in the frame
// buffer, else as any lookup finds it.
[[gnu::always_inline]] inline const memory_tetra* executed_tetra(memory_state& m, octabyte where) {
  const memory_chunk* chunk = m.fetch_chunk;
  if (chunk != nullptr && chunk->key == (where & ~octabyte(chunk_bytes - 1)) && chunk->book != nullptr) [[likely]]
    return &chunk->book[tetra_index(where)];
  return tetra_record(m, where);
}

// A kept head, composed anew.
void compose_head_text(head_text& h, octabyte where, tetra instruction, byte op, tetra count) {
  static_assert(sizeof h.text >= 10 + 2 + 16 + 2 + 8 + sizeof head_names.names[0].text, "room for the stores below");
  char* p = put_unsigned10(h.text, count);
  p = put_literal(p, ". ");
  p = put_hex16(p, where);
  p = put_literal(p, ": ");
  p = put_hex8(p, instruction);
  const head_name& name = head_names.names[op];
  std::memcpy(p, name.text, piece_text_room);
  h.address = where;
  h.instruction = instruction;
  h.op = op;
  h.count = count;
  h.length = byte(p - h.text + name.length);
}

// The count of a kept head shown as `count`: one more than it showed is
// its text counted up by one (a tetra's count has at most ten digits, so
// the carry stays inside the ten columns).
void show_count(head_text& h, tetra count) {
  if (count == h.count + 1 && count != 0) {
    int k = 9;
    for (; k > 0 && h.text[k] == '9'; k--) h.text[k] = '0';
    h.text[k] = h.text[k] == ' ' ? '1' : char(h.text[k] + 1);
  } else {
    put_unsigned10(h.text, count);
  }
  h.count = count;
}

// The head: "%10d. %08x%08x: %08x (%s) " for an instruction from memory,
// or one of the three resumed forms, each "           (...) ".
[[gnu::always_inline]] inline char* put_head(simulator_trace& sim, char* p) {
  const cycle_state& c = sim.cycle;
  octabyte where = c.instruction_address;
  if (!c.resuming || c.op == opcode_named("RESUME")) [[likely]] {
    // The count is shown as an unsigned number: a tetra performed more
    // than 2^31 times has not been performed a negative number of times.
    const tetra count = executed_tetra(sim.memory, where)->count;
    head_text& h = sim.trace.heads[(where >> 2) & (head_texts_kept - 1)];
    if (h.address != where || h.instruction != c.current_instruction || h.op != c.op) [[unlikely]]
      compose_head_text(h, where, c.current_instruction, c.op, count);
    else if (h.count != count)
      show_count(h, count);
    std::memcpy(p, h.text, sizeof h.text);
    return p + h.length;
  }
  if (c.resume_kind < 0 || c.resume_kind > 2) return p;
  p = put_literal(p, resumed_indent);
  p = put_hex16(p, where);
  p = put_literal(p, ": ");
  switch (c.resume_kind) {
    case 0:
      p = put_hex8(p, c.current_instruction);
      break;
    case 1:
      p = put_hex_width(p, c.current_instruction >> 16, 4);
      p = put_literal(p, resumed_operands);
      break;
    default:
      p = put_literal(p, "..");
      p = put_hex_width(p, (c.current_instruction >> 16) & 0xFF, 2);
      p = put_literal(p, resumed_set_fields);
      return put_literal(p, resumed_set_name);
  }
  p = put_literal(p, " (");
  for (const char* n = opcode_table[c.op].name; *n; n++) *p++ = *n;
  return put_literal(p, ")) ");
}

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

// A change of rL that the format does not show itself.
[[gnu::always_inline]] inline char* put_rL_change(simulator_trace& sim, char* p, const opcode_info& row) {
  const cycle_state& c = sim.cycle;
  const int L = sim.machine.L;
  if (L == c.old_rL || (row.flags & reports_rL)) return p;
  p = put_literal(p, rL_note);
  p = put_signed(p, octabyte(std::int64_t(L)));
  return put_literal(p, ", ");
}

// The account of the instruction: its row's format, or the register-copy
// format for ADDUI and ORI with a zero low tetra of z.
[[gnu::always_inline]] inline char* put_account(simulator_trace& sim, const line_sink& sink, char* p) {
  const cycle_state& c = sim.cycle;
  const bool register_copy = lo_tetra(c.z) == 0 && (c.op == opcode_named("ADDUI") || c.op == opcode_named("ORI"));
  return program_printers[register_copy ? register_copy_program : c.op](sim, sink, p);
}

// The exceptions' rA and the trip's target, after the account.
[[gnu::always_inline]] inline char* put_tail_notes(simulator_trace& sim, char* p) {
  cycle_state& c = sim.cycle;
  if (c.instruction_exceptions != 0) {
    p = put_literal(p, rA_note);
    p = put_hex_width(p, lo_tetra(sim.machine.g[rA]), 5);
  }
  if (c.trip_taken) {
    c.trip_taken = false;
    p = put_literal(p, trip_note);
    p = put_hex_width(p, lo_tetra(c.next_address), 2);
  }
  return p;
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

  char line[line_room];
  const line_sink sink{sim.streams.out, line, line + line_room - line_margin};
  char* p = put_head(sim, line);
  if (c.lhs_text != nullptr && c.lhs_text[0] == '!') {
    // A refused instruction: the word illegal or privileged, nothing else.
    p = sink.put_text(p, c.lhs_text + 1);
    p = sink.room(p);
    p = put_literal(p, refused_tail);
    c.trip_taken = false;
  } else {
    p = put_rL_change(sim, p, opcode_table[c.op]);
    p = put_account(sim, sink, p);
    p = sink.room(p);
    p = put_tail_notes(sim, p);
    *p++ = '\n';
  }
  sink.drain(p);

  if (sim.options.stats_after_trace || c.break_requested) print_statistics(sim, c.break_requested);
  c.last_traced = true;
}

simulator_trace::~simulator_trace() {
  if (listing.source_stream != nullptr) std::fclose(listing.source_stream);
  std::free(listing.line_buffer);
  std::free(listing.line_starts);
}

const char* compose_lhs_text(simulator_trace& s) {
  left_part(s);
  return s.cycle.lhs_text;
}
