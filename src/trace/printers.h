// The value printers of trace lines and the debugger: one octabyte in
// hexadecimal, in signed decimal, in the style a trace escape's modifier
// chose, or as quoted text. None prints a newline or a separator.
//
// Each printer comes in two forms: print_* writes to the stream it is
// given (the simulator's output, for the debugger); put_* writes into a
// character buffer at p and returns the position after its text, so that
// a trace line is composed in one buffer and leaves in one write. A put_*
// may store up to put_slack bytes past p (beyond its own text, which is
// shorter), so the buffer keeps that much room behind every put.
#pragma once
#include <bit>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "arith/octabyte.h"

constexpr int put_slack = 32;

namespace printer_detail {

// Eight hexadecimal digits of t in one word, the first digit in the
// lowest byte of memory: each nibble spread into a byte, then '0' + n or
// 'a' + n - 10 in all bytes at once.
inline octabyte hex_word(tetra t) {
  octabyte x = t;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFF;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FF;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0F;   // nibble k in byte k
  const octabyte letters = ((x + 0x0606060606060606) >> 4) & 0x0101010101010101;
  x += 0x3030303030303030 + letters * ('a' - '0' - 10);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  return x;
}

// Sixteen hexadecimal digits of o at p, in two words.
inline void hex16_by_words(char* p, octabyte o) {
  const octabyte high = hex_word(hi_tetra(o)), low = hex_word(lo_tetra(o));
  std::memcpy(p, &high, 8);
  std::memcpy(p + 8, &low, 8);
}

#if defined(__SSE2__) && defined(__x86_64__)
// The same with the sixteen bytes in one vector register.
inline void hex16_at(char* p, octabyte o) {
  const __m128i v = _mm_cvtsi64_si128(std::int64_t(__builtin_bswap64(o)));   // first byte lowest
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
  const __m128i low = _mm_and_si128(v, nibble);
  const __m128i n = _mm_unpacklo_epi8(high, low);   // one digit a byte, in order
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
  const __m128i text = _mm_add_epi8(_mm_add_epi8(n, letters), _mm_set1_epi8('0'));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), text);
}
#else
inline void hex16_at(char* p, octabyte o) { hex16_by_words(p, o); }
#endif

// "00" to "99".
inline constexpr char digit_pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr octabyte powers_of_ten[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
    100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull,
    10000000000000ull, 100000000000000ull, 1000000000000000ull, 10000000000000000ull,
    100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull};

// The number of decimal digits of o (1 for 0).
inline int decimal_length(octabyte o) {
  const octabyte v = o | 1;   // as many digits as o
  const int bits = 64 - std::countl_zero(v);
  const int guess = (bits * 1233) >> 12;   // bits * log10(2): the digits, or one short
  return guess + (v >= powers_of_ten[guess]);
}

// Decimal digits two at a time from a fixed-point number y with 32
// fraction bits: the pair is the integer part, and the fraction times 100
// holds the rest. y starts as v / 10^k, from v times 2^32 / 10^k rounded
// up, which stays exact for every tetra at the sizes below (at most half
// a step of the last digit too high, never too low).
inline char* put_pair(char* p, octabyte y) {
  std::memcpy(p, digit_pairs + 2 * (y >> 32), 2);
  return p + 2;
}
inline octabyte next_pair(octabyte y) { return (y & 0xFFFFFFFF) * 100; }

// y for v < 10^8 as v / 10^6: eight digits, leading zeros and all.
inline octabyte millionths(tetra v) { return (octabyte(v) * 281474978 >> 16) + 1; }

// The three pairs after the first of eight digits.
inline char* put_last_pairs(char* p, octabyte y) {
  y = next_pair(y);
  p = put_pair(p, y);
  y = next_pair(y);
  p = put_pair(p, y);
  return put_pair(p, next_pair(y));
}

