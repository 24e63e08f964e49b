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

}  // namespace
