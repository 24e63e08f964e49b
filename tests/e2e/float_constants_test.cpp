// A floating-point constant means the same octabyte wherever it is
// written: in an OCTA list of the assembler and after '=' in the debugger.
// Each constant is assembled at #2000000000000000 and typed into the
// octabyte after it; both are then shown in hexadecimal. The bits are
// worked out by hand from the double layout.
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "run.h"

namespace {

struct constant_case {
  const char* text;
  const char* bits;  // hexadecimal without leading zeros, as the debugger's # shows them
};

const constant_case constant_cases[] = {
    {"1.5", "3ff8000000000000"},        // 1.1b * 2^0
    {"-2.5e-3", "bf647ae147ae147b"},    // -1.01000111101011100001...b * 2^-9, rounded up
    {".1", "3fb999999999999a"},         // 1.1001100110011...b * 2^-4, rounded up
    {"1e3", "408f400000000000"},        // 1111101000b = 1.111101b * 2^9
    {"Inf", "7ff0000000000000"},
    {"-Inf", "fff0000000000000"},
    {"NaN", "7ff8000000000000"},
    {"NaN.25", "7ff4000000000000"},     // the fraction of 1.25
    {"5e-324", "1"},                    // the smallest subnormal, 2^-1074
    {"1e400", "7ff0000000000000"},      // beyond the largest float
};

TEST(float_constants, assembler_and_debugger_read_the_same_bits) {
  for (const constant_case& c : constant_cases) {
    SCOPED_TRACE(c.text);
    temp_dir dir;
    const std::string source = std::string("        LOC     Data_Segment\n        OCTA    ") + c.text +
                               ",0\n        LOC     #100\nMain    TRAP    0,Halt,0\n";
    const std::string object = assemble(dir, "constant", source);
    const std::string input = std::string("D\nM0#\nM8=") + c.text + "\nM8#\nq\n";
    run_result r = run_process({RARIZAV_PATH, "-i", object}, input, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bits = std::string("=#") + c.bits + "\n";
    EXPECT_NE(r.out.find("M8[#2000000000000000]" + bits), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("M8[#2000000000000008]" + bits), std::string::npos) << r.out;
  }
}

// Constants far longer than any float needs, with exponents of five
// digits and more that bring them back to 1.0 exactly (a 10,001-digit
// integer part, or 10,000 zeros after the point), assembled by qxoas and
// shown by the debugger.
TEST(float_constants, long_mantissas_with_long_exponents_assemble_exactly) {
  const std::string zeros(10000, '0');
  const std::string texts[] = {"1" + zeros + "e-10000", "0." + zeros + "1e10001", "1" + zeros + "e-00010000"};
  for (const std::string& text : texts) {
    temp_dir dir;
    const std::string source = "        LOC     Data_Segment\n        OCTA    " + text +
                               "\n        TETRA   " + text + "\n        LOC     #100\nMain    TRAP    0,Halt,0\n";
    const std::string object = assemble(dir, "long", source);
    run_result r = run_process({RARIZAV_PATH, "-i", object}, "M2000000000000000#\nM2000000000000008#\nq\n", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // 1.0 as a float, then as a short float in the high tetra.
    EXPECT_NE(r.out.find("M8[#2000000000000000]=#3ff0000000000000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("M8[#2000000000000008]=#3f80000000000000\n"), std::string::npos) << r.out;
  }
}

}  // namespace
