// Exact decimal conversion of long floats, both ways, on fixed-size big
// numbers. Nothing here touches the host's floating-point unit.
#include "arith/decimal.h"

#include <algorithm>

#include "arith/float.h"
#include "base/fatal.h"

namespace {

// Every text this file prints.
constexpr char minus_text[] = "-";
constexpr char zero_text[] = "0.";
constexpr char infinity_text[] = "Inf";
constexpr char nan_text[] = "NaN";
constexpr char big_overflow_text[] = "big number overflow";

// Texts scan_constant recognises.
constexpr char nan_word[] = "NaN";
constexpr char infinity_word[] = "Inf";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(const char* p, const char* word) {
  for (; *word; ++p, ++word)
    if (*p != *word) return false;
  return true;
}

bool big_is_zero(const big_number& p) { return p.lead == p.tail && p.digits[p.lead] == 0; }

void set_big_zero(big_number& p) {
  p.lead = p.tail = big_zero_index;
  p.digits[big_zero_index] = 0;
}

// The carry out of the leading digit goes one place up. The number never
// grows past digit 0 with the bounds both conversions keep, so a carry
// there would be a fault of this file.
void put_carry(big_number& p, tetra k) {
  if (p.lead > 0)
    p.digits[p.lead - 1] = k;
  else if (k)
    panic(big_overflow_text);
  if (k) p.lead--;
}

// Places v * 2^(e - 1076) in a base-2^28 number with units at index 37.
void load_big(big_number& b, octabyte v, int e) {
  const int j = (2112 - e) / 28;
  const int s = 2112 - 28 * j - e;  // 0..27
  const octabyte mask = print_base - 1;
  b.digits[j - 1] = tetra((v >> (s + 28)) & mask);
  b.digits[j] = tetra((v >> s) & mask);
  b.digits[j + 1] = tetra((v << (28 - s)) & mask);
  b.lead = j - 1;
  while (b.lead < j + 1 && b.digits[b.lead] == 0) b.lead++;
  b.tail = j + 1;
  while (b.tail > b.lead && b.digits[b.tail] == 0) b.tail--;
}

// The shortest digit string D and exponent d (value 0.D * 10^d) of a
// rounding interval lo..hi (times 2^(e - 1076)); p is the parity of the
// float's significand, which decides whether the interval's ends belong to
// it. Returns the number of digits.
int shortest_digits(octabyte lo, octabyte hi, int e, int p, char* D, int& d) {
  big_number L, H;
  load_big(L, lo, e);
  load_big(H, hi, e);
  int n = 0;
  d = 1;
  if (e < 1026) {
    // Below 8 (or 8 itself): the integer parts are single decimal digits.
    if (L.lead > print_units) L.digits[print_units] = 0;
    for (;;) {
      if (H.lead > print_units) {
        d--;
      } else if (L.digits[print_units] != H.digits[print_units]) {
        break;
      } else {
        D[n++] = char('0' + H.digits[print_units]);
        L.digits[print_units] = H.digits[print_units] = 0;
      }
      big_times_ten(L);
      big_times_ten(H);
    }
    D[n++] = char('0' + (L.digits[print_units] + H.digits[print_units] + 1) / 2);
  } else {
    big_number T;
    T.lead = T.tail = print_units;
    T.digits[print_units] = 10;
    auto above = [&](const big_number& a) {
      int c = big_compare(a, T);
      return c > 0 || (c == 0 && p == 0);
    };
    while (above(H)) {
      big_times_ten(T);
      d++;
    }
    for (;;) {
      big_times_ten(L);
      big_times_ten(H);
      int q = 0;
      while (big_compare(L, T) >= 0) {
        big_subtract(L, T, print_base);
        big_subtract(H, T, print_base);
        q++;
      }
      if (above(H)) {
        int q2 = q;
        while (above(H)) {
          big_subtract(H, T, print_base);
          q2++;
        }
        D[n++] = char('0' + (q + q2 + 1) / 2);
        break;
      }
      D[n++] = char('0' + q);
      if (big_is_zero(L) && p == 0) break;
    }
  }
  D[n] = 0;
  return n;
}

}  // namespace

