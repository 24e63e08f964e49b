// Trace formats compiled into pieces. A format ("%l = %#y + %#z = %#x")
// is read once, at compile time for the opcode table's formats and the
// first time it is met for a text that %r continues with, and becomes a
// short list of pieces: each a run of ordinary characters followed by
// one action (a value in a style, a bracket, the branch text, ...), and
// the trace line runs the pieces.
#pragma once
#include "core/machine.h"
#include "core/opcodes.h"

// What a piece does after its characters.
enum class piece_action : byte {
  text_only,      // nothing: a long run of characters goes on in the next piece
  end,            // the format ends here
  signed_value,   // %x %y %z %a %b %w, %p (trap_arg2), %q (trap_arg1): signed decimal
  hex_value,      // %#..: '#' and hexadecimal without leading zeros
  full_hex_value, // %0..: sixteen hexadecimal digits
  float_value,    // %...: floating decimal
  handle_value,   // %!..: a handle's name, else signed decimal
  left_bracket,   // %(
  right_bracket,  // %)
  branch,         // %t
  guess,          // %g
  special_name,   // %s
  offset,         // %?c: the character and z's low tetra when it is not 0
  left_part,      // %l
  right_part,     // %r: the rest comes from the cycle's rhs_text
  bad_escape,     // any other escape letter ("BUG!!"); the last action
};

// Characters of a piece; a longer run takes several pieces.
constexpr int piece_text_room = 16;

struct trace_piece {
  char text[piece_text_room] = {};
  byte length = 0;                 // characters of text that count
  piece_action action = piece_action::end;
  char offset_sign = 0;            // the character of %?
  octabyte cycle_state::*value = nullptr;   // the operand of a value action
};

// Compiles the format at f into at most `room` pieces (room >= 2) and
// returns where it stopped: nullptr when the whole format is compiled (its
// last piece is an end piece), or the rest of the format when the pieces
// ran out (the last piece written is then an end piece too, and the rest
// is compiled and run after it). `count` receives the pieces written.
//
// A format's characters stand for themselves, except '%', which starts an
// escape: any number of the modifiers '#', '0', '.' and '!' (the last one
// chooses the style of a value escape), then the escape's letter, one of
// the actions above; "%?" takes the character after it too. An escape cut
// off by the end of the format ends it.
constexpr const char* compile_trace_format(const char* f, trace_piece* out, int room, int& count) {
  count = 0;
  trace_piece piece;
  auto emit = [&](piece_action action) {
    piece.action = action;
    out[count++] = piece;
    piece = trace_piece{};
  };
  for (;;) {
    if (count == room - 1) {   // one place left: end this run of pieces
      emit(piece_action::end);
      return *f ? f : nullptr;
    }
    const char ch = *f++;
    if (ch == '\0') {
      emit(piece_action::end);
      return nullptr;
    }
    if (ch != '%') {
      if (piece.length == piece_text_room) emit(piece_action::text_only);
      if (count == room - 1) {
        --f;
        continue;
      }
      piece.text[piece.length++] = ch;
      continue;
    }
    piece_action style = piece_action::signed_value;
    for (;; f++) {
      if (*f == '#') style = piece_action::hex_value;
      else if (*f == '0') style = piece_action::full_hex_value;
      else if (*f == '.') style = piece_action::float_value;
      else if (*f == '!') style = piece_action::handle_value;
      else break;
    }
    const char letter = *f;
    if (letter == '\0') {   // a cut escape ends the format
      emit(piece_action::end);
      return nullptr;
    }
    f++;
    octabyte cycle_state::*value = nullptr;
    switch (letter) {
      case 'x': value = &cycle_state::x; break;
      case 'y': value = &cycle_state::y; break;
      case 'z': value = &cycle_state::z; break;
      case 'a': value = &cycle_state::a; break;
      case 'b': value = &cycle_state::b; break;
      case 'w': value = &cycle_state::w; break;
      case 'p': value = &cycle_state::trap_arg2; break;
      case 'q': value = &cycle_state::trap_arg1; break;
      default: break;
    }
    if (value != nullptr) {
      piece.value = value;
      emit(style);
      continue;
    }
    switch (letter) {
      case '(': emit(piece_action::left_bracket); break;
      case ')': emit(piece_action::right_bracket); break;
      case 't': emit(piece_action::branch); break;
      case 'g': emit(piece_action::guess); break;
      case 's': emit(piece_action::special_name); break;
      case 'l': emit(piece_action::left_part); break;
      case 'r': emit(piece_action::right_part); break;
      case '?':
        if (*f == '\0') {   // %? without its character ends the format
          emit(piece_action::end);
          return nullptr;
        }
        piece.offset_sign = *f++;
        emit(piece_action::offset);
        break;
      default: emit(piece_action::bad_escape); break;
    }
  }
}

