// The value printers. They work on the octabyte as one 64-bit number; the
// results are those of the machine's tetra-pair definitions.
#include "trace/printers.h"

#include "arith/decimal.h"
#include "io/sim_io.h"
#include "trace/trace.h"

char* put_long_unsigned(char* p, octabyte o) {
  using namespace printer_detail;
  if (hi_tetra(o) == 0) return put_tetra_digits(p, tetra(o));
  // The digits above the last eight first, then those eight in full.
  p = put_unsigned(p, o / 100000000);
  const octabyte y = millionths(tetra(o % 100000000));
  return put_last_pairs(put_pair(p, y), y);
}

char* put_float(char* p, octabyte o) {
  static_assert(float_decimal_room <= put_slack, "a float's text fits in the slack");
  char text[float_decimal_room];
  const int n = float_decimal_text(o, text);
  std::memcpy(p, text, sizeof text);
  return p + n;
}

char* put_handle(char* p, octabyte o) {
  const char* name = sim_file_name(o);
  if (name == nullptr) return put_signed(p, o);
  while (*name) *p++ = *name++;
  return p;
}

char* put_in_mode(char* p, octabyte o, int mode) {
  switch (mode) {
    case signed_decimal_mode:
      return put_signed(p, o);
    case hex_mode:
      *p = '#';
      return put_hex(p + 1, o);
    case full_hex_mode:
      return put_hex16(p, o);
    case float_mode:
      return put_float(p, o);
    case handle_mode:
      return put_handle(p, o);
    default:
      return p;
  }
}

char* put_string_form(char* p, octabyte o) {
  enum { nothing_yet, after_number, in_quotes } state = nothing_yet;
  for (int shift = 56; shift >= 0; shift -= 8) {
    unsigned c = unsigned(o >> shift) & 0xFF;
    if (c == 0) {
      if (state == nothing_yet) continue;   // leading zero bytes are skipped
      if (state == in_quotes) *p++ = '"';
      *p++ = ',';
      *p++ = '0';
      state = after_number;
    } else if (c >= 0x20 && c <= 0x7E) {
      if (state == nothing_yet) {
        *p++ = '"';
      } else if (state == after_number) {
        *p++ = ',';
        *p++ = '"';
      }
      *p++ = char(c);
      state = in_quotes;
    } else {
      if (state == after_number) {
        *p++ = ',';
      } else if (state == in_quotes) {
        *p++ = '"';
        *p++ = ',';
      }
      *p++ = '#';
      p = put_hex(p, c);
      state = after_number;
    }
  }
  if (state == nothing_yet) *p++ = '0';
  else if (state == in_quotes) *p++ = '"';
  return p;
}

namespace {

// Room for the longest of the texts above (eight bytes as ",#ff" and the
// quotes around them stay well inside) and the slack behind it.
constexpr int value_room = 64;

void write_out(const char* text, const char* end, std::FILE* out) {
  std::fwrite(text, 1, std::size_t(end - text), out);
}

}  // namespace

void print_hex(octabyte o, std::FILE* out) {
  char text[value_room];
  write_out(text, put_hex(text, o), out);
}

void print_signed(octabyte o, std::FILE* out) {
  char text[value_room];
  write_out(text, put_signed(text, o), out);
}

void print_in_mode(octabyte o, int mode, std::FILE* out) {
  char text[value_room];
  write_out(text, put_in_mode(text, o, mode), out);
}

void print_string_form(octabyte o, std::FILE* out) {
  char text[value_room];
  write_out(text, put_string_form(text, o), out);
}
