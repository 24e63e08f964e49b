// The value printers. They work on the octabyte as one 64-bit number; the
// results are those of the machine's tetra-pair definitions.
#include "trace/printers.h"

#include "arith/decimal.h"
#include "io/sim_io.h"
#include "trace/trace.h"

namespace {
const char hex_digits[] = "0123456789abcdef";
}  // namespace

void put_hex(text_sink& s, octabyte o) {
  char digits[16];
  int d = 0;
  do digits[d++] = hex_digits[o & 0xF];
  while ((o >>= 4) != 0);
  while (d > 0) s.put(digits[--d]);
}

void put_hex_width(text_sink& s, tetra t, int width) {
  char digits[8];
  int d = 0;
  do digits[d++] = hex_digits[t & 0xF];
  while ((t >>= 4) != 0);
  for (int pad = d; pad < width; pad++) s.put('0');
  while (d > 0) s.put(digits[--d]);
}

void put_hex8(text_sink& s, tetra t) {
  char* p = s.room(8);
  for (int k = 7; k >= 0; k--, t >>= 4) p[k] = hex_digits[t & 0xF];
}

void put_unsigned(text_sink& s, octabyte o, int width) {
  char digits[20];
  int d = 0;
  do digits[d++] = char('0' + o % 10);
  while ((o /= 10) != 0);
  const int pad = width > d ? width - d : 0;
  if (pad + d > int(sizeof s.buffer)) {
    for (int k = 0; k < pad; k++) s.put(' ');
    while (d > 0) s.put(digits[--d]);
    return;
  }
  char* p = s.room(pad + d);   // the padding and the digits in one piece
  for (int k = 0; k < pad; k++) *p++ = ' ';
  while (d > 0) *p++ = digits[--d];
}

void put_signed(text_sink& s, octabyte o) {
  if (is_negative(o)) {
    s.put('-');
    o = 0 - o;   // #8000000000000000 stays, read as 2^63
  }
  put_unsigned(s, o);
}

void put_in_mode(text_sink& s, octabyte o, int mode) {
  switch (mode) {
    case signed_decimal_mode:
      put_signed(s, o);
      break;
    case hex_mode:
      s.put('#');
      put_hex(s, o);
      break;
    case full_hex_mode:
      put_hex8(s, hi_tetra(o));
      put_hex8(s, lo_tetra(o));
      break;
    case float_mode: {
      char text[float_decimal_room];
      float_decimal_text(o, text);
      s.put(text);
      break;
    }
    case handle_mode:
      if (const char* name = sim_file_name(o))
        s.put(name);
      else
        put_signed(s, o);
      break;
    default:
      break;
  }
}

void put_string_form(text_sink& s, octabyte o) {
  enum { nothing_yet, after_number, in_quotes } state = nothing_yet;
  for (int shift = 56; shift >= 0; shift -= 8) {
    unsigned c = unsigned(o >> shift) & 0xFF;
    if (c == 0) {
      if (state == nothing_yet) continue;   // leading zero bytes are skipped
      if (state == in_quotes) s.put('"');
      s.put(",0");
      state = after_number;
    } else if (c >= 0x20 && c <= 0x7E) {
      if (state == nothing_yet) s.put('"');
      else if (state == after_number) s.put(",\"");
      s.put(char(c));
      state = in_quotes;
    } else {
      if (state == after_number) s.put(',');
      else if (state == in_quotes) s.put("\",");
      s.put('#');
      put_hex(s, c);
      state = after_number;
    }
  }
  if (state == nothing_yet) s.put('0');
  else if (state == in_quotes) s.put('"');
}

void print_hex(octabyte o, std::FILE* out) {
  text_sink s(out);
  put_hex(s, o);
}

void print_signed(octabyte o, std::FILE* out) {
  text_sink s(out);
  put_signed(s, o);
}

void print_in_mode(octabyte o, int mode, std::FILE* out) {
  text_sink s(out);
  put_in_mode(s, o, mode);
}

void print_string_form(octabyte o, std::FILE* out) {
  text_sink s(out);
  put_string_form(s, o);
}
