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

// The decimal digits of v, ending just before `end`, two at a time.
template <class U>
inline void decimal_digits_before(char* end, U v) {
  while (v >= 100) {
    const unsigned pair = unsigned(v % 100) * 2;
    v /= 100;
    end -= 2;
    std::memcpy(end, digit_pairs + pair, 2);
  }
  if (v >= 10) {
    std::memcpy(end - 2, digit_pairs + v * 2, 2);
  } else {
    end[-1] = char('0' + v);
  }
}

// The same for any octabyte: in 32-bit steps once it fits in a tetra.
inline void decimal_digits_before(char* end, octabyte o) {
  if (hi_tetra(o) != 0) [[unlikely]] {
    // Eight digits at a time until what is left fits in a tetra.
    while (hi_tetra(o) != 0) {
      tetra low = tetra(o % 100000000);
      o /= 100000000;
      for (int k = 0; k < 4; k++) {
        end -= 2;
        std::memcpy(end, digit_pairs + (low % 100) * 2, 2);
        low /= 100;
      }
    }
  }
  decimal_digits_before<tetra>(end, tetra(o));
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
inline char* put_unsigned(char* p, octabyte o) {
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
  printer_detail::decimal_digits_before<tetra>(p + 10, t);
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