void big_times_ten(big_number& p) {
  tetra k = 0;
  for (int i = p.tail; i >= p.lead; i--) {
    tetra t = p.digits[i] * 10 + k;
    p.digits[i] = t & (print_base - 1);
    k = t >> 28;
  }
  put_carry(p, k);
  if (p.digits[p.tail] == 0 && p.lead < p.tail) p.tail--;
}

void big_double(big_number& p) {
  tetra k = 0;
  for (int i = p.tail; i >= p.lead; i--) {
    tetra t = 2 * p.digits[i] + k;
    if (t >= scan_base) {
      p.digits[i] = t - scan_base;
      k = 1;
    } else {
      p.digits[i] = t;
      k = 0;
    }
  }
  put_carry(p, k);
  if (p.digits[p.tail] == 0 && p.lead < p.tail) p.tail--;
}

int big_compare(const big_number& p, const big_number& q) {
  if (p.lead != q.lead) return p.lead < q.lead ? 1 : -1;
  for (int i = p.lead;; i++) {
    if (p.digits[i] != q.digits[i]) return p.digits[i] > q.digits[i] ? 1 : -1;
    if (i == q.tail) return i == p.tail ? 0 : 1;
    if (i == p.tail) return -1;
  }
}

void big_subtract(big_number& p, const big_number& q, tetra base) {
  for (int i = p.tail + 1; i <= q.tail; i++) p.digits[i] = 0;
  if (q.tail > p.tail) p.tail = q.tail;
  tetra borrow = 0;
  for (int i = q.tail; i >= q.lead; i--) {
    std::int64_t t = std::int64_t(p.digits[i]) - q.digits[i] - borrow;
    if (t < 0) {
      t += base;
      borrow = 1;
    } else {
      borrow = 0;
    }
    p.digits[i] = tetra(t);
  }
  for (int i = q.lead - 1; borrow; i--) {
    if (p.digits[i] == 0) {
      p.digits[i] = base - 1;
    } else {
      p.digits[i]--;
      borrow = 0;
    }
  }
  while (p.lead < p.tail && p.digits[p.lead] == 0) p.lead++;
  if (p.digits[p.lead] == 0) {
    set_big_zero(p);
    return;
  }
  while (p.digits[p.tail] == 0) p.tail--;
}

