// The IEEE 754 conformance vectors kept in tests/data/testfloat (its
// README says where they come from), run through the machine's
// instructions and short-float conversions in all four rounding modes. Lines where the machine differs from IEEE 754 on purpose are
// checked against the machine's own rule instead (see float_oracle.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "arith/float.h"
#include "core/machine.h"
#include "core/cycle.h"
#include "core/semantics.h"
#include "core/simulator_core.h"
#include "float_oracle.h"

namespace {

struct vector_mode {
  const char* suffix;
  int mode;
};
constexpr vector_mode vector_modes[] = {
    {"rnear_even", round_near}, {"rminMag", round_off}, {"rmin", round_down}, {"rmax", round_up}};

// The vector's flags in the machine's layout.
tetra machine_flags(unsigned vector_flags) {
  // Each flag is moved on its own, so 0x05 gives O_BIT | X_BIT. Bits above 0x10 are ignored.
  tetra f = 0;
  if (vector_flags & 0x01) f |= X_BIT;
  if (vector_flags & 0x02) f |= U_BIT;
  if (vector_flags & 0x04) f |= O_BIT;
  if (vector_flags & 0x08) f |= Z_BIT;
  if (vector_flags & 0x10) f |= I_BIT;
  return f;
}

// Performs one floating instruction as the cycle would hand it over.
float_outcome perform(byte op, octabyte y, octabyte z, int yy, int mode) {
  simulator_core s;
  cycle_state& cycle = s.cycle;
  s.machine.rounding_mode = rounding(mode);
  cycle.op = op;
  cycle.yy = byte(yy);
  cycle.y = y;
  cycle.z = z;
  EXPECT_EQ(cycle_steps::perform_operation(s), performed) << "opcode " << int(op);
  return {cycle.x, cycle.instruction_exceptions};
}

// An instruction whose Y field is the rounding mode: the current mode is
// set to a different one, so only Y can give the expected rounding.
float_outcome perform_with_y(byte op, octabyte z, int mode) {
  // For modes 1 to 4 the last argument is the next mode, with 4 wrapping to 1, so it never equals
  // the one in Y.
  return perform(op, 0, z, mode, mode % 4 + 1);
}

// One parsed vector. The flags in ieee are already in the machine's layout, so the checks can
// compare them directly.
struct line {
  std::vector<octabyte> operands;
  float_outcome ieee;
};

// What the machine gives for one line, and what it must give.
struct verdict {
  float_outcome got, want;
};
using line_check = std::function<verdict(const line&, int mode)>;

// Y is passed as 0 here, so the rounding comes from the current mode. The vector's result is
// handed to machine_binary, which decides what the machine must give.
verdict binary(byte op, binary_op kind, const line& l, int mode) {
  octabyte y = l.operands[0], z = l.operands[1];
  return {perform(op, y, z, 0, mode), machine_binary(kind, y, z, mode, l.ieee)};
}

// The name is also the stem of the data files and the name of the test. The operand count fixes
// the words on a line: f64_add has 2 operands, so 4 words with the result and the flags.
struct function_case {
  const char* name;
  int operands;
  line_check check;
};

const function_case functions[] = {
    {"f64_add", 2, [](const line& l, int m) { return binary(0x04, binary_op::add, l, m); }},
    {"f64_sub", 2, [](const line& l, int m) { return binary(0x06, binary_op::sub, l, m); }},
    {"f64_mul", 2, [](const line& l, int m) { return binary(0x10, binary_op::mul, l, m); }},
    {"f64_div", 2, [](const line& l, int m) { return binary(0x14, binary_op::div, l, m); }},
    {"f64_rem", 2, [](const line& l, int m) { return binary(0x16, binary_op::rem, l, m); }},
    {"f64_sqrt", 1,
     [](const line& l, int m) {
       octabyte z = l.operands[0];
       return verdict{perform_with_y(0x15, z, m), machine_sqrt(z, l.ieee)};
     }},
    {"f64_roundToInt", 1,
     [](const line& l, int m) {
       octabyte z = l.operands[0];
       float_outcome want{l.ieee.value, 0};  // no inexact
       if (is_nan_bits(z)) want = {z | float_quiet_bit, is_signalling_bits(z) ? tetra(I_BIT) : 0};
       return verdict{perform_with_y(0x17, z, m), want};
     }},
    {"f64_to_i64", 1,
     [](const line& l, int m) {
       octabyte z = l.operands[0];
       float_outcome want{l.ieee.value, 0};  // no inexact
       if (!is_finite_nonzero_bits(z) && !is_zero_bits(z)) {
         want = {z, I_BIT};  // an infinity or NaN comes back as it is
       } else if (magnitude_of(z) >= 0x43E0000000000000 && z != 0xC3E0000000000000) {
         want = {integer_modulo_2_64(z), W_BIT};  // out of range: modulo 2^64
       }
       return verdict{perform_with_y(0x05, z, m), want};
     }},
    {"i64_to_f64", 1,
     [](const line& l, int m) { return verdict{perform_with_y(0x08, l.operands[0], m), l.ieee}; }},
    {"ui64_to_f64", 1,
     [](const line& l, int m) { return verdict{perform_with_y(0x0A, l.operands[0], m), l.ieee}; }},
    {"f32_to_f64", 1,
     [](const line& l, int) {
       tetra t = tetra(l.operands[0]);
       float_outcome want = l.ieee;
       if ((t & 0x7FFFFFFF) > short_infinity) {  // a NaN keeps its kind, silently
         want = {(octabyte(t >> 31) << 63) | plus_infinity | (octabyte(t & 0x7FFFFF) << 29), 0};
       }
       octabyte x = load_short_float(t);
       return verdict{{x, 0}, want};
     }},
    {"f64_to_f32", 1,
     [](const line& l, int m) {
       octabyte x = l.operands[0];
       float_outcome want = machine_short_rules(l.ieee);
       if (is_nan_bits(x)) {
         octabyte q = x | float_quiet_bit;
         want = {tetra(x >> 63) << 31 | short_infinity | tetra((q >> 29) & 0x7FFFFF),
                 is_signalling_bits(x) ? tetra(I_BIT) : 0};
       }
       const short_float_result t = store_short_float(x, rounding(m));
       return verdict{{t.value, t.exceptions}, want};
     }},
};

// Found by gtest through argument-dependent lookup, so messages show the name instead of the raw
// bytes of the struct.
void PrintTo(const function_case& fn, std::ostream* os) { *os << fn.name; }

class conformance : public ::testing::TestWithParam<function_case> {};

TEST_P(conformance, every_vector_in_every_mode) {
  const function_case& fn = GetParam();
  for (const vector_mode& vm : vector_modes) {
    std::string path = std::string(TESTFLOAT_DIR) + "/" + fn.name + "." + vm.suffix + ".txt.gz";
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    ASSERT_NE(probe, nullptr) << "missing conformance vectors " << path;
    std::fclose(probe);
    std::string command = "gzip -dc '" + path + "'";
    std::FILE* in = popen(command.c_str(), "r");
    ASSERT_NE(in, nullptr) << command;
    char text[256];
    int lines = 0, failures = 0;
    while (std::fgets(text, sizeof text, in)) {
      std::istringstream fields(text);
      line l;
      std::string word;
      std::vector<std::string> words;
      while (fields >> word) words.push_back(word);
      if (words.empty()) continue;
      ASSERT_EQ(int(words.size()), fn.operands + 2) << path << ": " << text;
      for (int i = 0; i < fn.operands; i++) l.operands.push_back(std::stoull(words[i], nullptr, 16));
      l.ieee.value = std::stoull(words[fn.operands], nullptr, 16);
      l.ieee.flags = machine_flags(unsigned(std::stoul(words[fn.operands + 1], nullptr, 16)));
      lines++;
      verdict v = fn.check(l, vm.mode);
      if (v.got == v.want) continue;
      if (++failures <= 10) {
        ADD_FAILURE() << fn.name << "." << vm.suffix << " line " << lines << ": " << text
                      << "  got " << describe(v.got) << ", want " << describe(v.want);
      }
    }
    int status = pclose(in);
    EXPECT_EQ(status, 0) << command;
    EXPECT_GT(lines, 1000) << path;
    EXPECT_EQ(failures, 0) << fn.name << "." << vm.suffix << ": " << failures << " of " << lines;
  }
}

INSTANTIATE_TEST_SUITE_P(vectors, conformance, ::testing::ValuesIn(functions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
