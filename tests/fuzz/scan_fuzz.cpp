// The debugger's two number scanners against slow models written from
// their descriptions: scan_constant (decimal integers modulo 2^64, and
// floating constants correctly rounded to nearest, the rounding taken from
// the host C library's decimal reader, which is exact) and scan_hex.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arith/decimal.h"
#include "arith/octabyte.h"
#include "debugger/interact.h"
#include "fuzz_support.h"

namespace {

constexpr octabyte sign_bit = octabyte(1) << 63;
constexpr octabyte quiet_nan = 0x7FF8000000000000;
constexpr octabyte infinity = 0x7FF0000000000000;

bool digit(char c) { return c >= '0' && c <= '9'; }

struct scanned {
  int kind;
  octabyte value;
  std::size_t end;
};

// The nearest double to 0.<digits> times ten to `e10`, as bits.
octabyte nearest(const std::string& digits, long e10) {
  // Digits "125" with e10 = 1 give "0.125e1", which is 1.25.
  std::string text = "0." + digits + "e" + std::to_string(e10);
  double d = std::strtod(text.c_str(), nullptr);
  octabyte bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// Collects the significant digits without their point and remembers in point_at how many stood
// before it, so that one call of nearest does all the rounding. "12.5e1" leaves digits "125",
// point_at 2 and exponent 1, hence 0.125e3 = 125.
scanned model_constant(const char* t) {
  std::size_t p = 0;
  bool negative = false;
  if (t[p] == '+' || t[p] == '-') negative = t[p++] == '-';
  octabyte sign = negative ? sign_bit : 0;
  bool nan = std::strncmp(t + p, "NaN", 3) == 0;
  if (nan) p += 3;
  // After NaN only a point followed by a digit goes on: "NaN5" is a plain NaN that ends before the
  // 5.
  bool begins = (!nan && digit(t[p])) || (t[p] == '.' && digit(t[p + 1]));
  if (!begins) {
    if (nan) return {1, sign | quiet_nan, p};
    if (std::strncmp(t + p, "Inf", 3) == 0) return {1, sign | infinity, p + 3};
    // The end is 0 even if a sign was read, so a lone "+" consumes nothing.
    return {-1, 0, 0};
  }
  octabyte integer = 0;
  std::string digits;  // significant digits: no leading zeros
  for (; digit(t[p]); p++) {
    // Unsigned arithmetic wraps, which gives the value modulo 2^64: 18446744073709551616 becomes
    // 0.
    integer = integer * 10 + octabyte(t[p] - '0');
    if (!digits.empty() || t[p] != '0') digits += t[p];
  }
  // The fraction after NaN is read as 1.fraction, so that its bits land in the fraction field of a
  // double between 1 and 2.
  if (nan) digits += '1';
  bool point = false;
  long point_at = 0, fraction_zeros = 0;
  if (t[p] == '.') {
    point = true;
    point_at = long(digits.size());
    for (p++; digit(t[p]); p++) {
      // Zeros ahead of the first significant digit only lower the power of ten: "0.05" leaves
      // digits "5" and one zero, hence 0.5e-1.
      if (digits.empty() && t[p] == '0')
        fraction_zeros++;
      else
        digits += t[p];
    }
  }
  std::size_t end = p;
  long exponent = 0;
  if (!nan && t[p] == 'e') {
    std::size_t q = p + 1;
    bool exponent_negative = false;
    if (t[q] == '+' || t[q] == '-') exponent_negative = t[q++] == '-';
    // Without a digit the "e" is not part of the constant: "1e+" is the integer 1 and ends before
    // the "e".
    if (digit(t[q])) {
      // Past 10^15 no digit count can bring the value back: zero or infinity.
      for (; digit(t[q]); q++)
        if (exponent < 1000000000000000) exponent = exponent * 10 + (t[q] - '0');
      // An exponent alone makes the constant floating, with the point after the last digit: "5e2"
      // is 0.5e3 = 500.
      if (!point) {
        point = true;
        point_at = long(digits.size());
      }
      end = q;
      if (exponent_negative) exponent = -exponent;
    }
  }
  if (!point) return {0, negative ? 0 - integer : integer, end};
  // No significant digit means zero whatever the exponent, and the sign stays: "-0.0" is the sign
  // bit alone.
  if (digits.empty()) return {1, sign, end};
  octabyte magnitude = nearest(digits, point_at - fraction_zeros + exponent);
  if (nan) {
    // A fraction close to 1 may round up to 2.0, which becomes the largest payload; an exact 1.0
    // would leave an empty payload, the pattern of infinity, so it gets payload 1. Otherwise
    // setting bit 62 turns the exponent into all ones: "NaN.5" goes from 0x3FF8000000000000 to
    // 0x7FF8000000000000.
    if ((magnitude >> 32) == 0x40000000)
      magnitude = 0x7FFFFFFFFFFFFFFF;
    else if (magnitude == 0x3FF0000000000000)
      magnitude = 0x7FF0000000000001;
    else
      magnitude |= octabyte(1) << 62;
  }
  return {1, sign | magnitude, end};
}

bool hex_digit(char c, int& value) {
  if (digit(c)) value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else return false;
  return true;
}

// With base 0x100, "1f" gives 0x11f and end 2. Without a digit the result is the base itself with
// end 0, and beyond 16 digits the earliest ones are shifted out.
scanned model_hex(const char* t, octabyte base) {
  octabyte v = 0;
  std::size_t p = 0;
  for (int d; hex_digit(t[p], d); p++) v = (v << 4) | octabyte(d);
  return {0, v + base, p};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Up to eight leading bytes form the base for scan_hex, the first byte highest; what remains is
  // the text for both scanners. Scanner and model get the same C string, so a zero byte within the
  // input ends it for both.
  octabyte base = 0;
  std::size_t skip = size < 8 ? size : 8;
  for (std::size_t k = 0; k < skip; k++) base = base << 8 | data[k];
  std::string text(reinterpret_cast<const char*>(data) + skip, size - skip);
  const char* t = text.c_str();

  scanned want = model_constant(t);
  const scanned_constant got = scan_constant(t);
  // The model counts kinds from -1 (none), 0 (integer), 1 (floating).
  if (int(got.kind) - 1 != want.kind) fuzz::broken("scan_constant: the kind of constant differs");
  if (got.value != want.value) fuzz::broken("scan_constant: the value differs");
  if (got.end != t + want.end) fuzz::broken("scan_constant: the end differs");

  want = model_hex(t, base);
  const scanned_hex hex = scan_hex(t, base);
  if (hex.value != want.value) fuzz::broken("scan_hex: the value differs");
  if (hex.end != t + want.end) fuzz::broken("scan_hex: the end differs");
  return 0;
}