namespace {

__extension__ typedef unsigned __int128 wide_unsigned;

// The digit loops of shortest_digits on native unsigned integers U, for
// the exponents where every number they reach fits: the same steps on the
// same values, so the same digits, without the big numbers.
//  - Below 8 (e < 1026) the numbers are fixed point with s = 1076 - e
//    fraction bits; after the integer digit is taken off they stay below
//    1, so below 2^(s + 4) after the next multiplication by 10.
//  - From 8 up every number is scaled by 2^(1076 - e) when e <= 1076 (lo
//    and hi stay integers and T becomes 10 * 2^(1076 - e)), or lo and hi
//    are shifted left by e - 1076; T ends at most 10 H, so the largest
//    number met, 10 T, stays below 2^62 times that shift.
// native_digits_fit tells for which e a type is wide enough.
template <class U>
constexpr bool native_digits_fit(int e) {
  constexpr int bits = int(sizeof(U)) * 8;
  if (e < 1026) return 1076 - e <= bits - 4;
  return e - 1076 <= bits - 62;
}

template <class U>
int native_digits(octabyte lo, octabyte hi, int e, int p, char* D, int& d) {
  int n = 0;
  d = 1;
  if (e < 1026) {
    const int s = 1076 - e;
    const U one = U(1) << s;
    const U fraction = one - 1;
    U L = lo, H = hi;
    while (H < one) {
      d--;
      L *= 10;
      H *= 10;
    }
    for (;;) {
      const int l = int(L >> s), h = int(H >> s);
      if (l != h) {
        D[n++] = char('0' + (l + h + 1) / 2);
        break;
      }
      D[n++] = char('0' + h);
      L = (L & fraction) * 10;
      H = (H & fraction) * 10;
    }
  } else {
    const int t = e - 1076;
    U L = lo, H = hi, T = 10;
    if (t < 0)
      T <<= -t;
    else {
      L <<= t;
      H <<= t;
    }
    auto above = [&](U a) { return a > T || (a == T && p == 0); };
    while (above(H)) {
      T *= 10;
      d++;
    }
    for (;;) {
      L *= 10;
      H *= 10;
      int q;
      if constexpr (sizeof(U) == sizeof(octabyte)) {
        q = int(L / T);
        L -= U(q) * T;
        H -= U(q) * T;
      } else {
        for (q = 0; L >= T; q++) {
          L -= T;
          H -= T;
        }
      }
      if (above(H)) {
        int q2 = q;
        for (; above(H); q2++) H -= T;
        D[n++] = char('0' + (q + q2 + 1) / 2);
        break;
      }
      D[n++] = char('0' + q);
      if (L == 0 && p == 0) break;
    }
  }
  D[n] = 0;
  return n;
}

// The digits and exponent of the rounding interval lo..hi (times
// 2^(e - 1076)), by the fastest loop that holds its numbers.
int interval_digits(octabyte lo, octabyte hi, int e, int p, char* D, int& d) {
  if (native_digits_fit<octabyte>(e)) return native_digits<octabyte>(lo, hi, e, p, D, d);
  if (native_digits_fit<wide_unsigned>(e)) return native_digits<wide_unsigned>(lo, hi, e, p, D, d);
  return shortest_digits(lo, hi, e, p, D, d);
}

char* put_text(char* o, const char* text) {
  while (*text) *o++ = *text++;
  return o;
}

char* put_chars(char* o, const char* from, int count) {
  for (int i = 0; i < count; i++) *o++ = from[i];
  return o;
}

char* put_zeros(char* o, int count) {
  for (int i = 0; i < count; i++) *o++ = '0';
  return o;
}

char* put_exponent(char* o, int value) {
  if (value < 0) {
    *o++ = '-';
    value = -value;
  }
  char digits[4];
  int k = 0;
  do digits[k++] = char('0' + value % 10);
  while ((value /= 10) != 0);
  while (k > 0) *o++ = digits[--k];
  return o;
}

}  // namespace

int float_decimal_text(octabyte x, char (&out)[float_decimal_room]) {
  char* o = out;
  if (is_negative(x)) o = put_text(o, minus_text);
  const int E = int((x >> 52) & 0x7FF);
  const octabyte F = x & ((octabyte(1) << 52) - 1);
  octabyte lo, hi;
  int e;
  if (F == 0) {
    if (E == 0 || E == 2047) {
      o = put_text(o, E == 0 ? zero_text : infinity_text);
      *o = 0;
      return int(o - out);
    }
    // A power of two: the float below is half as far away as the one above.
    e = E - 1;
    lo = (octabyte(1) << 54) - 1;
    hi = (octabyte(1) << 54) + 2;
  } else {
    lo = 2 * F - 1;
    hi = 2 * F + 1;
    e = E;
    if (E == 0) {
      e = 1;  // subnormal
    } else if (E == 2047) {
      o = put_text(o, nan_text);
      if (F == (octabyte(1) << 51)) {
        *o = 0;
        return int(o - out);
      }
      e = 1023;  // the digits of F * 2^-52 follow "NaN"
    } else {
      lo += octabyte(1) << 53;
      hi += octabyte(1) << 53;
    }
  }
  // At most 17 digits; the longest text, a sign, "NaN" and 17 digits with
  // a point or an exponent, stays inside the room.
  char D[24];
  int d;
  const int n = interval_digits(lo, hi, e, int(x & 1), D, d);
  if (d < 18 && n - 17 <= d) {
    if (d < 0) {            // a point, -d zeros, the digits
      *o++ = '.';
      o = put_zeros(o, -d);
      o = put_chars(o, D, n);
    } else if (n < d) {     // the digits, d - n zeros, a point
      o = put_chars(o, D, n);
      o = put_zeros(o, d - n);
      *o++ = '.';
    } else {                // d digits, a point, the rest
      o = put_chars(o, D, d);
      *o++ = '.';
      o = put_chars(o, D + d, n - d);
    }
  } else {                  // one digit, a point unless it is alone, the rest, the exponent
    *o++ = D[0];
    if (n > 1) *o++ = '.';
    o = put_chars(o, D + 1, n - 1);
    *o++ = 'e';
    o = put_exponent(o, d - 1);
  }
  *o = 0;
  return int(o - out);
}

