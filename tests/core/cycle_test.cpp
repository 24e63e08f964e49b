// The instruction cycle: fetch, counts, tracing decisions, the register
// rule, destination binding, refusals, the exception step, counters and
// the statistics line.
#include <ostream>
#include <string>

#include "core_fixture.h"
#include "core/opcodes.h"

namespace {

// Since $202 is global (rG is 32 on the fresh machine) and starts at zero, it counts how many
// times this tetra has been performed.
constexpr tetra ADDI_202 = instr(0x21, 202, 202, 1);   // ADDI $202,$202,1
// A zero offset makes the jump its own target, so repeated steps fetch the same tetra and drive up
// its execution count.
constexpr tetra JMP_SELF = 0xF0000000;                  // JMP to itself

bool ends_with(const std::string& s, const std::string& tail) {
  // The length test must come first: with a shorter s the subtraction would wrap around to a huge
  // position and compare would throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// With rG = 200 and rL = 3, $2 is local and read from the ring, $200 is global and read from g,
// and $5 lies between them and reads as zero even though g[5] holds 0x55.
TEST_F(core_cycle, register_rule) {
  set_rG(200);
  locals(3);
  local(2) = 0x22;
  g[5] = 0x55;        // beneath rG but not local: marginal
  g[200] = 0x200;
  EXPECT_EQ(register_value(2), 0x22u);
  EXPECT_EQ(register_value(5), 0u);
  EXPECT_EQ(register_value(200), 0x200u);
}

// Ring positions are taken modulo 256: with the origin at 254, $3 lies at 254 + 3 = 257, which is
// entry 1.
TEST_F(core_cycle, ring_indices_wrap) {
  machine.ring_origin = machine.ring_base = 254;
  locals(4);
  ring[1] = 0x31;
  EXPECT_EQ(ring_index(3), 1u);
  EXPECT_EQ(register_value(3), 0x31u);
}

// With the origin at 250, $9 lies at 259 modulo 256 = 3, so one operand is read from beyond the
// ring's end. The sum 40 + 2 goes to $0 at entry 250, and the operand's entry must keep its value.
TEST_F(core_cycle, operands_read_locals_through_the_ring) {
  machine.ring_origin = machine.ring_base = 250;
  locals(10);
  local(1) = 40;
  local(9) = 2;       // lives in l[3]
  load({instr(0x20, 0, 1, 9)});   // ADD $0,$1,$9
  step();
  EXPECT_EQ(ring[250], 42u);
  EXPECT_EQ(ring[3], 2u);
  cycle.tracing = true;
  EXPECT_STREQ(compose_lhs_text(), "$0=l[250]");
}

// Naming $10 as the destination makes every register up to it local, so rL goes from 8 to 11. The
// skipped $8 and $9 must become zero, or the program would see the stale 0xDEAD. rL is held both
// in machine.L and in g[rL], and the two must agree; old_rL keeps the value from before the
// binding.
TEST_F(core_cycle, writing_a_marginal_register_raises_rl) {
  locals(8);
  ring[8] = ring[9] = 0xDEAD;   // stale entries above rL
  g[200] = 41;
  load({instr(0x21, 10, 200, 1)});   // ADDI $10,$200,1
  step();
  EXPECT_EQ(ring[8], 0u);
  EXPECT_EQ(ring[9], 0u);
  EXPECT_EQ(ring[10], 42u);
  EXPECT_EQ(machine.L, 11);
  EXPECT_EQ(g[rL], 11u);
  EXPECT_EQ(cycle.old_rL, 8);
  EXPECT_STREQ(compose_lhs_text(), "$10=l[10]");
}

TEST_F(core_cycle, global_destination_text) {
  load({instr(0x21, 202, 200, 1)});
  step();
  EXPECT_STREQ(compose_lhs_text(), "$202=g[202]");
  EXPECT_EQ(cycle.lhs_kind, lhs_global);
}

TEST_F(core_cycle, untraced_instructions_leave_lhs_text_uncomposed) {
  load({instr(0x21, 202, 200, 1)});
  step();
  // The field is read directly here, not through compose_lhs_text, so that the check sees what the
  // step itself left behind.
  EXPECT_STREQ(cycle.lhs_text, "");
}

TEST_F(core_cycle, a_full_ring_spills_before_a_new_local) {
  // 250 hidden entries and 6 locals fill the 256-entry ring.
  machine.ring_base = 0;
  machine.ring_origin = 250;
  locals(6);
  g[rS] = 0x6000000000000000;
  // rO and rS must lie as far apart as the ring pointers: 250 hidden entries are 250 octabytes,
  // hence 8 * 250 bytes. The new $6 falls at 250 + 6 = 256, that is entry 0, which still holds the
  // oldest hidden value. That value has to be stored at rS first, which moves rS up by 8 and
  // ring_base up by 1.
  g[rO] = g[rS] + 8 * 250;
  ring[0] = 0x0123456789ABCDEF;   // the oldest hidden entry
  load({instr(0x21, 6, 200, 7)});   // ADDI $6,$200,7: needs a 257th entry
  step();
  EXPECT_EQ(octa_at(0x6000000000000000), 0x0123456789ABCDEFu);
  EXPECT_EQ(g[rS], 0x6000000000000008u);
  EXPECT_EQ(machine.ring_base, 1u);
  EXPECT_EQ(machine.L, 7);
  EXPECT_EQ(ring[0], 7u) << "$6 now lives where the spilled entry was";
}

TEST_F(core_cycle, counters_follow_the_row) {
  g[200] = 6;
  g[201] = 7;
  set_octa(0x1000, 0);
  g[203] = 0x1000;
  load({instr(0x18, 202, 200, 201),    // MUL: 10 oops
        instr(0x8D, 202, 203, 0),      // LDOI: 1 mem, 1 oop
        instr(0x1D, 202, 200, 2)});    // DIVI: 60 oops
  step(3);
  // rC holds mems in its high tetra and oops in its low one: 1 mem, and 10 + 1 + 60 = 71 oops. rI
  // goes down by one for each instruction, from zero to -3 modulo 2^64.
  EXPECT_EQ(hi_tetra(g[rC]), 1u);
  EXPECT_EQ(lo_tetra(g[rC]), 71u);
  EXPECT_EQ(g[rU], 3u);
  EXPECT_EQ(g[rI], octabyte(-3));
}

// rC is added to as one 64-bit number, so an oop on top of a full low tetra clears it and raises
// the mems from 5 to 6.
TEST_F(core_cycle, oops_carry_into_the_mems) {
  g[rC] = 0x00000005FFFFFFFF;
  load({ADDI_202});
  step();
  EXPECT_EQ(g[rC], 0x0000000600000000u);
}

TEST_F(core_cycle, inserted_instruction_before_the_first_counted_one_is_free) {
  // As at start-up: rU is zero and an instruction comes from rX.
  cycle.resuming = true;
  cycle.resume_kind = 0;
  g[rX] = instr(0x21, 202, 202, 5);   // ADDI $202,$202,5
  cycle.next_address = 0x100;
  place(0x100, {ADDI_202});
  // The limit makes the second step traced, and so makes it print the statistics. Their single
  // instruction and single oop show that the inserted one was charged nothing.
  options.trace_count_limit = 1;
  options.stats_after_trace = true;
  step();
  EXPECT_EQ(g[202], 5u);
  EXPECT_EQ(cycle.instruction_address, 0xFCu);
  EXPECT_EQ(cycle.next_address, 0x100u) << "an inserted instruction does not advance";
  EXPECT_EQ(g[rU], 0u);
  EXPECT_EQ(g[rC], 0u);
  EXPECT_FALSE(cycle.resuming);
  EXPECT_EQ(find_tetra(0x100)->count, 0u);
  std::string out = step();
  EXPECT_EQ(g[202], 6u);
  EXPECT_TRUE(ends_with(out, "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad\n")) << out;
}

// The counterpart of the test above: with rU already nonzero, an inserted instruction counts like
// any other.
TEST_F(core_cycle, inserted_instructions_are_counted_once_running) {
  g[rU] = 10;
  cycle.resuming = true;
  g[rX] = ADDI_202;
  cycle.next_address = 0x104;
  step();
  EXPECT_EQ(g[rU], 11u);
}

// $1 and $2 are marginal here and would read as zero, so 42 can only be 30 + 12 from rY and rZ.
// The instruction's address is taken as next_address - 4, as for kind 0.
TEST_F(core_cycle, resume_kind_one_takes_operands_from_ry_and_rz) {
  g[rU] = 1;
  cycle.resuming = true;
  cycle.resume_kind = 1;
  g[rX] = make_octa(0x01000000, instr(0x20, 202, 1, 2));   // ADD $202,$1,$2
  g[rY] = 30;
  g[rZ] = 12;
  cycle.next_address = 0x204;
  step();
  EXPECT_EQ(g[202], 42u);
  EXPECT_EQ(cycle.b, 0u);
  EXPECT_EQ(cycle.instruction_address, 0x200u);
}

// The execution count includes the current performance when it is compared with the limit: counts
// 1 and 2 are traced under a limit of 2, and count 3 is not.
TEST_F(core_cycle, trace_count_limit) {
  options.trace_count_limit = 2;
  load({JMP_SELF});
  bool traced[3];
  for (bool& t : traced) {
    step();
    t = cycle.tracing;
  }
  EXPECT_TRUE(traced[0]);
  EXPECT_TRUE(traced[1]);
  EXPECT_FALSE(traced[2]);
  EXPECT_EQ(find_tetra(0x100)->count, 3u);
}

TEST_F(core_cycle, exec_breakpoint_stops_after_the_instruction) {
  load({ADDI_202, ADDI_202, ADDI_202});
  find_tetra(0x104)->flags = exec_break;
  step();
  EXPECT_FALSE(cycle.break_requested);
  EXPECT_FALSE(cycle.tracing);
  step();
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_TRUE(cycle.tracing);
  EXPECT_EQ(g[202], 2u) << "the instruction on the breakpoint was performed";
  EXPECT_FALSE(cycle.halted);
}

TEST_F(core_cycle, trace_point_traces_every_time_without_stopping) {
  load({JMP_SELF});
  find_tetra(0x100)->flags = trace_point;
  for (int i = 0; i < 3; i++) {
    step();
    EXPECT_TRUE(cycle.tracing);
    EXPECT_FALSE(cycle.break_requested);
  }
}

TEST_F(core_cycle, pending_break_request_traces_the_next_instruction) {
  load({ADDI_202});
  cycle.break_requested = true;   // as the debugger's single step sets it
  step();
  EXPECT_TRUE(cycle.tracing);
}

// The program has a fourth instruction, so the stop after the third comes from rI and not from
// running out of code. The run is only interrupted: halted stays false.
TEST_F(core_cycle, interval_counter_reaching_zero_stops_the_run) {
  g[rI] = 3;
  load({ADDI_202, ADDI_202, ADDI_202, ADDI_202});
  step(2);
  EXPECT_FALSE(cycle.break_requested);
  EXPECT_EQ(g[rI], 1u);
  step();
  EXPECT_EQ(g[rI], 0u);
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_TRUE(cycle.tracing);
  EXPECT_FALSE(cycle.halted);
}

TEST_F(core_cycle, instructions_in_the_data_segment_are_privileged) {
  locals(8);
  g[200] = 0x2000000000000000;
  load({instr(0x9F, 201, 200, 0)});   // GOI $201,$200,0
  place(0x2000000000000000, {instr(0x21, 10, 10, 1)});   // ADDI $10,$10,1
  options.stats_after_trace = true;
  step();
  EXPECT_FALSE(cycle.halted);
  std::string out = step();
  EXPECT_STREQ(compose_lhs_text(), "!privileged");
  EXPECT_TRUE(cycle.halted);
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_TRUE(cycle.tracing);
  // Binding the destination already happened; the result was not written.
  EXPECT_EQ(machine.L, 11);
  EXPECT_EQ(ring[10], 0u);
  EXPECT_EQ(g[rU], 2u) << "a refused instruction is still counted";
  EXPECT_TRUE(ends_with(out, "  2 instructions, 0 mems, 4 oops; 0 good guesses, 0 bad\n"
                             "  (halted at location #2000000000000000)\n")) << out;
}

TEST_F(core_cycle, refusal_in_interaction_does_not_halt) {
  debugger.interactive_mode = true;
  load({instr(0x98, 0, 0, 0)});   // LDVTS
  step();
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_FALSE(cycle.halted);
  // The second setting needs a fresh machine, so that it is shown to prevent the halt by itself.
  SetUp();
  debugger.interact_after_halt = true;
  load({instr(0x98, 0, 0, 0)});
  step();
  EXPECT_FALSE(cycle.halted);
}

TEST_F(core_cycle, exceptions_become_event_bits_when_not_enabled) {
  g[200] = 0x7FFFFFFFFFFFFFFF;
  g[rA] = 0x00010000;   // round-off mode, nothing enabled
  load({instr(0x21, 202, 200, 1)});   // ADDI overflows
  step();
  // The event bits are the low byte of rA, and the enable bits lie eight places higher. The names
  // such as V_BIT stand for the higher position, so a V_BIT exception leaves 0x40 as its event,
  // added to the bits already there.
  EXPECT_EQ(g[rA], 0x00010040u);
  EXPECT_FALSE(cycle.tracing);
  EXPECT_EQ(cycle.instruction_exceptions, unsigned(V_BIT));
}

TEST_F(core_cycle, exception_mask_traces_selected_kinds) {
  struct {
    tetra mask;
    // The mask is written in event positions, where integer overflow is 0x40. 0x80 selects divide
    // check, and 0x100 lies outside the event byte, so neither traces this ADDI.
    bool traced;
  } cases[] = {{0x40, true}, {0xFF, true}, {0x80, false}, {0x100, false}, {0, false}};
  for (const auto& k : cases) {
    SetUp();
    options.trace_exception_mask = k.mask;
    g[200] = 0x7FFFFFFFFFFFFFFF;
    load({instr(0x21, 202, 200, 1)});
    step();
    EXPECT_EQ(cycle.tracing, k.traced) << k.mask;
  }
}

// Kind-2 insertions raise the exception bits held in rX, which makes the
// exception step testable without any floating-point operation.
class inserted_exceptions : public core_cycle {
 protected:
  // Performs one kind-2 insertion that sets $202 from rZ with the given exceptions raised;
  // `raised` uses the enable positions of rA. The step happens in here, so a test must set rA and
  // the options before calling. rU is nonzero so that the insertion is counted and charged.
  void insert(tetra raised) {
    g[rU] = 1;
    cycle.resuming = true;
    cycle.resume_kind = 2;
    g[rX] = make_octa(0x02000000 | raised, instr(0x21, 202, 0, 0));
    g[rZ] = 0x1234;
    cycle.next_address = 0x204;
    step();
  }
};

TEST_F(inserted_exceptions, set_x_to_rz_as_ori) {
  insert(0);
  EXPECT_EQ(g[202], 0x1234u);
  // rX carries the opcode of ADDI, but a kind-2 insertion is performed as ORI and takes that row's
  // cost; only the X field of the given instruction matters here.
  EXPECT_EQ(cycle.op, 0xC1);
  EXPECT_EQ(g[rC], 1u);   // ORI's row
  EXPECT_EQ(g[rA], 0u);
}

TEST_F(inserted_exceptions, underflow_without_inexact_is_dropped) {
  // This mask would trace any exception that survives, so the untraced result shows that the lone
  // underflow is removed before the tracing decision.
  options.trace_exception_mask = 0xFF;
  insert(U_BIT);
  EXPECT_EQ(g[rA], 0u);
  EXPECT_EQ(cycle.instruction_exceptions, 0u);
  EXPECT_FALSE(cycle.tracing);
  EXPECT_FALSE(cycle.trip_taken);
  EXPECT_EQ(cycle.next_address, 0x204u);
}

TEST_F(inserted_exceptions, underflow_with_inexact_is_kept) {
  insert(U_BIT | X_BIT);
  EXPECT_EQ(g[rA], 0x05u);
}

// Enabling underflow changes the rule of the two tests above: the bit is kept without inexact and
// leads to the handler at 0x60.
TEST_F(inserted_exceptions, enabled_underflow_trips_even_when_exact) {
  g[rA] = U_BIT;
  insert(U_BIT);
  EXPECT_EQ(cycle.next_address, 0x60u);
  EXPECT_EQ(g[rW], 0x204u);
  EXPECT_EQ(g[rA], octabyte(U_BIT)) << "the tripping bit is no event";
}

// Only one trip is taken even when several enabled bits are raised. Overflow outranks inexact and
// goes to 0x50; inexact, though enabled, is recorded with division by zero as 0x01 + 0x02 = 0x03.
TEST_F(inserted_exceptions, highest_enabled_bit_trips_the_rest_are_events) {
  g[rA] = O_BIT | X_BIT;   // overflow and inexact enabled
  insert(O_BIT | X_BIT | Z_BIT);
  EXPECT_EQ(cycle.next_address, 0x50u);
  EXPECT_EQ(g[rA] & 0xFF, 0x03u) << "inexact and division by zero become events";
}

TEST_F(core_cycle, enabled_integer_overflow_trips) {
  g[rA] = V_BIT;
  g[255] = 0x99;
  g[200] = 0x7FFFFFFFFFFFFFFF;
  tetra add = instr(0x21, 202, 200, 1);
  load({add});
  step();
  EXPECT_EQ(g[202], 0x8000000000000000u) << "the result is written before the trip";
  EXPECT_EQ(cycle.next_address, 0x20u);
  // The trip keeps what a handler needs: the address after the instruction in rW, the instruction
  // in the low tetra of rX, its operands in rY and rZ, and the old $255 in rB.
  EXPECT_EQ(g[rW], 0x104u);
  EXPECT_EQ(g[rX], make_octa(0x80000000, add));
  EXPECT_EQ(g[rY], 0x7FFFFFFFFFFFFFFFu);
  EXPECT_EQ(g[rZ], 1u);
  EXPECT_EQ(g[rB], 0x99u);
  EXPECT_EQ(g[255], 0u);
  EXPECT_EQ(g[rA], octabyte(V_BIT)) << "no event bit for the trip taken";
}

// Dividing by the immediate zero either goes to the handler at 0x10 and leaves no event bit, or,
// when not enabled, continues at 0x104 with 0x80 recorded in rA.
TEST_F(core_cycle, divide_check_with_and_without_its_trip) {
  g[200] = 5;
  load({instr(0x1D, 202, 200, 0)});
  g[rA] = D_BIT;
  step();
  EXPECT_EQ(cycle.next_address, 0x10u);
  EXPECT_EQ(g[rA], octabyte(D_BIT));
  SetUp();
  g[200] = 5;
  load({instr(0x1D, 202, 200, 0)});
  step();
  EXPECT_EQ(cycle.next_address, 0x104u);
  EXPECT_EQ(g[rA], 0x80u);
}

TEST_F(core_cycle, overflowing_store_trips_with_the_aligned_address) {
  g[rA] = V_BIT;
  g[200] = 0x1005;
  g[201] = 300;
  load({instr(0xA1, 201, 200, 0)});   // STBI 300 at #1005
  step();
  EXPECT_EQ(cycle.next_address, 0x20u);
  EXPECT_EQ(g[rY], 0x1000u);
  EXPECT_EQ(g[rZ], 300u);
  // 300 is 0x12C and does not fit a signed byte, so its low byte 0x2C is stored. Address 0x1005 is
  // byte 5 of the big-endian octabyte at 0x1000, hence two zero bytes after it. rZ still holds the
  // whole 300.
  EXPECT_EQ(octa_at(0x1000), 0x00000000002C0000u) << "the store happened";
}

// One state of the counters and the exact text expected for it. `location` is the argument of
// print_statistics, and `halted` chooses between the two location lines.
struct statistics_case {
  octabyte rU_value, rC_value;
  tetra good, bad;
  bool halted, location;
  octabyte next;
  const char* text;
};

// Named by the first line it expects, not as raw bytes.
void PrintTo(const statistics_case& c, std::ostream* os) {
  const std::string text = c.text;
  *os << text.substr(0, text.find('\n'));
}

// The rows cover singular and plural, and the use of the low tetra of rU alone, printed as signed:
// 0x100000005 gives 5 and 0xFFFFFFFF gives -1. A halted machine reports next_address - 4, the
// instruction that halted it, while a running one reports next_address itself.
const statistics_case statistics_cases[] = {
    {1, 1, 1, 1, false, false, 0, "  1 instruction, 0 mems, 1 oop; 1 good guess, 1 bad\n"},
    {0, 0, 0, 0, false, false, 0, "  0 instructions, 0 mems, 0 oops; 0 good guesses, 0 bad\n"},
    {2, 0x0000000100000003, 2, 0, false, false, 0,
     "  2 instructions, 1 mem, 3 oops; 2 good guesses, 0 bad\n"},
    {0x100000005, 0x0000001400000FFF, 7, 3, false, true, 0x123456789ABCDEF0,
     "  5 instructions, 20 mems, 4095 oops; 7 good guesses, 3 bad\n"
     "  (now at location #123456789abcdef0)\n"},
    {3, 3, 0, 0, true, true, 0x2000000000000004,
     "  3 instructions, 0 mems, 3 oops; 0 good guesses, 0 bad\n"
     "  (halted at location #2000000000000000)\n"},
    {0xFFFFFFFF, 0, 0, 0, false, false, 0,
     "  -1 instructions, 0 mems, 0 oops; 0 good guesses, 0 bad\n"},
};

class statistics_table : public core_cycle,
                         public ::testing::WithParamInterface<statistics_case> {};

TEST_P(statistics_table, text) {
  const statistics_case& c = GetParam();
  g[rU] = c.rU_value;
  g[rC] = c.rC_value;
  cycle.good_guesses = c.good;
  cycle.bad_guesses = c.bad;
  cycle.halted = c.halted;
  cycle.next_address = c.next;
  ::testing::internal::CaptureStdout();
  print_statistics(c.location);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
}

INSTANTIATE_TEST_SUITE_P(all, statistics_table, ::testing::ValuesIn(statistics_cases));

TEST_F(core_cycle, separator_once_after_a_traced_stretch) {
  load({ADDI_202, ADDI_202, ADDI_202, ADDI_202});
  find_tetra(0x100)->flags = trace_point;
  find_tetra(0x104)->flags = trace_point;
  std::string traced = step(2);
  std::string after = step(2);
  EXPECT_EQ(traced.find(" ....."), std::string::npos);
  // Two untraced steps follow the traced ones but only one separator appears, because the first of
  // them already clears last_traced.
  EXPECT_EQ(after, " ...............................................\n");
  EXPECT_FALSE(cycle.last_traced);
}

TEST_F(core_cycle, every_opcode_has_a_row_the_cycle_can_perform) {
  // Dispatch every opcode once from a clean machine; nothing may crash and
  // the cycle must always come back with its bookkeeping done.
  for (int op = 0; op < 256; op++) {
    SetUp();
    debugger.interactive_mode = true;   // refusals must not end anything here
    set_rG(200);
    g[rU] = 1;
    g[200] = 0x1000;
    // $200 is the Y operand and holds 0x1000, which gives the load and store opcodes an ordinary
    // address.
    load({instr(op, 0, 200, 0)});
    step();
    EXPECT_NE(opcode_table[op].name, nullptr) << op;
    EXPECT_EQ(g[rU], 2u) << op;
    EXPECT_EQ(cycle.op, op);
  }
}

}  // namespace

namespace {

int repaints = 0;
void count_repaint(memory_state&) { repaints++; }

TEST_F(core_cycle, fetches_from_the_frame_buffer_still_ask_for_repaints) {
  debugger.interactive_mode = true;
  memory.repaint_request = count_repaint;
  // The counter is global and outlives a test, so it must be cleared before counting.
  repaints = 0;
  cycle.next_address = 0x5000000000000000;
  step();
  int after_first = repaints;
  cycle.next_address = 0x5000000000000000;
  step();
  EXPECT_GE(after_first, 1);
  // How many requests one fetch makes is left open; the test demands at least one, and at least as
  // many again for the same tetra. A fetch path that remembers where it last read must not skip
  // them.
  EXPECT_GE(repaints, 2 * after_first) << "the second fetch asked again";
  EXPECT_EQ(find_tetra(0x5000000000000000)->count, 2u);
}

TEST_F(core_cycle, fetches_follow_the_program_between_chunks) {
  // Code in two chunks, data in a third: counts land on the right tetras.
  g[200] = 0x3000;
  set_octa(0x3000, 5);
  // The JMP is the second tetra, at 0x104, so its offset is (0x900 - 0x104) / 4 = 0x1FF tetras.
  load({instr(0x8D, 201, 200, 0), 0xF0000000 | (0x900 - 0x104) / 4});   // LDOI; JMP #900
  place(0x900, {instr(0x8D, 202, 200, 0), ADDI_202});
  step(4);
  EXPECT_EQ(g[201], 5u);
  EXPECT_EQ(g[202], 6u);
  EXPECT_EQ(find_tetra(0x100)->count, 1u);
  EXPECT_EQ(find_tetra(0x900)->count, 1u);
  EXPECT_EQ(find_tetra(0x904)->count, 1u);
  EXPECT_EQ(cycle.next_address, 0x908u);
}

}  // namespace

namespace {

TEST_F(core_cycle, resume_on_a_breakpoint_still_inserts_its_instruction) {
  g[rU] = 7;
  g[rW] = 0x200;
  g[rX] = instr(0x21, 202, 202, 40);   // kind 0: ADDI $202,$202,40
  g[202] = 2;
  load({instr(0xF9, 0, 0, 0)});        // RESUME
  find_tetra(0x100)->flags = exec_break;
  place(0x200, {ADDI_202});
  step();
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_TRUE(cycle.resuming) << "the run loop must go on for the insertion";
  EXPECT_EQ(cycle.next_address, 0x200u);
  step();
  // 2 + 40 = 42 comes from the instruction in rX alone; the ADDI at 0x200 has not run yet, or the
  // sum would be 43.
  EXPECT_EQ(g[202], 42u);
  EXPECT_EQ(cycle.instruction_address, 0x1FCu);
  EXPECT_FALSE(cycle.resuming);
  EXPECT_EQ(g[rU], 9u) << "both counted";
  EXPECT_EQ(cycle.next_address, 0x200u);
}

}  // namespace

namespace {

// The destination is bound before the instruction is found illegal: rL goes from 4 to 7 and the
// stale 0x66 in $6 is cleared, and neither is undone by the refusal.
TEST_F(core_cycle, an_illegal_instruction_writes_nothing_but_keeps_its_binding) {
  locals(4);
  local(6) = 0x66;   // stale, above rL
  load({instr(0xFE, 6, 1, 0)});   // GET $6 with a nonzero Y field
  std::string out = step();
  EXPECT_STREQ(compose_lhs_text(), "!illegal");
  EXPECT_TRUE(cycle.halted);
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_TRUE(cycle.tracing);
  EXPECT_EQ(machine.L, 7) << "binding $6 made it local";
  EXPECT_EQ(local(6), 0u) << "and zero: the refused GET wrote nothing";
  EXPECT_EQ(g[rU], 1u);
  EXPECT_TRUE(ends_with(out, "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad\n"
                             "  (halted at location #0000000000000100)\n")) << out;
}

}  // namespace
