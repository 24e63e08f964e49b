// Decimal printing and scanning of long floats. The host's correctly
// rounded strtod and std::to_chars serve as independent oracles; the
// conversions under test never use host floating point.
#include "arith/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "arith/float.h"

namespace {

octabyte bits(double v) { return std::bit_cast<octabyte>(v); }

std::string printed(octabyte x) {
  char text[float_decimal_room];
  int n = float_decimal_text(x, text);
  EXPECT_EQ(n, int(std::strlen(text)));
  return text;
}

// Iterations of the randomised tests: a few seconds by default, more
// through RARIZAV_DECIMAL_ITERATIONS.
int iterations(int fallback) {
  const char* v = std::getenv("RARIZAV_DECIMAL_ITERATIONS");
  if (v && *v) return std::atoi(v);
  return fallback;
}

octabyte host_read(const std::string& text) {
  return bits(std::strtod(text.c_str(), nullptr));
}

std::string hex(octabyte x) {
  char b[24];
  std::snprintf(b, sizeof b, "#%016" PRIx64, x);
  return b;
}

// ---------------------------------------------------------------- printing

struct print_case {
  octabyte x;
  const char* text;
};

TEST(format_float_decimal, prints_the_listed_texts) {
  const print_case cases[] = {
      {bits(0.1), ".1"},
      {bits(1.0), "1."},
      {bits(100.0), "100."},
      {bits(-2.5), "-2.5"},
      {bits(123.456), "123.456"},
      {bits(1.0 / 3.0), ".3333333333333333"},
      {bits(1e16), "10000000000000000."},
      {bits(1e17), "1e17"},
      {bits(0.001), ".001"},
      {bits(1e-17), ".00000000000000001"},
      {bits(1e-18), "1e-18"},
      {bits(std::numeric_limits<double>::max()), "1.7976931348623157e308"},
      {0x0000000000000001, "5e-324"},
      {0x0010000000000000, "2.2250738585072014e-308"},
      {0x0000000000000000, "0."},
      {0x8000000000000000, "-0."},
      {0x7FF0000000000000, "Inf"},
      {0xFFF0000000000000, "-Inf"},
      {0x7FF8000000000000, "NaN"},
      {0x7FF0000000000001, "NaN.0000000000000002"},
      {0x7FF8000000000001, "NaN.5000000000000002"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.x), c.text) << hex(c.x);
}

TEST(format_float_decimal, chooses_between_fixed_and_scientific_forms) {
  // Hand-worked: value 0.D * 10^d; fixed form while d < 18 and n - 17 <= d.
  const print_case cases[] = {
      {bits(1.25e-15), ".00000000000000125"},   // d = -14, n = 3: just fits
      {bits(1.25e-16), "1.25e-16"},             // d = -15, n = 3: scientific
      {bits(1.2345e16), "12345000000000000."},  // d = 17 > n: zeros then point
      {bits(1.5e17), "1.5e17"},                 // d = 18
      {bits(12345678.9), "12345678.9"},         // point inside the digits
      {bits(0.5), ".5"},                        // d = 0: nothing before the point
      {bits(8.0), "8."},                        // the largest e < 1026 value
      {bits(9.5), "9.5"},
      {bits(1e100), "1e100"},
      {bits(-1e-100), "-1e-100"},
      {bits(4.35e-310), "4.35e-310"},           // a subnormal
      {bits(1.0 / 1024), ".0009765625"},
      {bits(9007199254740993.0), "9007199254740992."},  // 2^53, even: the tie is its own
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.x), c.text) << hex(c.x);
}

TEST(format_float_decimal, nan_payloads_and_signs) {
  const print_case cases[] = {
      {0xFFF8000000000000, "-NaN"},
      {0xFFF8000000000001, "-NaN.5000000000000002"},
      {0x7FF4000000000000, "NaN.25"},       // signalling, fraction 2^50
      {0x7FFC000000000000, "NaN.75"},
      // 3 * 2^-52 = 6.66e-16, interval (5.55e-16, 7.77e-16): digits 5 and 7,
      // and the middle choice is (5 + 7 + 1) div 2 = 6, not the nearest 7.
      {0x7FF0000000000003, "NaN.0000000000000006"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.x), c.text) << hex(c.x);
}

