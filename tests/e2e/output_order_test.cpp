// Standard output is buffered and standard error is not: when both go into
// one pipe, trace lines that wait in the buffer still come before whatever
// the program (or a trip warning) writes on StdErr after them.
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "run.h"

namespace {

// Runs `rarizav options object` with standard error sent into the pipe of
// standard output.
std::string merged_output(const temp_dir& dir, const std::string& options, const std::string& object) {
  run_result r = run_process({"/bin/sh", "-c", "exec \"$0\" " + options + " \"$1\" 2>&1", RARIZAV_PATH, object},
                             "", dir.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.out;
}

TEST(output_order, trace_lines_come_before_the_programs_standard_error) {
  temp_dir dir;
  std::string object = assemble(dir, "err", R"(
        LOC     #100
Main    GETA    $255,text
        TRAP    0,Fputs,StdErr
        TRAP    0,Halt,0
text    BYTE    "err",10,0
)");
  // GETA reaches #10C, 3 tetras on; the Fputs writes 4 bytes; the Halt
  // stops the run, so its line is followed by the statistics (1 + 5 + 5
  // oops) with the location.
  EXPECT_EQ(merged_output(dir, "-t1", object),
            "         1. 0000000000000100: f4ff0003 (GETA) $255=g[255] = #10c\n"
            "err\n"
            "         1. 0000000000000104: 00000702 (TRAP) $255 = Fputs(StdErr,#10c) = 4\n"
            "         1. 0000000000000108: 00000000 (TRAP) Halt(0)\n"
            "  3 instructions, 0 mems, 11 oops; 0 good guesses, 0 bad\n"
            "  (halted at location #0000000000000108)\n");
}

TEST(output_order, the_trip_warning_comes_after_the_trace_lines_before_it) {
  temp_dir dir;
  // Division by zero with the divide-check trip enabled goes to #10, where
  // the handler's TRAP 0,Halt,1 warns about the DIVI at #10C.
  std::string object = assemble(dir, "warn", R"(
        LOC     #10
        TRAP    0,Halt,1
        GET     $255,rB
        RESUME  0
        LOC     #100
Main    SETL    $1,#8000
        PUT     rA,$1
        SETL    $2,7
        DIV     $3,$2,0
        TRAP    0,Halt,0
)");
  std::string out = merged_output(dir, "-t1", object);
  std::string::size_type divide = out.find("(DIVI)");
  std::string::size_type warning = out.find("Warning: integer divide check at location 000000000000010c\n");
  ASSERT_NE(divide, std::string::npos) << out;
  ASSERT_NE(warning, std::string::npos) << out;
  EXPECT_LT(divide, warning) << out;
}

}  // namespace
