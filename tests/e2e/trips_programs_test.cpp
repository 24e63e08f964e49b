// Trips and their handlers in whole programs: TRIP, a divide check caught
// by a handler that prints the trip warning, and the higher of two enabled
// trips winning.
#include <gtest/gtest.h>

#include <string>

#include "self_check.h"
#include "trace_run.h"

namespace {

// The handler prints, restores $255 from rB and resumes at rW; main
// checks that $255 came back and that rW, rX and rY were set.
const std::string trip_source = R"(
        LOC     0
        GETA    $255,Tripped
        TRAP    0,Fputs,StdOut
        GET     $255,rB
        RESUME  0
        LOC     #100
Main    SETL    $255,#77
        SETL    $2,#4444
        TRIP    0,$2,0
After   SETL    $1,#77
        CMPU    $1,$1,$255
        BNZ     $1,Bad
        GET     $1,rW
        GETA    $3,After
        CMPU    $1,$1,$3
        BNZ     $1,Bad
        GET     $1,rX
        SETH    $3,#8000
        ORML    $3,#FF00
        ORL     $3,#0200
        CMPU    $1,$1,$3
        BNZ     $1,Bad
        GET     $1,rY
        CMPU    $1,$1,$2
        BNZ     $1,Bad
)" + report_and_halt("Back") + failed_check + R"(Tripped BYTE    "tripped",10,0,0,0,0
Back    BYTE    "back",10,0,0,0
)" + wrong_text;

TEST(trips_programs, trip_goes_to_zero_and_resumes_after_it) {
  run_result r = run_program(trip_source);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "tripped\nback\n");
}

TEST(trips_programs, trip_and_resume_trace_lines) {
  // TRIP at #108 with $2 = #4444 and $0 = argc = 1; RESUME goes back to #10C.
  run_result r = run_program(trip_source, {"-t1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(TRIP) rY=#4444, rZ=#1, rB=#77, g[255]=0, -> #00\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("(RESUME) {#80000000ff000200} -> #10c\n"), std::string::npos) << r.out;
}

// A divide check with its trip enabled goes to #10, where the handler
// prints the trip warning on handle 2 and resumes after the DIV at #110.
const std::string divide_check_source = R"(
        LOC     #10
        TRAP    0,Halt,1
        GET     $255,rB
        RESUME  0
        LOC     #100
Main    SETL    $1,#8000
        PUT     rA,$1
        SETL    $2,7
        SETL    $4,0
        DIV     $3,$2,$4
        GET     $5,rA
        CMPU    $5,$5,$1
        BNZ     $5,Bad
)" + report_and_halt("Back") + failed_check + R"(Back    BYTE    "back",10,0,0,0
)" + wrong_text;

TEST(trips_programs, divide_check_handler_prints_the_trip_warning) {
  run_result r = run_program(divide_check_source);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "back\n") << "no event bit: the trip took the exception";
  EXPECT_EQ(r.err, "Warning: integer divide check at location 0000000000000110\n");
}

TEST(trips_programs, trip_warning_is_silent_when_handle_2_is_closed) {
  std::string source = divide_check_source;
  source.replace(source.find("Main    SETL    $1,#8000"), 24,
                 "Main    TRAP    0,Fclose,StdErr\n        SETL    $1,#8000");
  run_result r = run_program(source);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "back\n");
  EXPECT_EQ(r.err, "");
}

TEST(trips_programs, divide_check_without_the_trip_records_an_event) {
  std::string source = divide_check_source;
  // rA = 0: no trip; afterwards rA holds the divide-check event #80.
  source.replace(source.find("SETL    $1,#8000"), 16, "SETL    $1,#0080");
  source.replace(source.find("PUT     rA,$1"), 13, "PUTI    rA,0 ");
  run_result r = run_program(source);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "back\n");
  EXPECT_EQ(r.err, "");
}

TEST(trips_programs, overflow_wins_over_inexact_which_becomes_an_event) {
  // With both enabled, the overflowing FADD goes to #50 only; rA then has
  // the inexact event #01 and no overflow event.
  run_result r = run_program(R"(
        LOC     #50
        GETA    $255,Over
        TRAP    0,Fputs,StdOut
        GET     $255,rB
        RESUME  0
        LOC     #80
        GETA    $255,Inexact
        TRAP    0,Fputs,StdOut
        GET     $255,rB
        RESUME  0
        LOC     #100
Main    SETL    $1,#0900
        PUT     rA,$1
        GETA    $2,Max
        LDO     $2,$2,0
        FADD    $3,$2,$2
        GET     $4,rA
        SETL    $5,#0901
        CMPU    $4,$4,$5
        BNZ     $4,Bad
)" + report_and_halt("Back") + failed_check + R"(Max     OCTA    #7FEFFFFFFFFFFFFF
Over    BYTE    "overflow",10,0,0,0
Inexact BYTE    "inexact",10,0,0,0,0
Back    BYTE    "back",10,0,0,0
)" + wrong_text);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "overflow\nback\n");
}

TEST(trips_programs, halt_stops_at_the_traps_address) {
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $1,1
        TRAP    0,Halt,0
        SETL    $1,2
)",
                             {"-s"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string location = "  (halted at location #0000000000000104)\n";
  ASSERT_GE(r.out.size(), location.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - location.size()), location) << r.out;
}

}  // namespace