// The digits of v >= 100 (three to ten of them).
inline char* put_tetra_digits(char* p, tetra v) {
  if (v < 10000) {
    const octabyte y = octabyte(v) * 42949673;   // v / 100
    if (v < 1000) *p++ = char('0' + (y >> 32));
    else p = put_pair(p, y);
    return put_pair(p, next_pair(y));
  }
  if (v < 1000000) {
    octabyte y = octabyte(v) * 429497;           // v / 10^4
    if (v < 100000) *p++ = char('0' + (y >> 32));
    else p = put_pair(p, y);
    y = next_pair(y);
    p = put_pair(p, y);
    return put_pair(p, next_pair(y));
  }
  if (v < 100000000) {
    const octabyte y = millionths(v);
    if (v < 10000000) *p++ = char('0' + (y >> 32));
    else p = put_pair(p, y);
    return put_last_pairs(p, y);
  }
  const tetra high = v / 100000000;   // 1 to 42, then eight digits
  if (high < 10) *p++ = char('0' + high);
  else p = put_pair(p, octabyte(high) << 32);
  const octabyte y = millionths(v - high * 100000000);
  return put_last_pairs(put_pair(p, y), y);
}

}  // namespace printer_detail

// Exactly eight hexadecimal digits of a tetra.
inline char* put_hex8(char* p, tetra t) {
  printer_detail::hex16_at(p, octabyte(t) << 32);
  return p + 8;
}

// Exactly sixteen hexadecimal digits.
inline char* put_hex16(char* p, octabyte o) {
  printer_detail::hex16_at(p, o);
  return p + 16;
}

// Hexadecimal with at least `width` digits (1 to 16), zeros in front.
inline char* put_hex_width(char* p, octabyte o, int width) {
  const int needed = (67 - std::countl_zero(o | 1)) / 4;
  const int n = needed > width ? needed : width;
  printer_detail::hex16_at(p, o << 4 * (16 - n));   // the n digits first
  return p + n;
}

// Lower-case hexadecimal without leading zeros and without '#'.
inline char* put_hex(char* p, octabyte o) { return put_hex_width(p, o, 1); }

// Unsigned decimal of a number of three digits or more.
char* put_long_unsigned(char* p, octabyte o);

// Unsigned decimal: the one or two digits of small numbers (register
// numbers, ring places, immediates) at once.
[[gnu::always_inline]] inline char* put_unsigned(char* p, octabyte o) {
  if (o < 10) {
    *p = char('0' + o);
    return p + 1;
  }
  if (o < 100) {
    std::memcpy(p, printer_detail::digit_pairs + 2 * o, 2);
    return p + 2;
  }
  return put_long_unsigned(p, o);
}

// Unsigned decimal right-aligned in ten columns (a tetra never needs more).
inline char* put_unsigned10(char* p, tetra t) {
  std::memcpy(p, "          ", 10);
  const int n = printer_detail::decimal_length(t);
  if (n <= 2) put_unsigned(p + 10 - n, t);
  else printer_detail::put_tetra_digits(p + 10 - n, t);
  return p + 10;
}

// The octabyte as a signed 64-bit decimal number.
inline char* put_signed(char* p, octabyte o) {
  if (is_negative(o)) {
    *p++ = '-';
    o = 0 - o;   // #8000000000000000 stays, read as 2^63
  }
  return put_unsigned(p, o);
}

// In the style `mode` selects (a trace_value_style, 0 to 4, see trace.h);
// nothing for any other mode.
char* put_in_mode(char* p, octabyte o, int mode);
// The float's shortest decimal form.
char* put_float(char* p, octabyte o);
// StdIn, StdOut or StdErr for 0, 1 and 2, signed decimal otherwise.
char* put_handle(char* p, octabyte o);
// The eight bytes, most significant first: printable runs in quotes,
// other bytes as #hex, zero bytes as 0, all separated by commas.
char* put_string_form(char* p, octabyte o);

void print_hex(octabyte o, std::FILE* out);
void print_signed(octabyte o, std::FILE* out);
void print_in_mode(octabyte o, int mode, std::FILE* out);
void print_string_form(octabyte o, std::FILE* out);