TEST(format_float_decimal, writes_to_a_stream) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  format_float_decimal(bits(-2.5), f);
  format_float_decimal(0x7FF0000000000000, f);
  std::rewind(f);
  char got[32] = {};
  ASSERT_NE(std::fgets(got, sizeof got, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(got, "-2.5Inf");
}

// The digits this system must print, worked out independently: the
// digit count is that of the host's shortest form; with all digits but the
// last fixed, the candidates for the last digit that read back to x form a
// run a..b; the choice is the middle, (l + h + 1) div 2 in terms of the
// interval's digits, which is (a + b) div 2, or (a + b + 1) div 2 when the
// candidate a sits exactly on the interval's lower end (it then belongs to
// the interval only because the significand is even, and the digit loop
// treats the end as outside when the digits first differ).
struct digit_oracle {
  std::string digits;  // D
  int d = 0;           // value 0.D * 10^d
};

std::string with_exponent(const std::string& digits, int d) {
  return "." + digits + "e" + std::to_string(d);
}

// The decimal string just below "0.<digits> * 10^d" by 10^-900 of its last
// unit: digits minus one in the last place, then a long run of nines.
std::string just_below(std::string digits, int d) {
  int i = int(digits.size()) - 1;
  while (i >= 0 && digits[i] == '0') digits[i--] = '9';
  if (i < 0) return "";  // would need a borrow out of the leading digit
  digits[i]--;
  return with_exponent(digits + std::string(900, '9'), d);
}

digit_oracle expected_digits(octabyte x) {
  const double v = std::bit_cast<double>(x & ~float_sign_bit);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  *r.ptr = 0;
  std::string mantissa(buf, std::strchr(buf, 'e'));
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  digit_oracle o;
  o.d = exponent + 1;
  const octabyte magnitude = x & ~float_sign_bit;
  std::string prefix = digits.substr(0, digits.size() - 1);
  int a = -1, b = -1;
  for (int m = 0; m <= 9; m++) {
    std::string candidate = prefix + char('0' + m);
    if (host_read(with_exponent(candidate, o.d)) == magnitude) {
      if (a < 0) a = m;
      b = m;
    }
  }
  int lower_end_exact = 0;
  std::string below = just_below(prefix + char('0' + a), o.d);
  if (!below.empty() && host_read(below) != magnitude) lower_end_exact = 1;
  o.digits = prefix + char('0' + (a + b + lower_end_exact) / 2);
  return o;
}

// The output forms, written out from their description.
std::string expected_text(octabyte x) {
  digit_oracle o = expected_digits(x);
  const int n = int(o.digits.size()), d = o.d;
  std::string s = is_negative(x) ? "-" : "";
  if (d < 18 && n - 17 <= d) {
    if (d < 0)
      s.append(".").append(-d, '0').append(o.digits);
    else if (n < d)
      s += o.digits + std::string(d - n, '0') + ".";
    else
      s += o.digits.substr(0, d) + "." + o.digits.substr(d);
  } else {
    s += o.digits.substr(0, 1) + (n > 1 ? "." : "") + o.digits.substr(1) + "e" +
         std::to_string(d - 1);
  }
  return s;
}

// The digits from the first nonzero one to the last nonzero one.
int significant_digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return int(digits.size());
}

void check_printed(octabyte x) {
  const std::string text = printed(x);
  const double v = std::bit_cast<double>(x);
  char shortest[64];
  auto r = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific);
  *r.ptr = 0;
  ASSERT_EQ(significant_digits(text), significant_digits(shortest)) << hex(x) << " " << text;
  ASSERT_EQ(host_read(text), x) << hex(x) << " " << text;
  const scanned_constant s = scan_constant(text.c_str());
  ASSERT_EQ(s.kind, constant_kind::floating) << text;
  ASSERT_EQ(s.value, x) << hex(x) << " " << text;
  ASSERT_EQ(s.end, text.c_str() + text.size()) << text;
  ASSERT_EQ(text, expected_text(x)) << hex(x);
}

TEST(format_float_decimal, oracle_agrees_on_hand_worked_midpoints) {
  // 5e-324's interval is (2.47e-324, 7.41e-324): one-digit candidates 3..7,
  // the middle is 5. 0.3's candidates at 16 digits are ...99 to ...0 across
  // a carry, so the shortest is the single digit 3.
  EXPECT_EQ(expected_digits(0x0000000000000001).digits, "5");
  EXPECT_EQ(expected_digits(bits(0.3)).digits, "3");
  EXPECT_EQ(expected_text(bits(-2.5)), "-2.5");
}

TEST(format_float_decimal, random_bit_patterns_print_shortest_middle_digits) {
  std::mt19937_64 rng(20261222);
  const int count = iterations(3000);
  int nearest_differs = 0;
  for (int i = 0; i < count; i++) {
    octabyte x = rng();
    if (((x >> 52) & 0x7FF) == 0x7FF) continue;  // NaNs and infinities elsewhere
    check_printed(x);
    if (HasFatalFailure()) return;
    // How often the middle choice is not the host's nearest one.
    char host[64];
    auto r = std::to_chars(host, host + sizeof host, std::bit_cast<double>(x & ~float_sign_bit),
                           std::chars_format::scientific);
    *r.ptr = 0;
    std::string host_digits;
    for (const char* c = host; *c && *c != 'e'; c++)
      if (*c != '.') host_digits += *c;
    if (host_digits != expected_digits(x).digits) nearest_differs++;
  }
  // Roughly one value in ten: the check above really tells the two apart.
  if (count >= 1000) {
    EXPECT_GT(nearest_differs, count / 50);
  }
}

