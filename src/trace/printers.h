// The value printers of trace lines and the debugger: one octabyte in
// hexadecimal, in signed decimal, in the style a trace escape's modifier
// chose, or as quoted text. None prints a newline or a separator.
//
// Each printer comes in two forms: print_* writes to the stream it is
// given (the simulator's output, for the debugger); put_* appends to a text_sink, the small
// fixed buffer that a trace line is composed in, so that a line costs one
// write to the stream and no allocation.
#pragma once
#include <cstdio>

#include "arith/octabyte.h"

// A fixed buffer in front of a stream: characters gather here and go out
// with one write when the buffer fills up or when flush() is called.
struct text_sink {
  std::FILE* out;
  int n = 0;
  char buffer[512];

  explicit text_sink(std::FILE* stream) : out(stream) {}
  ~text_sink() { flush(); }
  text_sink(const text_sink&) = delete;
  text_sink& operator=(const text_sink&) = delete;

  void flush() {
    if (n > 0) std::fwrite(buffer, 1, std::size_t(n), out);
    n = 0;
  }
  void put(char c) {
    if (n == int(sizeof buffer)) flush();
    buffer[n++] = c;
  }
  void put(const char* s) {
    if (s == nullptr) return;
    while (*s) put(*s++);
  }
  // Room for k more characters (k at most the buffer's size), written by
  // the caller.
  char* room(int k) {
    if (n + k > int(sizeof buffer)) flush();
    char* p = buffer + n;
    n += k;
    return p;
  }
};

// Lower-case hexadecimal without leading zeros and without '#'.
void put_hex(text_sink& s, octabyte o);
// Exactly eight hexadecimal digits of a tetra.
void put_hex8(text_sink& s, tetra t);
// Hexadecimal of a tetra with at least `width` digits (zeros in front).
void put_hex_width(text_sink& s, tetra t, int width);
// Unsigned decimal, right-aligned in `width` columns (0 for no padding).
void put_unsigned(text_sink& s, octabyte o, int width = 0);
// The octabyte as a signed 64-bit decimal number.
void put_signed(text_sink& s, octabyte o);
// In the style `mode` selects (a trace_value_style, 0 to 4, see trace.h).
void put_in_mode(text_sink& s, octabyte o, int mode);
// The eight bytes, most significant first: printable runs in quotes,
// other bytes as #hex, zero bytes as 0, all separated by commas.
void put_string_form(text_sink& s, octabyte o);

void print_hex(octabyte o, std::FILE* out);
void print_signed(octabyte o, std::FILE* out);
void print_in_mode(octabyte o, int mode, std::FILE* out);
void print_string_form(octabyte o, std::FILE* out);
