// The debugger's history below the debugger: a tetra that a step back
// puts back is a change of code that the untraced engine's blocks see,
// and the counts of a step back (what it took back, what reached the host).
#include <gtest/gtest.h>

#include "core/fast_path.h"
#include "core/history.h"
#include "core_fixture.h"

namespace {

constexpr int ADDUI = 0x23, STTI = 0xAB, TRAP = 0x00;

class history_test : public core_cycle {};

TEST_F(history_test, a_block_made_from_code_that_a_step_back_restores_is_made_again) {
  // #100 adds 1 to $1; the TRAP ends the untraced run. #200 stores $2 at
  // $3 + 0, that is over #100.
  load({instr(ADDUI, 1, 1, 1), instr(TRAP, 0, 0, 0)});
  place(0x200, {instr(STTI, 2, 3, 0)});
  frame({0, 0, instr(ADDUI, 1, 1, 5), 0x100});
  g[rI] = 1000;   // far from zero, which the untraced engine leaves to the full cycle
  tetra_record(memory, 0x100);   // the records that the full cycle's fetch would make
  run_untraced();
  ASSERT_EQ(local(1), 1u);

  // The store, recorded.
  start_history(sim);
  cycle.next_address = 0x200;
  perform_recorded_instruction(sim);
  ASSERT_EQ(memory_value(0x100), instr(ADDUI, 1, 1, 5));

  // The untraced engine makes a block of the stored code and runs it
  // (outside the history, which it never runs under otherwise).
  sim.machine.history = nullptr;
  local(1) = 0;
  cycle.next_address = 0x100;
  run_untraced();
  ASSERT_EQ(local(1), 5u);

  // Back over the store: the code is as it was, and the block made from
  // the stored code is not run again.
  sim.machine.history = &sim.history;
  const step_back_result r = step_back(sim, 1);
  EXPECT_EQ(r.stepped, 1u);
  EXPECT_EQ(memory_value(0x100), instr(ADDUI, 1, 1, 1));
  sim.machine.history = nullptr;
  local(1) = 0;
  cycle.next_address = 0x100;
  run_untraced();
  EXPECT_EQ(local(1), 1u);
}

TEST_F(history_test, a_step_back_takes_back_the_count_of_the_tetra_fetched) {
  load({instr(ADDUI, 1, 1, 1), instr(ADDUI, 1, 1, 1)});
  frame({0, 0});
  start_history(sim);
  ::testing::internal::CaptureStdout();
  perform_recorded_instruction(sim);
  perform_recorded_instruction(sim);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(tetra_record(memory, 0x100)->count, 1u);
  ASSERT_EQ(tetra_record(memory, 0x104)->count, 1u);
  const step_back_result r = step_back(sim, 5);
  EXPECT_EQ(r.asked, 5u);
  EXPECT_EQ(r.stepped, 2u);
  EXPECT_EQ(r.host_traps, 0u);
  EXPECT_FALSE(r.lost_older);
  EXPECT_EQ(tetra_record(memory, 0x100)->count, 0u);
  EXPECT_EQ(tetra_record(memory, 0x104)->count, 0u);
  EXPECT_EQ(local(1), 0u);
  EXPECT_EQ(g[rU], 0u);
  EXPECT_EQ(cycle.next_address, 0x100u);
}

TEST_F(history_test, forgetting_leaves_nothing_to_step_back_over_and_recording_goes_on) {
  load({instr(ADDUI, 1, 1, 1), instr(ADDUI, 1, 1, 1)});
  frame({0, 0});
  start_history(sim);
  ::testing::internal::CaptureStdout();
  perform_recorded_instruction(sim);
  forget_history(sim);
  EXPECT_EQ(step_back(sim, 1).stepped, 0u);
  perform_recorded_instruction(sim);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(step_back(sim, 3).stepped, 1u);
  EXPECT_EQ(local(1), 1u);
}

}  // namespace
