// The host shortcut of FADD, FSUB, FMUL, FDIV and FSQRT against the
// software routines, which define the machine's floating point: value and
// flags must agree wherever the shortcut is taken, on the IEEE 754
// conformance vectors and on random operands of the shapes where a
// shortcut could go wrong (exponents at the edges of its bounds, near
// overflow and underflow, exact results, ties, cancellation, exponent
// gaps around 54).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "arith/float.h"
#include "float_oracle.h"

namespace {

octabyte bits_of(double d) { return std::bit_cast<octabyte>(d); }

// One operation four ways: the routine as callers see it, the software
// alone, and the shortcut alone.
struct operation {
  const char* name;
  float_result (*routine)(octabyte, octabyte);
  float_result (*software)(octabyte, octabyte);
  float_host::attempt (*shortcut)(octabyte, octabyte);
};

const operation operations[] = {
    {"add", [](octabyte y, octabyte z) { return float_add(y, z, round_near); },
     [](octabyte y, octabyte z) { return soft_float_add(y, z, round_near); }, float_host::sum},
    {"sub",
     [](octabyte y, octabyte z) { return float_add(y, z ^ float_sign_bit, round_near); },
     [](octabyte y, octabyte z) { return soft_float_add(y, z ^ float_sign_bit, round_near); },
     [](octabyte y, octabyte z) { return float_host::sum(y, z ^ float_sign_bit); }},
    {"mul", [](octabyte y, octabyte z) { return float_mult(y, z, round_near); },
     [](octabyte y, octabyte z) { return soft_float_mult(y, z, round_near); }, float_host::product},
    {"div", [](octabyte y, octabyte z) { return float_div(y, z, round_near); },
     [](octabyte y, octabyte z) { return soft_float_div(y, z, round_near); }, float_host::quotient},
    {"sqrt", [](octabyte, octabyte z) { return float_sqrt(z, round_near); },
     [](octabyte, octabyte z) { return soft_float_sqrt(z, round_near); },
     [](octabyte, octabyte z) { return float_host::root(z); }},
};

// Counts and reports disagreements between the shortcut and the software.
struct comparison {
  long compared = 0, taken = 0;
  int failures = 0;
  void check(const operation& op, octabyte y, octabyte z) {
    const float_result want = op.software(y, z);
    const float_result got = op.routine(y, z);
    const float_host::attempt a = op.shortcut(y, z);
    compared++;
    if (a.taken) taken++;
    const bool agree = got.value == want.value && got.exceptions == want.exceptions &&
                       (!a.taken || (a.value == want.value && a.exceptions == want.exceptions));
    if (agree || ++failures > 10) return;
    ADD_FAILURE() << op.name << std::hex << " #" << y << " #" << z << ": shortcut "
                  << (a.taken ? "taken" : "declined") << ", got #" << got.value << " flags #"
                  << got.exceptions << ", software #" << want.value << " flags #"
                  << want.exceptions;
  }
};

// Operands of the shapes that matter, by name.
struct shape {
  const char* name;
  std::pair<octabyte, octabyte> (*make)(bit_source&);
};

int between(bit_source& b, int lo, int hi) { return lo + int(b.below(std::uint64_t(hi - lo + 1))); }

// An exponent field near one of the shortcut's bounds or the range's ends.
int edge_field(bit_source& b) {
  static constexpr int edges[] = {1, 54, 106, 107, 1023, 2045, 2046};
  return std::clamp(edges[b.below(std::size(edges))] + between(b, -3, 3), 0, 2047);
}

octabyte odd_integer(bit_source& b, int length) {
  return (octabyte(1) << (length - 1)) | (b.next() & ((octabyte(1) << (length - 1)) - 1)) | 1;
}

const shape shapes[] = {
    {"any", [](bit_source& b) { return std::pair{b.any_float(), b.any_float()}; }},
    {"edges of the bounds",
     [](bit_source& b) { return std::pair{b.with_exponent(edge_field(b)), b.with_exponent(edge_field(b))}; }},
    {"products and quotients near the edges",
     [](bit_source& b) {
       // Exponent fields whose sum or difference lands near 1, 107 or 2046.
       const int target = std::array{1, 107, 2046}[b.below(3)] + between(b, -4, 4);
       const int Ey = between(b, 1, 2046);
       const int Ez = b.below(2) ? target - Ey + 1023 : Ey - target + 1023;
       return std::pair{b.with_exponent(Ey), b.with_exponent(std::clamp(Ez, 0, 2047))};
     }},
    {"exponent gaps 50..58",
     [](bit_source& b) {
       const int gap = between(b, 50, 58);
       const int E = between(b, gap + 1, 2046);
       octabyte y = b.with_exponent(E);
       if (b.below(2)) y &= 0xFFF0000000000000;  // a power of two
       return b.below(2) ? std::pair{y, b.with_exponent(E - gap)} : std::pair{b.with_exponent(E - gap), y};
     }},
    {"cancellation",
     [](bit_source& b) {
       const octabyte y = b.with_exponent(between(b, 1, 2046));
       return std::pair{y, (y ^ float_sign_bit) + b.below(9) - 4};
     }},
    {"exact results and ties",
     [](bit_source& b) {
       // Short odd integers scaled: sums, products and quotients that are
       // exact, or fall half way between two floats.
       const int p = between(b, -1000, 1000);
       const double y = std::ldexp(double(odd_integer(b, between(b, 1, 53))), p);
       const double z = std::ldexp(double(odd_integer(b, between(b, 1, 53))), p - between(b, -60, 60));
       return std::pair{bits_of(b.below(2) ? -y : y), bits_of(b.below(2) ? -z : z)};
     }},
    {"squares",
     [](bit_source& b) {
       const double m = std::ldexp(double(odd_integer(b, between(b, 1, 27))), between(b, -520, 480));
       const octabyte z = bits_of(m * m) + b.below(3) - 1;  // squares and their neighbours
       return std::pair{z, z};
     }},
};

TEST(float_host, agrees_with_the_software_on_random_operands) {
  const int n = float_iterations(20000);
  for (const operation& op : operations) {
    comparison c;
    for (std::size_t s = 0; s < std::size(shapes); s++) {
      bit_source bits(900 + s);
      for (int i = 0; i < n; i++) {
        auto [y, z] = shapes[s].make(bits);
        c.check(op, y, z);
        if (op.name == std::string("sqrt")) c.check(op, y, z & ~float_sign_bit);
      }
    }
    EXPECT_EQ(c.failures, 0) << op.name;
    // The shortcut must also be taken, on a good share of these operands.
    EXPECT_GT(c.taken, c.compared / 10) << op.name;
  }
}

// Where the host has no fused multiply-add (the web build), the shortcut
// finds exactness from the significands' odd parts: those answers against
// the fused multiply-add's error terms, wherever the shortcut is taken.
TEST(float_host, exactness_from_the_significands_agrees_with_the_fused_multiply_add) {
  const int n = float_iterations(20000);
  long exact[3] = {}, checked[3] = {};
  int failures = 0;
  for (std::size_t s = 0; s < std::size(shapes); s++) {
    bit_source bits(1900 + s);
    for (int i = 0; i < n; i++) {
      auto [y, z] = shapes[s].make(bits);
      const double a = std::bit_cast<double>(y), b = std::bit_cast<double>(z);
      const double root_of = std::fabs(b);
      const bool taken[3] = {float_host::product(y, z).taken, float_host::quotient(y, z).taken,
                             float_host::root(z & ~float_sign_bit).taken};
      bool by_integers[3] = {}, by_fma[3] = {};
      if (taken[0]) {
        by_integers[0] = float_host::product_is_exact(a, b);
        by_fma[0] = std::fma(a, b, -(a * b)) == 0;
      }
      if (taken[1]) {
        const double q = a / b;
        by_integers[1] = float_host::quotient_is_exact(a, b);
        by_fma[1] = std::fma(-q, b, a) == 0;
      }
      if (taken[2]) {
        const double r = std::sqrt(root_of);
        by_integers[2] = float_host::root_is_exact(root_of, r);
        by_fma[2] = std::fma(r, r, -root_of) == 0;
      }
      for (int k = 0; k < 3; k++) {
        if (!taken[k]) continue;
        checked[k]++;
        exact[k] += by_fma[k];
        if (by_integers[k] != by_fma[k] && ++failures <= 10)
          ADD_FAILURE() << "operation " << k << std::hex << " #" << y << " #" << z << ": integers say "
                        << by_integers[k] << ", the fused multiply-add " << by_fma[k];
      }
    }
  }
  EXPECT_EQ(failures, 0);
  // Both answers occur often: exact results are among the shapes.
  for (int k = 0; k < 3; k++) {
    EXPECT_GT(exact[k], 100) << k;
    EXPECT_GT(checked[k] - exact[k], 100) << k;
  }
}

// The conformance vectors rounding to nearest, each line's operands
// through both.
TEST(float_host, agrees_with_the_software_on_the_conformance_vectors) {
  const struct {
    const char* file;
    const operation& op;
    int operands;
  } files[] = {
      {"f64_add", operations[0], 2}, {"f64_sub", operations[1], 2}, {"f64_mul", operations[2], 2},
      {"f64_div", operations[3], 2}, {"f64_sqrt", operations[4], 1},
  };
  for (const auto& f : files) {
    const std::string path = std::string(TESTFLOAT_DIR) + "/" + f.file + ".rnear_even.txt.gz";
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    ASSERT_NE(probe, nullptr) << "missing conformance vectors " << path;
    std::fclose(probe);
    const std::string command = "gzip -dc '" + path + "'";
    std::FILE* in = popen(command.c_str(), "r");
    ASSERT_NE(in, nullptr) << command;
    comparison c;
    char text[256];
    while (std::fgets(text, sizeof text, in)) {
      std::istringstream fields(text);
      std::vector<octabyte> words;
      std::string word;
      while (fields >> word) words.push_back(std::stoull(word, nullptr, 16));
      if (int(words.size()) < f.operands) continue;
      if (f.operands == 1) {
        c.check(f.op, 0, words[0]);
      } else {
        c.check(f.op, words[0], words[1]);
      }
    }
    EXPECT_EQ(pclose(in), 0) << command;
    EXPECT_GT(c.compared, 1000) << path;
    EXPECT_GT(c.taken, 0) << path;
    EXPECT_EQ(c.failures, 0) << f.file;
  }
}

// Where the shortcut must decline, and that it takes ordinary operands.
TEST(float_host, declines_what_only_the_software_can_do) {
  const octabyte one = bits_of(1.0), tiny = bits_of(0x1p-1000), huge = bits_of(0x1p1023);
  const struct {
    const char* what;
    float_host::attempt a;
    bool taken;
  } cases[] = {
      {"1 + 2.25", float_host::sum(one, bits_of(2.25)), true},
      {"1 * 3", float_host::product(one, bits_of(3.0)), true},
      {"1 / 3", float_host::quotient(one, bits_of(3.0)), true},
      {"sqrt 2", float_host::root(bits_of(2.0)), true},
      {"a zero operand", float_host::sum(one, 0), false},
      {"a subnormal operand", float_host::product(one, 1), false},
      {"an infinite operand", float_host::quotient(one, plus_infinity), false},
      {"a NaN operand", float_host::sum(default_nan, one), false},
      {"a gap of 54", float_host::sum(bits_of(0.5), bits_of(-0.99 * 0x1p-54)), false},
      {"an exact zero sum", float_host::sum(one, one ^ float_sign_bit), false},
      {"an operand from 2^1023", float_host::sum(huge, bits_of(-0x1p1022)), false},
      {"an overflowing product", float_host::product(huge, bits_of(2.0)), false},
      {"a subnormal product", float_host::product(tiny, bits_of(0x1p-50)), false},
      {"a product near the underflow bound", float_host::product(tiny, bits_of(0x1p80)), false},
      {"a small dividend", float_host::quotient(tiny, bits_of(0x1p-100)), false},
      {"a negative radicand", float_host::root(bits_of(-4.0)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.taken, c.taken) << c.what;
  const float_host::attempt third = float_host::quotient(one, bits_of(3.0));
  EXPECT_EQ(third.value, bits_of(1.0 / 3.0));
  EXPECT_EQ(third.exceptions, tetra(X_BIT));
  const float_host::attempt six = float_host::product(bits_of(2.0), bits_of(3.0));
  EXPECT_EQ(six.value, bits_of(6.0));
  EXPECT_EQ(six.exceptions, 0u);
}

}  // namespace
