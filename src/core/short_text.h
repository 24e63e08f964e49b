// A small composer for the few short texts that instructions leave for
// their trace line (lhs_text and the like). They are composed for every
// instruction of their kind, traced or not, so this avoids the cost of the
// general formatted printing: it knows only %d, %x and %08x, each taking
// the next argument, and never writes past `size` bytes.
#pragma once
#include <cstddef>
#include <initializer_list>
#include "arith/octabyte.h"

inline const char* compose_short_text(char* buffer, std::size_t size,
                                      const char* format,
                                      std::initializer_list<octabyte> args) {
  std::size_t n = 0;
  const octabyte* arg = args.begin();
  auto put = [&](char ch) {
    if (n + 1 < size) buffer[n++] = ch;
  };
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    int width = 0;
    if (f[1] == '0' && f[2] == '8') {
      width = 8;
      f += 2;
    }
    char kind = *++f;
    if (kind == '\0') break;
    octabyte v = arg != args.end() ? *arg++ : 0;
    char digits[24];
    int d = 0;
    bool negative = false;
    if (kind == 'd') {
      std::int64_t s = std::int64_t(std::int32_t(tetra(v)));
      negative = s < 0;
      octabyte u = negative ? octabyte(-s) : octabyte(s);
      do digits[d++] = char('0' + u % 10); while ((u /= 10) != 0);
    } else {
      tetra u = tetra(v);
      do digits[d++] = "0123456789abcdef"[u & 0xF]; while ((u >>= 4) != 0);
    }
    if (negative) put('-');
    for (int pad = d; pad < width; pad++) put('0');
    while (d > 0) put(digits[--d]);
  }
  buffer[n] = '\0';
  return buffer;
}