void format_float_decimal(octabyte x, std::FILE* out) {
  char text[float_decimal_room];
  float_decimal_text(x, text);
  std::fputs(text, out);
}

namespace {

constexpr tetra short_sign_bit = 0x80000000;
constexpr tetra short_nan = 0x7FC00000;       // quiet, no payload
constexpr tetra short_one = 0x3F800000;       // 1.0
constexpr tetra short_two = 0x40000000;       // 2.0
constexpr tetra short_exponent_top = 0x40000000;  // the top bit of the exponent field

// Eight '0' characters that are always present, the significant digits,
// and room for eight more characters after them: the converter reads whole
// groups of nine on either side of the digits.
constexpr int digit_margin = 8;

// What the parser found, before any conversion.
struct parsed_decimal {
  constant_kind kind = constant_kind::none;
  char sign = '+';
  bool nan = false;       // "NaN" with a fraction: 1.fraction, quietened
  bool infinity = false;  // "Inf", or "NaN" alone (nan set too)
  octabyte integer = 0;   // the integer part modulo 2^64
  const char* end = nullptr;
  std::int64_t exponent = 0;  // the value is 0.digits * 10^exponent
  int stored = 0;             // significant digits kept
  char digits[digit_margin + constant_digit_room + digit_margin];
  char* significant() { return digits + digit_margin; }
};

// Keeps a significant digit; past the room, a nonzero digit still marks
// the last one, which is all rounding needs to know.
void store_digit(parsed_decimal& d, char c) {
  char* buf = d.significant();
  if (d.stored < constant_digit_room)
    buf[d.stored++] = c;
  else if (buf[d.stored - 1] == '0')
    buf[d.stored - 1] = c;
}

// An exponent beyond this, either way, gives a zero or an infinity
// whatever the digits: no text that fits in memory has that many digits
// to make up for it, so a longer exponent is held at the bound, and the
// sum with the digit counts stays far from overflow.
constexpr std::int64_t exponent_bound = 100000000000000000;  // 10^17

// An exponent part at p ("e", optional sign, digits); returns false, and
// leaves the rest alone, when p does not start one. Every digit is read.
bool parse_exponent(const char* p, std::int64_t& exponent, const char*& end) {
  if (*p != 'e') return false;
  const char* q = p + 1;
  char exponent_sign = '+';
  if (*q == '+' || *q == '-') exponent_sign = *q++;
  if (!is_digit(*q)) return false;
  exponent = 0;
  for (; is_digit(*q); q++)
    if (exponent < exponent_bound) exponent = std::min(exponent * 10 + (*q - '0'), exponent_bound);
  if (exponent_sign == '-') exponent = -exponent;
  end = q;
  return true;
}

// The digits, point and exponent of a number (p past its sign and "NaN").
void parse_digits(const char* p, parsed_decimal& d) {
  // Significant digits before the point, stored or not: a long integer
  // part keeps its magnitude even when its last digits fold together.
  std::int64_t before_point = 0;
  for (; is_digit(*p); p++) {
    d.integer = d.integer * 10 + octabyte(*p - '0');
    if (before_point > 0 || *p != '0') {
      store_digit(d, *p);
      before_point++;
    }
  }
  if (d.nan) {
    store_digit(d, '1');  // the number read is 1.fraction
    before_point = 1;
  }
  bool point = false;
  std::int64_t fraction_zeros = 0;
  if (*p == '.') {
    point = true;
    for (p++; is_digit(*p); p++) {
      if (*p == '0' && d.stored == 0)
        fraction_zeros++;
      else
        store_digit(d, *p);
    }
  }
  d.end = p;
  std::int64_t exponent = 0;
  if (!d.nan && parse_exponent(p, exponent, d.end)) point = true;
  d.kind = point ? constant_kind::floating : constant_kind::integer;
  d.exponent = before_point - fraction_zeros + exponent;
}

// Splits text into the parts of a constant; converts nothing.
void parse_decimal(const char* text, parsed_decimal& d) {
  const char* p = text;
  if (*p == '+' || *p == '-') d.sign = *p++;
  if (starts_with(p, nan_word)) {
    p += 3;
    d.nan = true;
  }
  if ((!d.nan && is_digit(*p)) || (*p == '.' && is_digit(p[1]))) {
    parse_digits(p, d);
    return;
  }
  if (d.nan) {
    d.kind = constant_kind::floating;
    d.infinity = true;
    d.end = p;
  } else if (starts_with(p, infinity_word)) {
    d.kind = constant_kind::floating;
    d.infinity = true;
    d.end = p + 3;
  } else {
    d.end = text;
  }
}

// A fraction and exponent as float_pack takes them.
struct binary_fraction {
  octabyte f = 0;
  int e = 0;
};

// Places the significant digits in a base-10^9 number with the units
// group at scan_units, for a value 0.digits * 10^exponent with
// k = 333 - exponent in 1..1412. Returns whether any digit lies beyond
// the number's last group.
bool load_digits(parsed_decimal& d, std::int64_t k, big_number& V) {
  char* const buf = d.significant();
  for (int i = 0; i < digit_margin; i++) {
    d.digits[i] = '0';
    buf[d.stored + i] = '0';
  }
  const int j = int(k / 9);
  const int r = int(k % 9);
  const char* group_text = buf - r;
  const int digits_from_group = r + d.stored;  // characters from group j's start
  const int last_group = j + (digits_from_group - 1) / 9;
  const int last_read = last_group < big_zero_index ? last_group : big_zero_index;
  for (int g = j; g <= last_read; g++) {
    const char* t = group_text + 9 * (g - j);
    tetra value = 0;
    for (int c = 0; c < 9; c++) value = value * 10 + tetra(t[c] - '0');
    V.digits[g] = value;
  }
  V.lead = j;
  V.tail = last_read;
  // Digits past group 156 (1080 decimal places) are not read: every
  // threshold the rounding can meet is a multiple of 2^-1075, hence of
  // 10^-1080, so all that matters is whether any of them is nonzero, and
  // that only forces the sticky bit. (Adding a unit to group 156 instead
  // could land exactly on a halfway point and round the wrong way.)
  bool digits_beyond = false;
  if (last_group > big_zero_index)
    for (int c = 9 * (big_zero_index + 1 - j); c < digits_from_group; c++)
      if (group_text[c] != '0') digits_beyond = true;
  while (V.tail > V.lead && V.digits[V.tail] == 0) V.tail--;
  return digits_beyond;
}

// The 54 fraction bits of V < 1 (by doubling it up to one first); returns
// whether V became exact before all of them were made.
bool fraction_of_small(big_number& V, binary_fraction& b) {
  while (V.lead > scan_units) {
    big_double(V);
    b.e--;
  }
  for (int i = 54; i >= 1; i--) {
    if (V.digits[scan_units] != 0) {
      b.f |= octabyte(1) << i;
      V.digits[scan_units] = 0;
      if (V.tail <= scan_units) return true;
    }
    big_double(V);
  }
  return false;
}

// The 54 fraction bits of V >= 1, by comparing it with a doubling power
// of two; returns whether V became exact before all of them were made.
bool fraction_of_large(big_number& V, binary_fraction& b) {
  big_number T;
  T.lead = T.tail = scan_units;
  T.digits[scan_units] = 2;
  while (big_compare(V, T) >= 0) {
    big_double(T);
    b.e++;
  }
  for (int i = 54; i >= 1; i--) {
    big_double(V);
    if (big_compare(V, T) >= 0) {
      b.f |= octabyte(1) << i;
      big_subtract(V, T, scan_base);
      if (big_is_zero(V)) return true;
    }
  }
  return false;
}

// The parsed digits as 54 bits and a sticky bit, with their exponent.
binary_fraction to_binary(parsed_decimal& d) {
  binary_fraction b;
  const std::int64_t k = 333 - d.exponent;
  if (d.stored == 0 || k > 1412) {
    b.e = -99999;  // far below every subnormal: packs to a zero
    return b;
  }
  if (k < 1) {
    // At least 10^332: far beyond the largest float, and beyond what V can
    // hold while it is converted.
    b.e = 99999;  // far above the largest float: packs to an infinity
    return b;
  }
  big_number V;
  const bool digits_beyond = load_digits(d, k, V);
  b.e = one_exponent;  // the fraction bits are made as for a value in [1, 2)
  const bool exact = V.lead > scan_units ? fraction_of_small(V, b) : fraction_of_large(V, b);
  if (!exact || digits_beyond) b.f |= 1;
  return b;
}

// f keeps 54 bits and a sticky bit, so packing it short rounds once,
// straight from the decimal value.
octabyte pack_short(const parsed_decimal& d, const binary_fraction& b) {
  tetra result = short_float_pack(b.f, b.e, d.sign == '-', round_near).value;
  if (!d.nan) return result;
  const tetra s = result & short_sign_bit;
  const tetra magnitude = result & ~short_sign_bit;
  if (magnitude == short_two) return s | 0x7FFFFFFF;  // the fraction rounded up to 2.0
  if (magnitude == short_one) return s | 0x7F800001;
  return result | short_exponent_top;
}

octabyte pack_long(const parsed_decimal& d, const binary_fraction& b) {
  const octabyte result = float_pack(b.f, b.e, d.sign == '-', round_near).value;
  if (!d.nan) return result;
  const octabyte s = result & float_sign_bit;
  const octabyte magnitude = result & ~float_sign_bit;
  if (hi_tetra(magnitude) == 0x40000000) return s | 0x7FFFFFFFFFFFFFFF;  // the fraction rounded up to 2.0
  if (magnitude == float_one) return s | 0x7FF0000000000001;
  return result | (octabyte(1) << 62);
}

// The value of a parsed constant; the two scanners differ only in the
// layout a floating constant is packed into.
octabyte convert_decimal(parsed_decimal& d, bool short_result) {
  if (d.kind == constant_kind::none) return 0;
  if (d.kind == constant_kind::integer) return d.sign == '-' ? ~d.integer + 1 : d.integer;
  if (d.infinity) {
    const octabyte sign_bit = d.sign == '-' ? (short_result ? short_sign_bit : float_sign_bit) : 0;
    if (d.nan) return (short_result ? short_nan : default_nan) | sign_bit;
    return (short_result ? short_infinity : plus_infinity) | sign_bit;
  }
  const binary_fraction b = to_binary(d);
  return short_result ? pack_short(d, b) : pack_long(d, b);
}

scanned_constant scan_decimal(const char* text, bool short_result) {
  parsed_decimal d;
  parse_decimal(text, d);
  const octabyte value = convert_decimal(d, short_result);
  return {d.kind, value, d.end};
}

}  // namespace

scanned_constant scan_constant(const char* text) { return scan_decimal(text, false); }

scanned_constant scan_short_constant(const char* text) { return scan_decimal(text, true); }