TEST(format_float_decimal, random_values_of_every_magnitude_print_shortest_middle_digits) {
  // Exponent fields spread evenly, including subnormals and values near 1
  // and near the e = 1026 boundary of the digit loop.
  std::mt19937_64 rng(7);
  const int count = iterations(3000);
  for (int i = 0; i < count; i++) {
    octabyte fraction = rng() & ((octabyte(1) << 52) - 1);
    int E;
    switch (i % 4) {
      case 0: E = int(rng() % 2047); break;
      case 1: E = 1016 + int(rng() % 20); break;          // around 1.0 and 8.0
      case 2: E = int(rng() % 3); break;                  // subnormal and smallest normal
      default: E = 1075 + int(rng() % 60); break;         // large integers
    }
    if (i % 16 == 0) fraction >>= rng() % 52;            // few significant bits
    octabyte x = (octabyte(E) << 52) | fraction;
    if (rng() & 1) x |= float_sign_bit;
    check_printed(x);
    if (HasFatalFailure()) return;
  }
}

TEST(format_float_decimal, exponents_where_the_digit_loops_change_hands) {
  // The digits come from 64-bit, 128-bit or big-number loops by the
  // exponent; around each hand-over, and at the e = 1026 switch between
  // the two digit loops, every value must still print its middle digits.
  // A power of two takes the exponent below its own field, so both kinds
  // of value are tried on both sides.
  std::mt19937_64 rng(1026);
  const int edges[] = {951, 952, 953, 1015, 1016, 1017, 1025, 1026, 1027,
                       1076, 1077, 1078, 1079, 1140, 1141, 1142, 1143};
  for (int edge : edges) {
    for (int i = 0; i < 200; i++) {
      octabyte fraction = rng() & ((octabyte(1) << 52) - 1);
      if (i % 4 == 1) fraction = 0;                      // the power of two
      if (i % 4 == 2) fraction >>= 1 + rng() % 51;       // few significant bits
      if (i % 4 == 3) fraction = ((octabyte(1) << 52) - 1) - (rng() & 0xFF);   // just below the next power
      octabyte x = (octabyte(edge) << 52) | fraction;
      if (rng() & 1) x |= float_sign_bit;
      check_printed(x);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(format_float_decimal, short_decimals_print_as_written) {
  // k / 10^j and k * 10^j read by the host: the printed text must be the
  // same short digits.
  std::mt19937_64 rng(99);
  const int count = iterations(3000);
  for (int i = 0; i < count; i++) {
    const int digits = 1 + int(rng() % 15);
    std::string D;
    D += char('1' + rng() % 9);
    for (int k = 1; k < digits; k++) D += char('0' + rng() % 10);
    while (D.size() > 1 && D.back() == '0') D.pop_back();
    const int d = int(rng() % 600) - 300;
    const octabyte x = host_read(with_exponent(D, d));
    if (((x >> 52) & 0x7FF) == 0) continue;  // subnormals may need fewer digits
    check_printed(x);
    if (HasFatalFailure()) return;
    // Up to 15 digits survive the trip through a float, and no other string
    // of that length lies in the rounding interval: the text shows D itself.
    const std::string text = printed(x);
    std::string shown;
    for (char c : text) {
      if (c == 'e') break;
      if (c >= '0' && c <= '9' && !(shown.empty() && c == '0')) shown += c;
    }
    while (shown.back() == '0') shown.pop_back();
    ASSERT_EQ(shown, D) << text;
  }
}

TEST(format_float_decimal, random_nan_payloads_read_back_unchanged) {
  std::mt19937_64 rng(5);
  const int count = iterations(2000);
  for (int i = 0; i < count; i++) {
    octabyte fraction = rng() & ((octabyte(1) << 52) - 1);
    if (i % 8 == 0) fraction >>= rng() % 52;
    if (fraction == 0) fraction = 1;
    octabyte x = plus_infinity | fraction;
    if (rng() & 1) x |= float_sign_bit;
    const std::string text = printed(x);
    ASSERT_EQ(text.substr(0, is_negative(x) ? 4 : 3), is_negative(x) ? "-NaN" : "NaN");
    const scanned_constant s = scan_constant(text.c_str());
    ASSERT_EQ(s.kind, constant_kind::floating) << text;
    ASSERT_EQ(s.value, x) << hex(x) << " " << text;
    ASSERT_EQ(s.end, text.c_str() + text.size()) << text;
  }
}

// ---------------------------------------------------------------- scanning

struct scan_case {
  const char* text;
  constant_kind kind;
  octabyte value;
  int end;  // the end's offset from text
};

TEST(scan_constant, listed_texts) {
  const scan_case cases[] = {
      {"12", constant_kind::integer, 12, 2},
      {"-12", constant_kind::integer, 0xFFFFFFFFFFFFFFF4, 3},
      {"+12 ", constant_kind::integer, 12, 3},
      {"007", constant_kind::integer, 7, 3},
      {"0x", constant_kind::integer, 0, 1},
      {"5e", constant_kind::integer, 5, 1},
      {"5e+", constant_kind::integer, 5, 1},
      {"18446744073709551617", constant_kind::integer, 1, 20},
      {".5", constant_kind::floating, bits(0.5), 2},
      {"5.", constant_kind::floating, bits(5.0), 2},
      {"5e3", constant_kind::floating, bits(5000.0), 3},
      {"5e-3,", constant_kind::floating, bits(0.005), 4},
      {"1.5e", constant_kind::floating, bits(1.5), 3},
      {"1.5e+", constant_kind::floating, bits(1.5), 3},
      {"1.5e-x", constant_kind::floating, bits(1.5), 3},
      {"1e400", constant_kind::floating, plus_infinity, 5},
      {"-1e400", constant_kind::floating, minus_infinity, 6},
      {"1e-400", constant_kind::floating, 0, 6},
      {"2.4703282292062327e-324", constant_kind::floating, 0, 23},
      {"2.4703282292062328e-324", constant_kind::floating, 1, 23},
      {"0.0", constant_kind::floating, 0, 3},
      {"-0.0", constant_kind::floating, float_sign_bit, 4},
      {"-.0e5", constant_kind::floating, float_sign_bit, 5},
      {"1.7976931348623157e308", constant_kind::floating, 0x7FEFFFFFFFFFFFFF, 22},
      {"1.7976931348623158e308", constant_kind::floating, 0x7FEFFFFFFFFFFFFF, 22},  // below the halfway point
      {"1.797693134862315808e308", constant_kind::floating, plus_infinity, 24},    // above it
      {"5e-324", constant_kind::floating, 1, 6},
      {"1e99999", constant_kind::floating, plus_infinity, 7},
      {"1e-99999", constant_kind::floating, 0, 8},
      {"NaN", constant_kind::floating, 0x7FF8000000000000, 3},
      {"NaN.5", constant_kind::floating, 0x7FF8000000000000, 5},
      {"NaN.0", constant_kind::floating, 0x7FF0000000000001, 5},
      {"NaN.25", constant_kind::floating, 0x7FF4000000000000, 6},
      {"NaN.99999999999999999999", constant_kind::floating, 0x7FFFFFFFFFFFFFFF, 24},  // rounds up to 2.0
      {"-NaN", constant_kind::floating, 0xFFF8000000000000, 4},
      {"-NaN.5", constant_kind::floating, 0xFFF8000000000000, 6},
      {"+NaN", constant_kind::floating, 0x7FF8000000000000, 4},
      {"NaN5", constant_kind::floating, 0x7FF8000000000000, 3},
      {"NaN.", constant_kind::floating, 0x7FF8000000000000, 3},
      {"NaN.5e3", constant_kind::floating, 0x7FF8000000000000, 5},  // no exponent after NaN
      {"Inf", constant_kind::floating, plus_infinity, 3},
      {"-Inf", constant_kind::floating, minus_infinity, 4},
      {"+Infinity", constant_kind::floating, plus_infinity, 4},
      {"abc", constant_kind::none, 0, 0},
      {".", constant_kind::none, 0, 0},
      {"+", constant_kind::none, 0, 0},
      {"-", constant_kind::none, 0, 0},
      {".e5", constant_kind::none, 0, 0},
      {"-.e5", constant_kind::none, 0, 0},
      {"", constant_kind::none, 0, 0},
      {"e5", constant_kind::none, 0, 0},
      {"In", constant_kind::none, 0, 0},
      {"Na", constant_kind::none, 0, 0},
  };
  for (const auto& c : cases) {
    const scanned_constant s = scan_constant(c.text);
    EXPECT_EQ(s.kind, c.kind) << "'" << c.text << "'";
    EXPECT_EQ(s.value, c.value) << "'" << c.text << "' gave " << hex(s.value);
    EXPECT_EQ(s.end, c.text + c.end) << "'" << c.text << "'";
  }
}

TEST(scan_constant, long_integers_wrap_modulo_2_to_64) {
  const char* texts[] = {
      "123456789012345678901234567890",
      "99999999999999999999999999999999999999999999",
      "-340282366920938463463374607431768211457",
      "000000000000000000000000000000000000000000018446744073709551615",
  };
  for (const char* text : texts) {
    unsigned __int128 v = 0;
    const char* p = text;
    bool negative = *p == '-';
    if (negative) p++;
    for (; *p; p++) v = v * 10 + unsigned(*p - '0');
    octabyte expected = octabyte(v);
    if (negative) expected = octabyte(0) - expected;
    const scanned_constant s = scan_constant(text);
    EXPECT_EQ(s.kind, constant_kind::integer) << text;
    EXPECT_EQ(s.value, expected) << text;
    EXPECT_EQ(s.end, text + std::strlen(text)) << text;
  }
}

// The scanner takes no rounding mode: a constant always rounds to nearest.
TEST(scan_constant, rounds_to_nearest) {
  const char* texts[] = {"0.1", "-0.1", "2.5e-320", "1.0000000000000001", "3.3333333333333333333"};
  for (const char* text : texts) {
    const scanned_constant s = scan_constant(text);
    EXPECT_EQ(s.kind, constant_kind::floating);
    EXPECT_EQ(s.value, host_read(text)) << text;
  }
}

TEST(scan_constant, long_constants_and_extreme_exponents) {
  // Values near the ends of the big number's range and of the digit buffer.
  std::string cases[] = {
      "9e332", "9.99e332", "1e332", "5e331", "1e-1079", "9e-1080", "1e-1100",
      std::string("0.").append(1100, '0').append("1"),
      std::string("1").append(799, '0').append("e-700"),              // 800 integer digits
      std::string("1").append(799, '0').append("."),
      std::string("1").append(799, '0').append("1e-790"),
      std::string(800, '9') + "e-1000",
      std::string(".").append(1000, '9').append("e-307"),
      std::string("4.9406564584124654").append(700, '0').append("1e-324"),
      "2.47032822920623272088284396434110686182529901307162382212792841250337753635"
      "1043e-324",  // the halfway point between 0 and 2^-1074 itself, to 77 digits
  };
  for (const std::string& text : cases) {
    const scanned_constant s = scan_constant(text.c_str());
    ASSERT_EQ(s.kind, constant_kind::floating) << text.substr(0, 40);
    EXPECT_EQ(s.value, host_read(text)) << text.substr(0, 40);
    EXPECT_EQ(s.end, text.c_str() + text.size());
  }
}

// An exponent of five digits or more is read whole and weighed against
// every digit of the mantissa, however many there are.
TEST(scan_constant, exponents_of_any_length_meet_mantissas_of_any_length) {
  const std::string zeros(10000, '0');
  const struct {
    std::string text;
    octabyte value;
  } cases[] = {
      {"1" + zeros + "e-10000", float_one},                // exactly 1.0
      {"0." + zeros + "1e10001", float_one},               // exactly 1.0
      {"." + zeros + "15e10001", bits(1.5)},
      {"25" + zeros + "e-010001", bits(2.5)},              // leading zeros in the exponent
      {"1e000000000000000000000000000000001", bits(10.0)},
      {"1" + zeros + "e-99999999999999999999999999", 0},   // far past any digit count
      {"0." + zeros + "1e99999999999999999999999999", plus_infinity},
      {"1e-1" + zeros, 0},                                 // an exponent of 10001 digits
      {"1e1" + zeros, plus_infinity},
      {"1e-" + zeros + "1", bits(0.1)},                    // and one of 10001 digits that is 1
  };
  for (const auto& c : cases) {
    const scanned_constant s = scan_constant(c.text.c_str());
    ASSERT_EQ(s.kind, constant_kind::floating) << c.text.substr(0, 40);
    EXPECT_EQ(s.value, c.value) << c.text.substr(0, 40) << " gave " << hex(s.value);
    EXPECT_EQ(s.value, host_read(c.text)) << c.text.substr(0, 40);
    EXPECT_EQ(s.end, c.text.c_str() + c.text.size()) << c.text.substr(0, 40);
  }
}

// Random mantissas of up to 20,000 digits whose exponent, of as many
// digits as it takes, brings the value back near the float range, against
// the host's correctly rounded readers, long and short.
TEST(scan_constant, long_random_mantissas_with_long_exponents_match_the_host) {
  std::mt19937_64 rng(31337);
  const int count = iterations(300);
  for (int i = 0; i < count; i++) {
    const int integer_digits = int(rng() % 20000);
    const int fraction_zeros = rng() % 3 == 0 ? int(rng() % 20000) : 0;
    std::string text = std::to_string(1 + rng() % 9);
    for (int k = 1; k < integer_digits; k++) text += char('0' + (rng() % 4 == 0 ? rng() % 10 : 0));
    if (fraction_zeros > 0) text = "." + std::string(std::size_t(fraction_zeros), '0') + text;
    // The value is about 10^integer_digits, or 10^-fraction_zeros, before
    // the exponent; aim it between 10^-330 and 10^310.
    const long exponent = (fraction_zeros > 0 ? long(fraction_zeros) : -long(integer_digits)) + long(rng() % 640) - 330;
    text += "e" + std::to_string(exponent);
    const scanned_constant s = scan_constant(text.c_str());
    ASSERT_EQ(s.kind, constant_kind::floating) << text.substr(0, 40);
    ASSERT_EQ(s.value, host_read(text)) << text.substr(0, 40) << " e" << exponent << " gave " << hex(s.value);
    ASSERT_EQ(s.end, text.c_str() + text.size());
    const scanned_constant t = scan_short_constant(text.c_str());
    ASSERT_EQ(t.value, octabyte(std::bit_cast<tetra>(std::strtof(text.c_str(), nullptr))))
        << text.substr(0, 40) << " e" << exponent << " gave " << hex(t.value);
  }
}

// A mantissa "d.ddd" lowered by far less than one unit of its last digit:
// the last digit (never 0 here) less one, then a run of nines.
std::string just_below_text(std::string mantissa) {
  size_t i = mantissa.find_last_of("123456789");
  mantissa[i]--;
  if (mantissa.find('.') == std::string::npos) mantissa += '.';
  return mantissa + std::string(30, '9');
}

TEST(scan_constant, exact_halfway_points_round_to_even) {
  // The midpoint of two neighbouring floats, written out exactly (the host's
  // long double holds it), then nudged by one unit far past the float's
  // precision in either direction.
  static_assert(std::numeric_limits<long double>::digits >= 64);
  // First some odd subnormals, whose midpoints written out and nudged down
  // run past 1080 decimal places and fold in the digit buffer: they must
  // still round down, away from the even neighbour.
  const octabyte fixed[] = {1, 3, 0x00000000FFFFFFFF, 0x0000000FFFFFFFFF, 0x000FFFFFFFFFFFFF};
  std::mt19937_64 rng(31);
  const int count = iterations(400);
  for (int i = 0; i < count; i++) {
    octabyte x = rng() & 0x7FEFFFFFFFFFFFFF;
    if (i % 4 == 0) x &= 0x000FFFFFFFFFFFFF;  // subnormal neighbours
    if (i < int(std::size(fixed))) x = fixed[i];
    if (((x + 1) >> 52) == 0x7FF) continue;
    const long double lo = std::bit_cast<double>(x), hi = std::bit_cast<double>(x + 1);
    const long double mid = lo + (hi - lo) / 2;
    char exact[1200];
    std::snprintf(exact, sizeof exact, "%.800Le", mid);
    std::string text = exact;
    const size_t e_at = text.find('e');
    std::string mantissa = text.substr(0, e_at), exponent = text.substr(e_at);
    while (mantissa.back() == '0') mantissa.pop_back();
    const std::string variants[] = {
        mantissa + exponent,
        mantissa + "0000000000000000000001" + exponent,
        just_below_text(mantissa) + exponent,
    };
    for (const std::string& v : variants) {
      const scanned_constant s = scan_constant(v.c_str());
      ASSERT_EQ(s.kind, constant_kind::floating);
      ASSERT_EQ(s.value, host_read(v)) << v;
    }
    const octabyte expected[] = {(x & 1) ? x + 1 : x, x + 1, x};
    for (int k = 0; k < 3; k++) {
      const scanned_constant s = scan_constant(variants[k].c_str());
      ASSERT_EQ(s.kind, constant_kind::floating);
      ASSERT_EQ(s.value, expected[k]) << variants[k];
    }
  }
}

// A random constant: optional sign, integer and fraction digits (up to 800
// significant ones in all, with runs of zeros), optional exponent of up to
// four digits, chosen mostly so that the value lands in the float range.
std::string random_constant(std::mt19937_64& rng) {
  std::string s;
  switch (rng() % 3) {
    case 0: s += '-'; break;
    case 1: s += '+'; break;
    default: break;
  }
  const int total = 1 + int(rng() % 800);
  int integer_digits = int(rng() % (total + 1));
  if (rng() % 4 == 0) integer_digits = 0;
  auto digit = [&]() {
    if (rng() % 5 == 0) return '0';
    if (rng() % 7 == 0) return '9';
    return char('0' + rng() % 10);
  };
  for (int i = 0; i < integer_digits; i++) s += digit();
  const bool point = integer_digits < total || rng() % 2;
  if (point) {
    s += '.';
    if (integer_digits == 0) s += std::string(rng() % 40, '0');
    for (int i = integer_digits; i < total; i++) s += digit();
  }
  if (integer_digits == 0 && !point) s += '1';
  if (integer_digits == 0 && s.back() == '.') s += '5';
  if (!point || rng() % 4) {
    int exponent;
    if (rng() % 8 == 0)
      exponent = int(rng() % 20000) - 10000;  // four digits at most
    else
      exponent = int(rng() % 700) - 340 - integer_digits;
    if (exponent > 9999) exponent = 9999;
    if (exponent < -9999) exponent = -9999;
    s += 'e';
    if (exponent < 0)
      s += '-';
    else if (rng() % 2)
      s += '+';
    s += std::to_string(std::abs(exponent));
  }
  return s;
}

TEST(scan_constant, random_long_constants_match_the_host) {
  std::mt19937_64 rng(1729);
  const int count = iterations(4000);
  for (int i = 0; i < count; i++) {
    const std::string text = random_constant(rng);
    const char* end = nullptr;
    const double host = std::strtod(text.c_str(), const_cast<char**>(&end));
    ASSERT_EQ(end, text.c_str() + text.size()) << text;
    const scanned_constant s = scan_constant(text.c_str());
    ASSERT_EQ(s.kind, constant_kind::floating) << text;
    ASSERT_EQ(s.value, bits(host)) << text << " gave " << hex(s.value);
    ASSERT_EQ(s.end, text.c_str() + text.size()) << text;
  }
}

// ------------------------------------------------------ short constants

struct short_case {
  const char* text;
  constant_kind kind;
  tetra value;  // the low tetra of the value for a float, the integer otherwise
  int length;   // characters scanned
};

// Worked out by hand from the single layout: sign, 8 exponent bits biased
// by 127, 23 fraction bits.
const short_case short_cases[] = {
    {"1.5", constant_kind::floating, 0x3FC00000, 3},           // 1.1b * 2^0
    {"-2.5", constant_kind::floating, 0xC0200000, 4},          // -1.01b * 2^1
    {"0.1", constant_kind::floating, 0x3DCCCCCD, 3},           // .1 = 1.1001100...b * 2^-4, rounded up
    {"6.25e-2", constant_kind::floating, 0x3D800000, 7},       // 2^-4
    {"16777217.", constant_kind::floating, 0x4B800000, 9},     // 2^24 + 1: a tie, to even 2^24
    {"16777219.", constant_kind::floating, 0x4B800002, 9},     // 2^24 + 3: a tie, to even 2^24 + 4
    {"3.4028235e38", constant_kind::floating, 0x7F7FFFFF, 12}, // the largest short float
    {"3.5e38", constant_kind::floating, 0x7F800000, 6},        // beyond it: infinity
    {"1.4e-45", constant_kind::floating, 0x00000001, 7},       // the smallest subnormal, 2^-149
    {"7e-46", constant_kind::floating, 0x00000000, 5},         // below half of it
    {"8e-46", constant_kind::floating, 0x00000001, 5},         // above half of it
    {"0.0", constant_kind::floating, 0x00000000, 3},
    {"-0.", constant_kind::floating, 0x80000000, 3},
    {"Inf", constant_kind::floating, 0x7F800000, 3},
    {"-Inf", constant_kind::floating, 0xFF800000, 4},
    {"NaN", constant_kind::floating, 0x7FC00000, 3},
    {"-NaN", constant_kind::floating, 0xFFC00000, 4},
    {"NaN.5", constant_kind::floating, 0x7FC00000, 5},         // 1.5: the quiet bit
    {"NaN.25", constant_kind::floating, 0x7FA00000, 6},        // 1.25: the next bit down
    {"NaN.0", constant_kind::floating, 0x7F800001, 5},         // 1.0 would be infinity: the least payload
    {"NaN.99999999", constant_kind::floating, 0x7FFFFFFF, 12}, // the fraction rounds up to 2.0
    {"12", constant_kind::integer, 12, 2},                    // integers as scan_constant reads them
    {"-1", constant_kind::integer, 0xFFFFFFFF, 2},
    {"abc", constant_kind::none, 0, 0},
};

TEST(scan_short_constant, listed_texts) {
  for (const short_case& c : short_cases) {
    SCOPED_TRACE(c.text);
    const scanned_constant s = scan_short_constant(c.text);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.end, c.text + c.length);
    if (c.kind == constant_kind::floating) {
      EXPECT_EQ(s.value, octabyte(c.value)) << hex(s.value);
    } else if (c.kind == constant_kind::integer) {
      EXPECT_EQ(tetra(s.value), c.value);
    }
  }
}

// A decimal value just above a point halfway between two short floats,
// nearer to that point than half a unit of a long float: rounding first to
// the nearest long float would land on the halfway point exactly and then
// round to even, the wrong way. One rounding, straight from the decimal
// value, goes up.
TEST(scan_short_constant, rounds_once_straight_from_the_decimal_value) {
  struct nudge_case {
    const char* text;
    tetra value;
  };
  const nudge_case cases[] = {
      {"1.000000059604644775390625", 0x3F800000},                  // 1 + 2^-24 exactly: to even
      {"1.00000005960464477539062500000001", 0x3F800001},          // a hair above it
      {"1.00000017881393432617187499999999", 0x3F800001},          // a hair below 1 + 3 * 2^-24
      {"1.000000178813934326171875", 0x3F800002},                  // 1 + 3 * 2^-24 exactly: to even
  };
  for (const nudge_case& c : cases) {
    SCOPED_TRACE(c.text);
    const scanned_constant s = scan_short_constant(c.text);
    ASSERT_EQ(s.kind, constant_kind::floating);
    EXPECT_EQ(s.value, octabyte(c.value)) << hex(s.value);
    EXPECT_EQ(s.value, octabyte(std::bit_cast<tetra>(std::strtof(c.text, nullptr))));
  }
}

TEST(scan_short_constant, random_constants_match_the_host) {
  std::mt19937_64 rng(4242);
  const int count = iterations(4000);
  for (int i = 0; i < count; i++) {
    std::string text = rng() % 2 ? "-" : "";
    const int digits = 1 + int(rng() % 30);
    for (int k = 0; k < digits; k++) text += char('0' + rng() % 10);
    text.insert(text.size() - digits + int(rng() % digits), ".");
    text += "e" + std::to_string(int(rng() % 100) - 55);
    const float host = std::strtof(text.c_str(), nullptr);
    const scanned_constant s = scan_short_constant(text.c_str());
    ASSERT_EQ(s.kind, constant_kind::floating) << text;
    ASSERT_EQ(s.value, octabyte(std::bit_cast<tetra>(host))) << text << " gave " << hex(s.value);
  }
}

// ------------------------------------------------------------ big numbers

big_number make_big(int lead, std::initializer_list<tetra> digits) {
  big_number b;
  b.lead = lead;
  int i = lead;
  for (tetra t : digits) b.digits[i++] = t;
  b.tail = i - 1;
  return b;
}

TEST(big_number, compare_by_lead_then_digits_then_length) {
  struct compare_case {
    big_number p, q;
    int result;
  };
  const compare_case cases[] = {
      {make_big(36, {1}), make_big(37, {5}), 1},
      {make_big(37, {5}), make_big(36, {1}), -1},
      {make_big(36, {3, 4}), make_big(36, {3, 5}), -1},
      {make_big(36, {3, 4, 1}), make_big(36, {3, 4}), 1},
      {make_big(36, {3, 4}), make_big(36, {3, 4, 1}), -1},
      {make_big(36, {3, 4}), make_big(36, {3, 4}), 0},
      {big_number{}, big_number{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(big_compare(c.p, c.q), c.result);
}

TEST(big_number, subtract_borrows_across_digits_and_renormalises) {
  // 1.000000000 000000001 - 0.000000000 000000002 (base 10^9).
  big_number p = make_big(36, {1, 0, 1});
  big_number q = make_big(38, {2});
  big_subtract(p, q, scan_base);
  EXPECT_EQ(p.lead, 37);
  EXPECT_EQ(p.tail, 38);
  EXPECT_EQ(p.digits[37], scan_base - 1);
  EXPECT_EQ(p.digits[38], scan_base - 1);

  // q longer than p: p's tail is extended with zeros first.
  big_number r = make_big(37, {5});
  big_subtract(r, make_big(37, {4, 1}), print_base);
  EXPECT_EQ(r.lead, 38);
  EXPECT_EQ(r.tail, 38);
  EXPECT_EQ(r.digits[38], print_base - 1);

  // Equal numbers leave the zero representation.
  big_number s = make_big(20, {7, 0, 3});
  big_subtract(s, make_big(20, {7, 0, 3}), print_base);
  EXPECT_EQ(s.lead, big_zero_index);
  EXPECT_EQ(s.tail, big_zero_index);
  EXPECT_EQ(s.digits[big_zero_index], 0u);

  // Trailing zeros after the subtraction move the tail up.
  big_number t = make_big(36, {2, 3});
  big_subtract(t, make_big(37, {3}), scan_base);
  EXPECT_EQ(t.lead, 36);
  EXPECT_EQ(t.tail, 36);
  EXPECT_EQ(t.digits[36], 2u);
}

TEST(big_number, times_ten_and_double_carry) {
  // (2^28 - 1) + 2^27 / 2^28 in base 2^28, times 10.
  big_number p = make_big(37, {print_base - 1, tetra(1) << 27});
  big_times_ten(p);
  // 10 * (2^28 - 1) + 5 = 9 * 2^28 + 2^28 - 5: digit 36 = 9, digit 37 = 2^28 - 5;
  // the fraction digit became 0, so the tail moves up.
  EXPECT_EQ(p.lead, 36);
  EXPECT_EQ(p.tail, 37);
  EXPECT_EQ(p.digits[36], 9u);
  EXPECT_EQ(p.digits[37], print_base - 5);

  // 999999999.5 in base 10^9, doubled: 1 999999999 . 0
  big_number q = make_big(36, {scan_base - 1, 500000000});
  big_double(q);
  EXPECT_EQ(q.lead, 35);
  EXPECT_EQ(q.tail, 36);
  EXPECT_EQ(q.digits[35], 1u);
  EXPECT_EQ(q.digits[36], scan_base - 1);
}

}  // namespace
