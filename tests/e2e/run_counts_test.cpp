// Execution counts that must stay exact however fast the untraced part of
// a run goes: -t2 on a loop, where the third pass is untraced except for
// an instruction it reaches for the first time, and the profile after a
// long untraced run. Expected lines are worked out by hand from the trace
// and profile formats.
#include "trace_run.h"

namespace {

// Four passes; the SETL at #110 is skipped except in the third ($6 = 1).
//   #100 SETL $6,4    #104 SUBU $6,$6,1    #108 CMPU $7,$6,1
//   #10c PBNZ $7,skip #110 SETL $8,9       #114 skip PBNZ $6,#104
//   #118 TRAP 0,Halt,0
// 19 instructions: 1 + 4 + 4 + 5 + 4 + 1. Oops: 18 + 5 for the TRAP + 2
// for each bad guess (PBNZ $7 falling through in pass 3, PBNZ $6 in pass
// 4) = 27; 6 good guesses.
TEST(run_counts, t2_traces_two_passes_and_what_the_third_runs_for_the_first_time) {
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $6,4
loop    SUBU    $6,$6,1
        CMPU    $7,$6,1
        PBNZ    $7,skip
        SETL    $8,9
skip    PBNZ    $6,loop
        TRAP    0,Halt,0
)",
                             {"-t2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({
      "         1. 0000000000000100: e3060004 (SETL) rL=7, $6=l[6] = #4",
      "         1. 0000000000000104: 27060601 (SUBUI) $6=l[6] = #4 - 1 = #3",
      "         1. 0000000000000108: 33070601 (CMPUI) rL=8, $7=l[7] = #3 cmp 1 = 1",
      "         1. 000000000000010c: 5a070002 (PBNZ) 1!=0?  Yes, -> #114",
      "         1. 0000000000000114: 5b06fffc (PBNZB) 3!=0?  Yes, -> #104",
      "         2. 0000000000000104: 27060601 (SUBUI) $6=l[6] = #3 - 1 = #2",
      "         2. 0000000000000108: 33070601 (CMPUI) $7=l[7] = #2 cmp 1 = 1",
      "         2. 000000000000010c: 5a070002 (PBNZ) 1!=0?  Yes, -> #114",
      "         2. 0000000000000114: 5b06fffc (PBNZB) 2!=0?  Yes, -> #104",
      " ...............................................",
      "         1. 0000000000000110: e3080009 (SETL) rL=9, $8=l[8] = #9",
      " ...............................................",
      "         1. 0000000000000118: 00000000 (TRAP) Halt(0)",
      "  19 instructions, 0 mems, 27 oops; 6 good guesses, 2 bad",
      "  (halted at location #0000000000000118)",
  }));
}

// 60000 passes of SUBU and PBNZ, untraced: 120002 instructions, 120001
// oops + 5 for the TRAP + 2 for the last PBNZ's bad guess.
TEST(run_counts, the_profile_after_a_long_untraced_run_has_the_exact_counts) {
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $6,60000
loop    SUBU    $6,$6,1
        PBNZ    $6,loop
        TRAP    0,Halt,0
)",
                             {"-P"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({
      "",
      "Program profile:",
      "         1. 0000000000000100: e306ea60 (SETL)",
      "     60000. 0000000000000104: 27060601 (SUBUI)",
      "     60000. 0000000000000108: 5b06ffff (PBNZB)",
      "         1. 000000000000010c: 00000000 (TRAP)",
      "  120002 instructions, 0 mems, 120008 oops; 59999 good guesses, 1 bad",
      "  (halted at location #000000000000010c)",
  }));
}

// rU, rC and rI read by GET before and after 60000 untraced passes of
// SUBU and PBNZ; the program writes the three differences to StdOut as
// big-endian octabytes. GET reads a counter before its own instruction is
// counted. From the GET of rU to the second one: the three GETs and
// 120000 instructions, 120003. From the GET of rC to the second one: the
// two GETs after it, the loop's 120000 oops and 2 more for its last
// branch, and the GET of rU: 120005 oops, no mems. rI counts down by as
// many instructions as rU counts up.
TEST(run_counts, counters_read_during_a_long_untraced_run_are_exact) {
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $7,60000
        GET     $1,rU
        GET     $2,rC
        GET     $3,rI
loop    SUBU    $7,$7,1
        PBNZ    $7,loop
        GET     $4,rU
        GET     $5,rC
        GET     $6,rI
        GETA    $8,buffer
        SUBU    $4,$4,$1
        STO     $4,$8,0
        SUBU    $5,$5,$2
        STO     $5,$8,8
        SUBU    $6,$3,$6
        STO     $6,$8,16
        GETA    $255,block
        TRAP    0,Fwrite,StdOut
        TRAP    0,Halt,0
        LOC     #200
buffer  OCTA    0,0,0
block   OCTA    buffer,24
)");
  EXPECT_EQ(r.status, 0);
  const unsigned char expected[24] = {
      0, 0, 0, 0, 0, 0x01, 0xd4, 0xc3,  // 120003
      0, 0, 0, 0, 0, 0x01, 0xd4, 0xc5,  // 120005
      0, 0, 0, 0, 0, 0x01, 0xd4, 0xc3,  // 120003
  };
  EXPECT_EQ(r.out, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

}  // namespace
