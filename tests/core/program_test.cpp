// Whole programs: assembled by qxoas, loaded by the real start-up (which
// arranges the inserted UNSAVE), then performed by the cycle until they
// halt. The expected counts are worked out by hand from the programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble.h"
#include "core/cycle.h"
#include "core/machine.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "run.h"
#include "sim/options.h"
#include "sim/startup.h"
#include "fresh_simulator.h"
#include "startup_setup.h"

namespace {

class core_program : public ::testing::Test, public with_simulator {
 protected:
  temp_dir dir;
  std::vector<std::string> words;
  std::string output;

  // Assembles `source` and starts it with the option words.
  void start(const std::string& source, std::vector<std::string> option_words = {}) {
    std::string object = assemble(dir, "p", source);
    words = option_words;
    words.push_back(object);
    startup_setup::start_with(sim, words);
  }
  // Performs up to `limit` instructions, stopping after a halt; standard
  // output goes to `output`.
  void run(long limit = 10000000) {
    ::testing::internal::CaptureStdout();
    for (long i = 0; i < limit && !cycle.halted; i++) perform_instruction();
    output = ::testing::internal::GetCapturedStdout();
  }
  void perform(int n) {
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < n; i++) perform_instruction();
    output = ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(core_program, the_start_up_unsave_is_not_counted) {
  start(R"(
        LOC     #100
Main    ADD     $2,$0,$0
        TRAP    0,Halt,0
)", {"-s", "-t1"});
  perform(1);   // the inserted UNSAVE $255
  EXPECT_EQ(g[rU], 0u);
  EXPECT_EQ(g[rC], 0u);
  EXPECT_EQ(machine.L, 2);
  EXPECT_EQ(g[rL], 2u);
  EXPECT_EQ(register_value(0), 1u) << "argc";
  perform(1);   // the ADD, traced by -t1, statistics by -s
  EXPECT_NE(output.find("  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(machine.L, 3);
}

TEST_F(core_program, a_counting_loop) {
  // 3 set-up instructions, 10 passes of 3, a final not-taken PBP (bad
  // guess, +2 oops) and the Halt (5 oops).
  start(R"(
        LOC     #100
Main    SETL    $3,10
        SETL    $4,0
        SETL    $5,0
Loop    ADDU    $4,$4,$3        ; 10 + 9 + ... + 1
        SUBU    $3,$3,1
        PBP     $3,Loop
        TRAP    0,Halt,0
)");
  run();
  ASSERT_TRUE(cycle.halted);
  EXPECT_EQ(register_value(4), 55u);
  EXPECT_EQ(register_value(3), 0u);
  EXPECT_EQ(g[rU], 34u);
  EXPECT_EQ(g[rC], 34u + 2 + 4);
  EXPECT_EQ(cycle.good_guesses, 9u);
  EXPECT_EQ(cycle.bad_guesses, 1u);
  EXPECT_EQ(machine.L, 6);
}

TEST_F(core_program, deep_recursion_spills_and_fills_the_ring) {
  // Each level keeps three ring entries; a depth of 1000 needs far more
  // than the 256 entries of the ring.
  start(R"(
        LOC     #100
Main    SETL    $7,1000
        PUSHJ   $6,Sum
        TRAP    0,Halt,0

Sum     BZ      $0,Base
        GET     $1,rJ
        SUBU    $3,$0,1
        PUSHJ   $2,Sum
        PUT     rJ,$1
        ADDU    $0,$0,$2
        POP     1,0
Base    POP     1,0
)");
  run();
  ASSERT_TRUE(cycle.halted);
  EXPECT_EQ(register_value(6), 500500u);
  EXPECT_EQ(register_value(0), 1u) << "argc survived below the hole";
  EXPECT_EQ(machine.L, 7);
  // 2 + 1000 levels of 7 + the base's 2 + the Halt.
  EXPECT_EQ(g[rU], 2u + 7000 + 2 + 1);
  EXPECT_EQ(g[rO], g[rS]) << "every spilled entry came back";
}

TEST_F(core_program, writing_a_marginal_register_in_a_program) {
  start(R"(
        LOC     #100
Main    SETL    $10,5
        TRAP    0,Halt,0
)");
  run();
  EXPECT_EQ(machine.L, 11);
  EXPECT_EQ(g[rL], 11u);
  for (int k = 2; k < 10; k++) EXPECT_EQ(register_value(k), 0u) << k;
  EXPECT_EQ(register_value(10), 5u);
}

TEST_F(core_program, a_jump_into_the_data_segment_halts_as_privileged) {
  start(R"(
        LOC     #100
Main    SETH    $3,#2000
        GO      $4,$3,0
)", {"-s"});
  run();
  EXPECT_TRUE(cycle.halted);
  EXPECT_STREQ(compose_lhs_text(), "!privileged");
  EXPECT_EQ(cycle.instruction_address, 0x2000000000000000u);
  // SETH 1 oop, GO 3, and the refused tetra there, zero, is a TRAP: 5.
  ::testing::internal::CaptureStdout();
  print_statistics(true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "  3 instructions, 0 mems, 9 oops; 0 good guesses, 0 bad\n"
            "  (halted at location #2000000000000000)\n");
}

TEST_F(core_program, memory_traffic_and_cswap) {
  start(R"(
        LOC     #100
Main    SETH    $3,#2000        ; Data_Segment
        SETL    $4,#1234
        STO     $4,$3,8
        LDT     $5,$3,12
        PUT     rP,$4
        SETL    $6,77
        CSWAP   $6,$3,8         ; memory holds rP: swap
        LDO     $7,$3,8
        TRAP    0,Halt,0
)");
  run();
  ASSERT_TRUE(cycle.halted);
  EXPECT_EQ(register_value(5), 0x1234u);
  EXPECT_EQ(register_value(6), 1u);
  EXPECT_EQ(register_value(7), 77u);
  // STO, LDT, LDO one mem each, CSWAP two.
  EXPECT_EQ(hi_tetra(g[rC]), 5u);
}

}  // namespace