// The register-copy form of ADDUI and ORI with a zero low tetra of z.
inline constexpr char register_copy_format[] = "%l = %y = %#x";

// The opcode table's 256 formats and the register-copy form, compiled.
// Rows of a pair that share their format share its pieces.
constexpr int register_copy_program = 256;

namespace trace_format_detail {

constexpr const char* format_of(int program) {
  return program == register_copy_program ? register_copy_format : opcode_table[program].trace_format;
}

constexpr bool same_text(const char* a, const char* b) {
  for (; *a == *b; a++, b++)
    if (*a == '\0') return true;
  return false;
}

// Whether a program takes the pieces of the row before it.
constexpr bool shares_previous(int program) {
  return program > 0 && program < register_copy_program &&
         same_text(format_of(program), format_of(program - 1));
}

// Room for the longest format of the table (checked below).
constexpr int table_format_room = 24;

constexpr int pieces_of(const char* format) {
  trace_piece pieces[table_format_room];
  int count = 0;
  return compile_trace_format(format, pieces, table_format_room, count) == nullptr ? count : -1;
}

constexpr int total_pieces() {
  int total = 0;
  for (int program = 0; program <= register_copy_program; program++) {
    if (shares_previous(program)) continue;
    const int n = pieces_of(format_of(program));
    if (n < 0) return -1;
    total += n;
  }
  return total;
}

inline constexpr int table_pieces = total_pieces();
static_assert(table_pieces > 0, "every format of the table fits in table_format_room pieces");

struct compiled_table {
  trace_piece pieces[table_pieces];
  unsigned short first[register_copy_program + 1] = {};   // each program's first piece
  byte count[register_copy_program + 1] = {};             // and the number of its pieces
};

constexpr compiled_table compile_table() {
  compiled_table t;
  int next = 0;
  for (int program = 0; program <= register_copy_program; program++) {
    if (shares_previous(program)) {
      t.first[program] = t.first[program - 1];
      t.count[program] = t.count[program - 1];
      continue;
    }
    t.first[program] = static_cast<unsigned short>(next);
    int count = 0;
    compile_trace_format(format_of(program), t.pieces + next, table_format_room, count);
    t.count[program] = byte(count);
    next += count;
  }
  return t;
}

inline constexpr compiled_table compiled_formats = compile_table();

}  // namespace trace_format_detail

// The pieces of an opcode's format, or of register_copy_program, and how
// many there are.
constexpr const trace_piece* compiled_format(int program) {
  return trace_format_detail::compiled_formats.pieces + trace_format_detail::compiled_formats.first[program];
}
constexpr int compiled_format_pieces(int program) { return trace_format_detail::compiled_formats.count[program]; }

namespace trace_format_detail {
// In the table's formats %r is the last escape: its piece is followed by
// the end piece alone, with no characters.
constexpr bool right_parts_come_last() {
  for (int program = 0; program <= register_copy_program; program++) {
    const trace_piece* q = compiled_format(program);
    const int n = compiled_format_pieces(program);
    for (int k = 0; k < n; k++)
      if (q[k].action == piece_action::right_part && (k != n - 2 || q[n - 1].length != 0)) return false;
  }
  return true;
}
static_assert(right_parts_come_last(), "%r ends every format of the table");
}  // namespace trace_format_detail

// The " (NAME) " of a head, as a piece's characters.
struct head_name {
  char text[piece_text_room] = {};
  byte length = 0;
};

constexpr head_name head_name_of(int op) {
  head_name h;
  h.text[h.length++] = ' ';
  h.text[h.length++] = '(';
  for (const char* n = opcode_table[op].name; *n; n++) h.text[h.length++] = *n;
  h.text[h.length++] = ')';
  h.text[h.length++] = ' ';
  return h;
}

namespace trace_format_detail {
struct head_name_table {
  head_name names[256];
};
constexpr head_name_table make_head_names() {
  head_name_table t;
  for (int op = 0; op < 256; op++) t.names[op] = head_name_of(op);
  return t;
}
}  // namespace trace_format_detail

inline constexpr trace_format_detail::head_name_table head_names = trace_format_detail::make_head_names();
