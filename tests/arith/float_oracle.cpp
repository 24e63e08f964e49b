// The host oracle. Operands pass through volatile variables so that the
// compiler can neither fold an operation nor move it across the calls that
// set the rounding mode and read the host's exception flags.
#include "float_oracle.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int host_mode(int mode) {
  switch (mode) {
    case round_off: return FE_TOWARDZERO;
    case round_up: return FE_UPWARD;
    case round_down: return FE_DOWNWARD;
    default: return FE_TONEAREST;
  }
}

double as_double(octabyte x) { return std::bit_cast<double>(x); }
octabyte as_bits(double d) { return std::bit_cast<octabyte>(d); }

// Starts a host operation in the given mode with clear flags.
void begin(int mode) {
  std::fesetround(host_mode(mode));
  std::feclearexcept(FE_ALL_EXCEPT);
}

// Ends it: collects the flags and restores round-to-nearest.
tetra end() {
  int raised = std::fetestexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  tetra flags = 0;
  if (raised & FE_INEXACT) flags |= X_BIT;
  if (raised & FE_DIVBYZERO) flags |= Z_BIT;
  if (raised & FE_UNDERFLOW) flags |= U_BIT;
  if (raised & FE_OVERFLOW) flags |= O_BIT;
  if (raised & FE_INVALID) flags |= I_BIT;
  return flags;
}

enum class host_op { add, sub, mul, div };

float_outcome host_binary(host_op op, octabyte y, octabyte z, int mode) {
  volatile double a = as_double(y);
  volatile double b = as_double(z);
  volatile double r;
  begin(mode);
  switch (op) {
    case host_op::add: r = a + b; break;
    case host_op::sub: r = a - b; break;
    case host_op::mul: r = a * b; break;
    case host_op::div: r = a / b; break;
  }
  tetra flags = end();
  return {as_bits(r), flags};
}

octabyte sign_of(octabyte x) { return x & float_sign_bit; }

octabyte quieted(octabyte x) { return x | float_quiet_bit; }

// The machine's tables for NaN operands and invalid operations of the
// two-operand operations.
bool nan_rules(binary_op op, octabyte y, octabyte z, float_outcome ieee, float_outcome& out) {
  if (op == binary_op::sub && !is_nan_bits(z)) z ^= float_sign_bit;  // y + (-z)
  if (is_nan_bits(z)) {
    tetra flags = (is_signalling_bits(y) || is_signalling_bits(z)) ? tetra(I_BIT) : 0;
    out = {quieted(z), flags};
    return true;
  }
  if (is_nan_bits(y)) {
    out = {quieted(y), is_signalling_bits(y) ? tetra(I_BIT) : 0};
    return true;
  }
  if (!is_nan_bits(ieee.value)) return false;
  // An invalid operation on non-NaN operands: the default NaN with a sign.
  octabyte sign = 0;
  switch (op) {
    case binary_op::add:
    case binary_op::sub: sign = sign_of(z); break;  // infinity minus infinity
    case binary_op::mul:
    case binary_op::div: sign = sign_of(y ^ z); break;
    case binary_op::rem: sign = sign_of(y); break;
  }
  out = {default_nan | sign, I_BIT};
  return true;
}

}  // namespace

std::string describe(const float_outcome& o) {
  char text[64];
  std::snprintf(text, sizeof text, "#%016llx flags #%x", (unsigned long long)o.value, o.flags);
  return text;
}

float_outcome host_add(octabyte y, octabyte z, int mode) { return host_binary(host_op::add, y, z, mode); }
float_outcome host_sub(octabyte y, octabyte z, int mode) { return host_binary(host_op::sub, y, z, mode); }
float_outcome host_mul(octabyte y, octabyte z, int mode) { return host_binary(host_op::mul, y, z, mode); }
float_outcome host_div(octabyte y, octabyte z, int mode) { return host_binary(host_op::div, y, z, mode); }

float_outcome host_sqrt(octabyte z, int mode) {
  volatile double a = as_double(z);
  volatile double r;
  begin(mode);
  r = std::sqrt(a);
  tetra flags = end();
  return {as_bits(r), flags};
}

octabyte host_remainder(octabyte y, octabyte z) {
  volatile double a = as_double(y), b = as_double(z);
  volatile double r = std::remainder(a, b);
  // A zero remainder has the sign of y (IEEE 754 5.3.1); the host library
  // does not always give it when the exponents lie far apart.
  if (is_zero_bits(as_bits(r))) return sign_of(y);
  return as_bits(r);
}

octabyte host_nearbyint(octabyte z, int mode) {
  volatile double a = as_double(z);
  volatile double r;
  begin(mode);
  r = std::nearbyint(a);
  end();
  return as_bits(r);
}

float_outcome host_from_integer(octabyte z, int mode, bool is_unsigned, bool is_short) {
  // The integer 0 converts to +0, exactly, in every mode. Clang's unsigned
  // conversion (a subtraction of two biased doubles) gives -0 when rounding
  // down, which is the host's artefact, not the rule.
  if (z == 0) return {0, 0};
  volatile std::uint64_t u = z;
  volatile std::int64_t s = std::int64_t(z);
  volatile double r;
  volatile float rs;
  begin(mode);
  if (is_short) {
    if (is_unsigned) rs = float(u); else rs = float(s);
  } else {
    if (is_unsigned) r = double(u); else r = double(s);
  }
  tetra flags = end();
  if (is_short) r = double(rs);  // exact
  return {as_bits(r), flags};
}

