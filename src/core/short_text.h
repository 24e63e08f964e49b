// A small composer for the few short texts that instructions leave for
// their trace line (lhs_text and the like). They are composed for every
// instruction of their kind, traced or not, so this avoids the cost of the
// general formatted printing: it knows only %d, %x and %08x, each taking
// the next argument as a tetra (%d as a signed one). The buffer must hold
// short_text_size bytes; formats are short constants, each directive
// writes at most 11 characters.
#pragma once
#include "arith/octabyte.h"

constexpr int short_text_size = 64;

namespace short_text_detail {
inline char* put_decimal(char* p, tetra u) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}
inline char* put_hex(char* p, tetra u, int width) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[u & 0xF];
    u >>= 4;
  } while (u != 0);
  while (n < width) digits[n++] = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}
}  // namespace short_text_detail

inline const char* compose_short_text(char (&buffer)[short_text_size], const char* format,
                                      tetra a0 = 0, tetra a1 = 0, tetra a2 = 0) {
  using namespace short_text_detail;
  const tetra args[3] = {a0, a1, a2};
  int next = 0;
  char* p = buffer;
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      *p++ = *f;
      continue;
    }
    int width = 0;
    if (f[1] == '0' && f[2] == '8') {
      width = 8;
      f += 2;
    }
    char kind = *++f;
    if (kind == '\0' || next == 3) break;
    tetra v = args[next++];
    if (kind == 'd') {
      if (std::int32_t(v) < 0) {
        *p++ = '-';
        v = tetra(0) - v;
      }
      p = put_decimal(p, v);
    } else {
      p = put_hex(p, v, width);
    }
  }
  *p = '\0';
  return buffer;
}