float_outcome host_to_short(octabyte x, int mode) {
  volatile double a = as_double(x);
  volatile float r;
  begin(mode);
  r = float(a);
  tetra flags = end();
  return {std::bit_cast<tetra>(float(r)), flags};
}

octabyte host_from_short(tetra t) {
  volatile float a = std::bit_cast<float>(t);
  volatile double r = double(a);
  return as_bits(r);
}

float_outcome machine_range_rules(float_outcome ieee) {
  if (ieee.flags & O_BIT) return {sign_of(ieee.value) | plus_infinity, ieee.flags | O_BIT | X_BIT};
  ieee.flags &= ~tetra(U_BIT);
  if (is_subnormal_bits(ieee.value) || (is_zero_bits(ieee.value) && (ieee.flags & X_BIT)))
    ieee.flags |= U_BIT;
  return ieee;
}

float_outcome machine_short_rules(float_outcome ieee) {
  tetra t = tetra(ieee.value);
  tetra sign = t & 0x80000000u;
  if (ieee.flags & O_BIT) return {sign | short_infinity, ieee.flags | O_BIT | X_BIT};
  ieee.flags &= ~tetra(U_BIT);
  tetra mag = t & 0x7FFFFFFFu;
  if ((mag != 0 && mag < 0x00800000) || (mag == 0 && (ieee.flags & X_BIT))) ieee.flags |= U_BIT;
  return ieee;
}

float_outcome machine_binary(binary_op op, octabyte y, octabyte z, int mode, float_outcome ieee) {
  float_outcome out;
  if (nan_rules(op, y, z, ieee, out)) return out;
  if (op == binary_op::rem) {
    // The remainder is exact; only an underflow can be raised, by a
    // subnormal result that was computed (y rem infinity is y itself).
    ieee.flags = !is_infinite_bits(z) && is_subnormal_bits(ieee.value) ? tetra(U_BIT) : 0;
    return ieee;
  }
  if ((op == binary_op::add || op == binary_op::sub) && is_finite_nonzero_bits(y) &&
      is_finite_nonzero_bits(z)) {
    octabyte w = op == binary_op::sub ? z ^ float_sign_bit : z;
    int ly = std::ilogb(as_double(y)), lw = std::ilogb(as_double(w));
    if (std::abs(ly - lw) >= 54) {
      // The smaller operand becomes one unit of the larger's sticky bit,
      // 2^(l - 54) for the larger operand's binary exponent l.
      octabyte big = ly > lw ? y : w, small = ly > lw ? w : y;
      octabyte unit = octabyte(std::max(ly, lw) - 54 + 1023) << 52;
      if (std::max(ly, lw) - 54 < -1022) unit = octabyte(1) << (std::max(ly, lw) - 54 + 1074);
      ieee = host_add(big, unit | sign_of(small), mode);
    }
  }
  return machine_range_rules(ieee);
}

float_outcome machine_sqrt(octabyte z, float_outcome ieee) {
  if (is_negative(z) && !is_zero_bits(z)) return {default_nan | float_sign_bit, I_BIT};
  if (is_nan_bits(z)) return {quieted(z), is_signalling_bits(z) ? tetra(I_BIT) : 0};
  return ieee;  // a root is never subnormal and never overflows
}

octabyte integer_modulo_2_64(octabyte z) {
  int E = int((z >> 52) & 0x7FF);
  unsigned __int128 m = (z & 0x000FFFFFFFFFFFFF) | (octabyte(1) << 52);
  octabyte low = E - 1075 >= 128 ? 0 : octabyte(m << (E - 1075));
  return is_negative(z) ? ~low + 1 : low;
}

std::uint64_t bit_source::next() {
  std::uint64_t x = (state += 0x9E3779B97F4A7C15ull);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t bit_source::below(std::uint64_t n) { return next() % n; }

octabyte bit_source::with_exponent(int E) {
  octabyte fraction = next() & 0x000FFFFFFFFFFFFFull;
  switch (below(4)) {  // sparse fractions make ties and exact results likely
    case 0: fraction &= 0x000FFF0000000000ull | (next() & 0xFF); break;
    case 1: fraction = below(2) ? 0 : octabyte(1) << below(52); break;
    default: break;
  }
  return (next() & float_sign_bit) | (octabyte(E & 0x7FF) << 52) | fraction;
}

octabyte bit_source::any_float() {
  switch (below(16)) {
    case 0: return with_exponent(0);     // subnormal or zero
    case 1: return with_exponent(2047);  // infinity or NaN
    case 2: return next() & float_sign_bit;  // a zero
    case 3: return with_exponent(int(below(3)) + (below(2) ? 1 : 2044));  // range ends
    case 4: return next();               // any bits
    default: return with_exponent(int(below(2046)) + 1);
  }
}

int float_iterations(int default_count) {
  const char* text = std::getenv("RARIZAV_FLOAT_ITERATIONS");
  if (text == nullptr) return default_count;
  long n = std::strtol(text, nullptr, 10);
  return n > 0 ? int(n) : default_count;
}
