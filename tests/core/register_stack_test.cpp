// PUSHJ, PUSHGO, POP, SAVE, UNSAVE and the spill and fill transfers,
// performed through the instruction cycle on a 256-entry ring.
#include <string>
#include <vector>

#include "core_fixture.h"

namespace {

// Performs calls, returns, saves and restores, and checks how local registers move between the
// ring and the stack in memory. A frame begins at ring_origin and the oldest entry still in the
// ring is at ring_base; g[rO] and g[rS] hold the matching addresses, stack_base plus 8 times each.
// Both counters run on without wrapping and are reduced modulo 256 to index the ring, so a test
// that moves one by hand must move its register too. Typical tests set locals with frame(), load
// code at #100 and further code with place(), then step and compare registers, ring, memory and
// notes.
constexpr int PUSHJ = 0xF2, PUSHJB = 0xF3, PUSHGO = 0xBE, PUSHGOI = 0xBF;
constexpr int POP = 0xF8, SAVE = 0xFA, UNSAVE = 0xFB;
constexpr int SETL = 0xE3, TRAP = 0x00;

using register_stack = stack_test;

// ---------------------------------------------------------------- PUSHJ

struct push_case {
  const char* name;
  // Ranges over the cases that matter: below the caller's rL, 0, and at or above rG, which is 32
  // here.
  int x;             // the X field
  int caller_L;
  // Not reduced modulo 256: with 254 and hole 3 the hole is entry 257 & 255 = 1.
  tetra origin;      // ring_origin (= ring_base) before the call
  // Equal to X when X is below caller_L; for X at or above rG it is caller_L, a fresh register
  // just past the frame.
  int hole;          // the caller's register that becomes the hole
  // What remains above the hole: 5 locals with hole 3 leave 5-3-1 = 1, and a hole that is a new
  // local leaves 0.
  int callee_L;
  // The composed text names the ring index, not the register number, so the wrapping row shows
  // l[1]=3.
  const char* lhs;   // "l[%d]=%d, "
};

const push_case push_cases[] = {
    {"hole inside the frame", 3, 5, 0, 3, 1, "l[3]=3, "},
    {"hole a new local", 255, 2, 0, 2, 0, "l[2]=2, "},
    {"X at rG behaves as X = rL", 32, 2, 0, 2, 0, "l[2]=2, "},
    {"X = 0 keeps nothing", 0, 3, 0, 0, 2, "l[0]=0, "},
    {"hole index wraps around the ring", 3, 5, 254, 3, 1, "l[1]=3, "},
    {"X = rL - 1 leaves no callee locals", 4, 5, 0, 4, 0, "l[4]=4, "},
};

// Checks a call from both sides: what the callee sees as its own locals, and what stays in the
// ring for the matching POP.
TEST_F(register_stack, pushj_hides_the_callers_locals_behind_the_hole) {
  for (const push_case& t : push_cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    // Making base and origin equal, with rO and rS to match, means that no older frame is hidden
    // in the ring.
    machine.ring_origin = machine.ring_base = t.origin;
    g[rO] = g[rS] = stack_base + 8 * octabyte(t.origin);
    std::vector<octabyte> caller;
    for (int k = 0; k < t.caller_L; k++) caller.push_back(0x1000 + k);
    set_rL(t.caller_L);
    // local(k) addresses the current frame, so these writes land at ring index origin+k, wrapped.
    // The vector keeps the values for comparison once the origin has moved.
    for (int k = 0; k < t.caller_L; k++) local(k) = caller[k];
    load({instr_yz(PUSHJ, t.x, 5)});
    options.trace_count_limit = 1;   // traced: the left part is composed
    step();

    tetra hole_index = (t.origin + tetra(t.hole)) & 255;
    // The hole stores how many registers are hidden below it, which is how a POP finds the
    // caller's frame again.
    EXPECT_EQ(ring[hole_index], octabyte(t.hole));
    EXPECT_EQ(machine.L, t.callee_L);
    EXPECT_EQ(g[rL], octabyte(t.callee_L));
    // The new frame starts right after the hole, and the counter goes past 256 without wrapping:
    // 254+3+1 = 258.
    EXPECT_EQ(machine.ring_origin, t.origin + tetra(t.hole) + 1);
    EXPECT_EQ(g[rO], stack_base + 8 * octabyte(t.origin + t.hole + 1));
    EXPECT_EQ(g[rS], stack_base + 8 * octabyte(t.origin));   // nothing spilled
    EXPECT_EQ(g[rJ], 0x104u);
    // The offset counts tetras from the PUSHJ itself at #100, giving #114.
    EXPECT_EQ(cycle.next_address, 0x100u + 4 * 5);
    EXPECT_STREQ(cycle.lhs_text, t.lhs);
    // Locals above the hole become the callee's parameters: in the first row the caller's $4 is
    // the callee's $0.
    for (int k = 0; k < t.callee_L; k++) EXPECT_EQ(local(k), caller[t.hole + 1 + k]);
    for (int k = 0; k < t.hole && k < t.caller_L; k++)
      EXPECT_EQ(ring[(t.origin + tetra(k)) & 255], caller[k]) << "hidden $" << k;
    // The trace line's operands: x = rJ, b = rO, a = rL.
    EXPECT_EQ(cycle.x, 0x104u);
    EXPECT_EQ(cycle.b, g[rO]);
    EXPECT_EQ(cycle.a, octabyte(t.callee_L));
  }
}

TEST_F(register_stack, pushjb_and_pushgo_targets) {
  // PUSHJB runs backward: offset yz - #10000.
  load({});
  // Two tetras back from #200 is #1F8. The code sits away from #100, so the cycle has to be
  // pointed at it by hand.
  place(0x200, {instr_yz(PUSHJB, 0, 0x10000 - 2)});
  cycle.next_address = 0x200;
  step();
  EXPECT_EQ(cycle.next_address, 0x200u - 8);
  EXPECT_EQ(g[rJ], 0x204u);

  // PUSHGO goes to $Y + $Z; PUSHGOI to $Y + Z.
  SetUp();
  // These are global registers with rG at 32, so both calls read the same values although the
  // local frame changes between them.
  g[200] = 0x1000;
  g[201] = 0x234;
  load({instr(PUSHGO, 0, 200, 201), instr(PUSHGOI, 0, 200, 0x18)});
  step();
  EXPECT_EQ(cycle.next_address, 0x1234u);
  EXPECT_EQ(g[rJ], 0x104u);
  // The first call left for #1234; this steers the cycle back to the second instruction.
  cycle.next_address = 0x104;
  step();
  EXPECT_EQ(cycle.next_address, 0x1018u);
  EXPECT_EQ(g[rJ], 0x108u);
  EXPECT_EQ(machine.ring_origin, 2u);   // two holes, one per call
}

// ---------------------------------------------------------------- POP

// The caller has $0..$3 = 10..13 and calls with PUSHJ $2 (k = 2); the callee
// ends with $0 = 100, $1 = 101, $2 = #123456789 and returns with POP X,YZ.
struct pop_case {
  const char* name;
  // X is the number of results and yz the tetras to skip past the return address.
  int x, yz;
  // The hole index 2 plus the results returned. X counts for at most the callee's rL+1, so X = 5
  // with 3 locals gives 2+4 = 6.
  int new_L;
  std::vector<octabyte> locals;   // the caller's $0.. after the POP
  // Empty for X = 0, where no result goes into the hole.
  const char* lhs;
};

// The last result is the main one and goes into the hole, with the others following in order: POP
// 2 puts the callee's $1 = 101 in the caller's $2 and $0 = 100 in $3.
const pop_case pop_cases[] = {
    {"POP 1,0 returns $0 in $k", 1, 0, 3, {10, 11, 100}, "l[2]=#64, "},
    {"POP 0,0 returns nothing", 0, 0, 2, {10, 11}, ""},
    {"POP 2,1 returns two, main result first", 2, 1, 4, {10, 11, 101, 100}, "l[2]=#65, "},
    {"POP 3,0 main result with a high tetra", 3, 0, 5, {10, 11, 0x123456789, 100, 101},
     "l[2]=#123456789, "},
    {"POP 5,0 with X > rL: hole gets 0, all locals follow", 5, 0, 6,
     {10, 11, 0, 100, 101, 0x123456789}, "l[2]=#0, "},
};

// Makes a real call first, so that the hole and rJ used by the POP come from PUSHJ and not from
// the test.
TEST_F(register_stack, pop_returns_results_to_the_caller) {
  for (const pop_case& t : pop_cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    frame({10, 11, 12, 13});
    // 0x40 tetras ahead of #100 is #200, where the POP is placed.
    load({instr_yz(PUSHJ, 2, 0x40)});
    place(0x200, {instr_yz(POP, t.x, t.yz)});
    step();
    ASSERT_EQ(cycle.next_address, 0x200u);
    // Replaces the one parameter left by the call, 13, with the three locals that the rows assume.
    frame({100, 101, 0x123456789});
    options.trace_count_limit = 1;
    step();

    EXPECT_EQ(machine.L, t.new_L);
    EXPECT_EQ(g[rL], octabyte(t.new_L));
    for (size_t k = 0; k < t.locals.size(); k++) EXPECT_EQ(local(int(k)), t.locals[k]) << "$" << k;
    if (t.x == 0) {
      // Entry 2 still holds the count of 2 that PUSHJ stored there.
      EXPECT_EQ(ring[2], 2u) << "the hole is not written";
    }
    EXPECT_STREQ(cycle.lhs_text, t.lhs);
    // Execution resumes at rJ plus 4*yz, so POP 2,1 returns to #108 and skips one instruction.
    EXPECT_EQ(cycle.next_address, 0x104u + 4 * octabyte(t.yz));
    EXPECT_EQ(machine.ring_origin, 0u);
    EXPECT_EQ(g[rO], stack_base);
    EXPECT_EQ(cycle.b, stack_base);
    EXPECT_EQ(cycle.a, octabyte(t.new_L));
    EXPECT_EQ(cycle.y, 0x104u);                 // rJ
    EXPECT_EQ(cycle.z, 4 * octabyte(t.yz));
  }
}

TEST_F(register_stack, left_parts_are_there_when_ri_runs_out_on_the_call) {
  // Untraced until rI reaches zero on the instruction itself, which then
  // becomes traced: its line needs the left part all the same.
  frame({10, 11, 12, 13});
  load({instr_yz(PUSHJ, 2, 0x40)});
  place(0x200, {instr_yz(POP, 1, 0)});
  // The counter runs out during the very next step, after that instruction has begun untraced.
  g[rI] = 1;
  step();
  EXPECT_TRUE(cycle.tracing);
  EXPECT_STREQ(cycle.lhs_text, "l[2]=2, ");
  frame({0x123456789});
  // Armed again because the call used it up; this time it runs out on the POP.
  g[rI] = 1;
  step();
  EXPECT_TRUE(cycle.tracing);
  EXPECT_STREQ(cycle.lhs_text, "l[2]=#123456789, ");
}

TEST_F(register_stack, untraced_calls_keep_their_left_parts_uncomposed) {
  // Untraced PUSHJ and POP format nothing; what they keep composes to the
  // same left parts afterwards (a debugger display, a late trace).
  frame({10, 11, 12, 13});
  load({instr_yz(PUSHJ, 2, 0x40)});
  place(0x200, {instr_yz(POP, 1, 0), instr_yz(POP, 0, 0)});
  // step() returns what the instruction printed, so an empty string shows that nothing was traced.
  EXPECT_EQ(step(), "");
  EXPECT_STREQ(cycle.lhs_text, "");
  // Composing on demand must give the text that a traced call would have shown.
  EXPECT_STREQ(compose_lhs_text(), "l[2]=2, ");
  frame({0xFEDCBA9800000001});
  EXPECT_EQ(step(), "");
  EXPECT_STREQ(cycle.lhs_text, "");
  EXPECT_STREQ(compose_lhs_text(), "l[2]=#fedcba9800000001, ");
  EXPECT_EQ(ring[2], 0xFEDCBA9800000001u);

  // The next instruction starts afresh: a POP 0,0 that writes no hole has
  // an empty left part, not the previous one.
  SetUp();
  frame({10, 11, 12});
  load({instr_yz(PUSHJ, 1, 0x40)});
  step();
  cycle.next_address = 0x204;
  EXPECT_EQ(step(), "");
  EXPECT_STREQ(compose_lhs_text(), "");

  // The largest hole index and an all-ones result fit the composed text.
  SetUp();
  // With the origin at 250, PUSHJ $5 puts its hole at entry 255, the highest ring index.
  machine.ring_origin = machine.ring_base = 250;
  g[rO] = g[rS] = stack_base + 8 * 250;
  frame({1, 2, 3, 4, 5, 6});
  load({instr_yz(PUSHJ, 5, 0x40)});
  place(0x200, {instr_yz(POP, 1, 0)});
  step();
  EXPECT_STREQ(compose_lhs_text(), "l[255]=5, ");
  frame({~octabyte(0)});
  step();
  EXPECT_STREQ(compose_lhs_text(), "l[255]=#ffffffffffffffff, ");
}

TEST_F(register_stack, pop_is_capped_at_rg) {
  // k = 2 and 31 results: k + X = 33 > rG = 32, so the last one is lost.
  frame({10, 11, 12});
  load({instr_yz(PUSHJ, 2, 0x40)});
  place(0x200, {instr_yz(POP, 31, 0)});
  step();
  // The result count of 31 needs that many callee locals; rG at 32 leaves room for them.
  set_rL(31);
  for (int k = 0; k < 31; k++) local(k) = 500 + k;
  step();
  // The caller's frame cannot grow past rG, so rL stops at 32 instead of 33.
  EXPECT_EQ(machine.L, 32);
  EXPECT_EQ(local(2), 530u);   // the main result, callee's $30
  // $3 to $31 receive the callee's $0 to $28, that is 500 to 528. The callee's $29, holding 529,
  // is the result that is lost.
  for (int k = 3; k < 32; k++) EXPECT_EQ(local(k), octabyte(500 + k - 3)) << "$" << k;
}

// ---------------------------------------------------- spill, fill and -r

TEST_F(register_stack, spill_and_fill_move_hidden_entries_through_memory) {
  frame({10, 11, 12, 13});
  load({instr_yz(PUSHJ, 2, 0x40)});
  place(0x200, {instr_yz(POP, 1, 0)});
  step();
  // Switched on after the call, so that the captured output holds just the three spills.
  options.trace_register_stack = true;
  ::testing::internal::CaptureStdout();
  // Three entries are hidden: the caller's $0 and $1, and the hole with its count 2. Spilling goes
  // from the oldest entry up.
  spill_one();
  spill_one();
  spill_one();
  std::string spilled = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(spilled,
            "             M8[#6000000000000000]=l[0]=#000000000000000a, rS+=8\n"
            "             M8[#6000000000000008]=l[1]=#000000000000000b, rS+=8\n"
            "             M8[#6000000000000010]=l[2]=#0000000000000002, rS+=8\n");
  EXPECT_EQ(octa_at(stack_base), 10u);
  EXPECT_EQ(octa_at(stack_base + 8), 11u);
  EXPECT_EQ(octa_at(stack_base + 16), 2u);
  EXPECT_EQ(g[rS], stack_base + 24);
  // Base has caught up with the origin of the current frame, so the ring holds no hidden entries.
  EXPECT_EQ(machine.ring_base, 3u);
  ring[0] = ring[1] = ring[2] = 0xDEAD;   // the values must come from memory

  frame({0xC0FFEE});
  cycle.tracing = false;
  // The POP finds the hole in memory and has to fetch it first: the count 2 tells it how many more
  // entries to fill. Fills therefore run downward, l[2], l[1], l[0], the reverse of the spills.
  std::string out = step();
  std::string fills =
      "             rS-=8, l[2]=M8[#6000000000000010]=#0000000000000002\n"
      "             rS-=8, l[1]=M8[#6000000000000008]=#000000000000000b\n"
      "             rS-=8, l[0]=M8[#6000000000000000]=#000000000000000a\n";
  EXPECT_EQ(out.substr(0, fills.size()), fills) << "notes come before the trace line";
  EXPECT_GT(out.size(), fills.size()) << "the POP itself is traced after its notes";
  EXPECT_EQ(g[rS], stack_base);
  EXPECT_EQ(machine.ring_base, 0u);
  EXPECT_EQ(machine.L, 3);
  EXPECT_EQ(local(0), 10u);
  EXPECT_EQ(local(1), 11u);
  EXPECT_EQ(local(2), 0xC0FFEEu);
}

TEST_F(register_stack, notes_are_silent_without_the_option) {
  frame({10});
  ::testing::internal::CaptureStdout();
  // Hides the local by moving the origin past it directly, with no call; rL and rO are then
  // brought into line.
  machine.ring_origin = 1;   // $0 hidden
  set_rL(0);
  g[rO] = stack_base + 8;
  spill_one();
  fill_one();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(cycle.tracing);
  // The value made the round trip through memory although nothing was printed.
  EXPECT_EQ(ring[0], 10u);
}

TEST_F(register_stack, spill_and_fill_honour_memory_breakpoints) {
  struct bp_case {
    const char* name;
    byte flag;
    octabyte address;
    // A spill stores to memory and reacts to write breaks; a fill loads and reacts to read breaks.
    bool spill_stops, fill_stops;
  };
  const bp_case cases[] = {
      {"write break on the high tetra", write_break, stack_base, true, false},
      {"write break on the low tetra", write_break, stack_base + 4, true, false},
      {"read break on the low tetra", read_break, stack_base + 4, false, true},
      {"read break elsewhere", read_break, stack_base + 8, false, false},
  };
  for (const bp_case& t : cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    // A flag belongs to one tetra while the transfers move octabytes, so the halves at offsets 0
    // and 4 are tried separately.
    find_tetra(t.address)->flags |= t.flag;
    frame({0x55});
    machine.ring_origin = 1;
    set_rL(0);
    g[rO] = stack_base + 8;
    spill_one();
    EXPECT_EQ(cycle.break_requested, t.spill_stops);
    EXPECT_EQ(cycle.tracing, t.spill_stops);
    // Cleared so that the following checks show what the fill does by itself.
    cycle.break_requested = cycle.tracing = false;
    fill_one();
    EXPECT_EQ(cycle.break_requested, t.fill_stops);
    EXPECT_EQ(cycle.tracing, t.fill_stops);
    // A breakpoint asks for a stop but does not hold up the transfer, so the value is still back
    // in place.
    EXPECT_EQ(ring[0], 0x55u);
  }
}

// All 256 entries in use: rG = 200, 100 hidden entries (rO 100 octabytes
// up the stack) under 156 locals; entry i holds #7000 + i.
void full_ring(machine_state& machine) {
  // Raised first, because 156 locals would not fit under a threshold of 32.
  set_rG(machine, 200);
  for (int i = 0; i < 256; i++) machine.l[i] = 0x7000 + i;
  // Entries 100 to 255 are the current frame and 0 to 99 are hidden. ring_base stays at 0, so one
  // more entry would wrap onto entry 0, the oldest.
  machine.ring_origin = 100;
  machine.g[rO] = stack_base + 800;
  set_rL(machine, 156);
}

TEST_F(register_stack, pushj_with_a_full_ring_spills_before_taking_the_hole) {
  full_ring(machine);
  // X equals rG here, so the hole is the new local $156 at position 100+156 = 256, which wraps to
  // entry 0. That entry has to reach memory before the hole overwrites it.
  load({instr_yz(PUSHJ, 200, 1)});
  step();
  EXPECT_EQ(octa_at(stack_base), 0x7000u) << "the oldest entry went to memory";
  EXPECT_EQ(g[rS], stack_base + 8);
  EXPECT_EQ(machine.ring_base, 1u);
  EXPECT_EQ(ring[0], 156u) << "the hole took the freed entry";
  EXPECT_EQ(machine.L, 0);
  // Position 256 was the hole, so the frame starts one further on, at 257.
  EXPECT_EQ(machine.ring_origin, 257u);
  EXPECT_EQ(g[rO], stack_base + 8 * 257);
}

TEST_F(register_stack, a_write_after_a_call_on_a_full_ring_spills_the_oldest_entry) {
  full_ring(machine);
  // X = 155 names the last existing local, at entry 255, so the call needs no fresh entry. Its
  // offset of 1 leads straight to the SETL.
  load({instr_yz(PUSHJ, 155, 1), instr_yz(SETL, 0, 7)});
  step();
  ASSERT_EQ(machine.L, 0);
  EXPECT_EQ(ring[255], 155u);
  EXPECT_EQ(g[rS], stack_base) << "the call itself needed no new entry";
  // The callee starts with no locals, so writing $0 creates one at position 256, which is entry 0.
  // The oldest entry is spilled first and then replaced by 7.
  step();
  EXPECT_EQ(octa_at(stack_base), 0x7000u);
  EXPECT_EQ(g[rS], stack_base + 8);
  EXPECT_EQ(machine.L, 1);
  EXPECT_EQ(ring[0], 7u);
}

// A recursive f(n) = n + f(n-1) that keeps two values and its return
// address across each call and checks them after it returns; with 300
// levels of five hidden entries each the 256-entry ring spills and fills
// many times.
TEST_F(register_stack, deep_recursion_comes_back_unchanged) {
  constexpr int n = 300;
  const tetra XORI = 0xC7, ADDUI = 0x23, SUBUI = 0x27, CMPU = 0x32, ADDU = 0x22;
  const tetra BZ = 0x42, BNZ = 0x4A, GET = 0xFE, PUT = 0xF6;
  // In f, PUSHJB $4 hides $0 to $3 plus the hole, five entries a level, so 300 levels need about
  // 1500 entries. The two BNZ checks compare $1 and $2 with values recomputed from n after the
  // inner call returns; a mismatch goes to #150, which marks $255 and halts.
  load({
      instr_yz(SETL, 1, n),               // #100
      instr_yz(PUSHJ, 0, 3),              // #104 -> f at #110
      instr(TRAP, 0, 0, 0),               // #108 Halt
      0xFD000000,                         // #10C SWYM
      instr_yz(BZ, 0, 15),                // #110 f: n = 0 -> base at #14C
      instr(XORI, 1, 0, 0x5A),            // #114 $1 = n ^ #5A
      instr(ADDUI, 2, 0, 0x77),           // #118 $2 = n + #77
      instr(GET, 3, 0, rJ),               // #11C $3 = rJ
      instr(SUBUI, 5, 0, 1),              // #120 $5 = n - 1
      instr_yz(PUSHJB, 4, 0x10000 - 5),   // #124 $4 = f(n - 1)
      instr(PUT, rJ, 0, 3),               // #128 rJ = $3
      instr(XORI, 6, 0, 0x5A),            // #12C
      instr(CMPU, 6, 6, 1),               // #130
      instr_yz(BNZ, 6, 7),                // #134 -> bad at #150
      instr(ADDUI, 6, 0, 0x77),           // #138
      instr(CMPU, 6, 6, 2),               // #13C
      instr_yz(BNZ, 6, 4),                // #140 -> bad
      instr(ADDU, 0, 4, 0),               // #144 $0 = f(n - 1) + n
      instr_yz(POP, 1, 0),                // #148
      instr_yz(POP, 1, 0),                // #14C base: f(0) = 0
      instr_yz(SETL, 255, 0xBAD),         // #150 bad
      instr(TRAP, 0, 0, 0),               // #154
  });
  // The notes are the evidence that the ring overflowed, since the final result alone would not
  // show it.
  options.trace_register_stack = true;
  ::testing::internal::CaptureStdout();
  int steps = 0;
  // The step limit ends the loop if a damaged return address sends the program astray.
  while (!cycle.halted && steps < 100000) {
    perform_instruction();
    steps++;
  }
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(cycle.halted);
  // The TRAP in main is at #108, so the cycle stops pointing at #10C; the one behind the failed
  // check would leave #158.
  EXPECT_EQ(cycle.next_address, 0x10Cu) << "halted in main, not in the check";
  EXPECT_NE(g[255], 0xBADu);
  EXPECT_EQ(machine.L, 1);
  // The sum 300*301/2 is 45150.
  EXPECT_EQ(local(0), octabyte(n * (n + 1) / 2));
  EXPECT_EQ(g[rS], stack_base);
  EXPECT_EQ(machine.ring_origin, 0u);
  EXPECT_EQ(machine.ring_base, 0u);

  int spills = 0, fills = 0;
  // Advancing p by one after a match moves the search past it. The leading blanks keep spills and
  // fills apart, since a fill line has M8[ later in the line.
  for (size_t p = 0; (p = out.find("             M8[#", p)) != std::string::npos; p++) spills++;
  for (size_t p = 0; (p = out.find("             rS-=8, l[", p)) != std::string::npos; p++) fills++;
  EXPECT_GT(spills, 600);
  // Equal counts mean that each spilled entry was brought back exactly once.
  EXPECT_EQ(spills, fills);
}

// ---------------------------------------------------------- SAVE, UNSAVE

constexpr special_register saved_order[] = {rB, rD, rE, rH, rJ, rM, rR,
                                            rP, rW, rX, rY, rZ};

// Puts k into both halves so that a swapped or misplaced octabyte is noticed: k = 40 gives 0x28 <<
// 40 combined with 0x2AAA8.
octabyte global_pattern(int k) { return (octabyte(k) << 40) | (0x1111u * tetra(k)); }

// Saves a machine with a hidden caller, compares the memory image piece by piece, wrecks the
// registers, restores them and finally returns to the caller. The three placed instructions run in
// order from #200.
TEST_F(register_stack, save_and_unsave_restore_everything) {
  // A caller frame hidden behind a call, a callee with three locals.
  set_rG(40);
  for (int k = 40; k < 256; k++) g[k] = global_pattern(k);
  for (int i = 0; i < 12; i++) g[saved_order[i]] = 0xAB00000000000000 + octabyte(i);
  set_rA(0x2F0F0);   // rounding up, some enables and events
  frame({10, 11, 12, 13});
  // Hides the caller's $0 = 10 and makes $1 the hole with count 1; the values 12 and 13 pass to
  // the callee.
  load({instr_yz(PUSHJ, 1, 0x40)});
  step();
  g[rJ] = 0xAB00000000000004;   // keep the pattern after PUSHJ set it
  frame({12, 13, 0xC0FFEE});
  place(0x200, {instr(SAVE, 255, 0, 0), instr(UNSAVE, 0, 0, 200), instr_yz(POP, 1, 0)});
  cycle.next_address = 0x200;
  step();

  // 2 hidden + 3 locals + the count, 216 globals, 13 specials.
  const int stored = (2 + 3 + 1) + (256 - 40) + 13;
  // The final octabyte packs rG and rA, and its address is what SAVE leaves in $X. With 235
  // octabytes stored it is 8*234 bytes above the base.
  const octabyte last = stack_base + 8 * octabyte(stored - 1);
  EXPECT_EQ(g[255], last);
  EXPECT_EQ(g[rS], last + 8);
  EXPECT_EQ(g[rO], last + 8);
  // After a SAVE the ring is empty, since both the hidden entries and the locals have gone to
  // memory.
  EXPECT_EQ(machine.ring_origin, machine.ring_base);
  EXPECT_EQ(machine.L, 0);
  // From the lowest address: the hidden $0, the hole's count 1, the three locals, then their
  // number 3.
  const octabyte image[] = {10, 1, 12, 13, 0xC0FFEE, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(octa_at(stack_base + 8 * i), image[i]) << i;
  for (int k = 40; k < 256; k++)
    EXPECT_EQ(octa_at(stack_base + 8 * (6 + k - 40)), global_pattern(k)) << "g[" << k << "]";
  // The specials follow six stack entries and 216 globals, so they begin at octabyte 222.
  for (int i = 0; i < 12; i++)
    EXPECT_EQ(octa_at(stack_base + 8 * (222 + i)), g[saved_order[i]]) << saved_order[i];
  // rG takes the top byte and rA the low bits, so this single octabyte restores both.
  EXPECT_EQ(octa_at(last), (octabyte(40) << 56) | 0x2F0F0);

  // Scramble the state, then restore it.
  for (int k = 32; k < 256; k++) g[k] = 0;
  for (special_register r : saved_order) g[r] = 0;
  set_rA(0);
  // Differs from the saved 40, so the later check proves that UNSAVE restores it, while $200 stays
  // a global register usable as Z.
  set_rG(100);
  g[200] = last + 5;   // the low three bits are ignored
  frame({1, 2, 3, 4, 5, 6, 7});
  // A wrong but consistent position: 0x10000 bytes is 0x2000 octabytes, matching the counters
  // below. UNSAVE must take its position from $Z and ignore this one.
  g[rS] = g[rO] = stack_base + 0x10000;
  machine.ring_origin = machine.ring_base = 0x2000;
  step();

  // A refused instruction leaves a text beginning with an exclamation mark.
  EXPECT_NE(cycle.lhs_text[0], '!');
  EXPECT_EQ(machine.G, 40);
  EXPECT_EQ(g[rG], 40u);
  for (int k = 40; k < 256; k++) EXPECT_EQ(g[k], global_pattern(k)) << "g[" << k << "]";
  for (int i = 0; i < 12; i++) EXPECT_EQ(g[saved_order[i]], 0xAB00000000000000 + octabyte(i));
  EXPECT_EQ(g[rA], 0x2F0F0u);
  // The mode is derived from rA, where 0x2F0F0 has the value 2 above its low 16 bits; it has to be
  // updated along with the register.
  EXPECT_EQ(machine.rounding_mode, 2);
  EXPECT_EQ(machine.L, 3);
  EXPECT_EQ(g[rL], 3u);
  EXPECT_EQ(local(0), 12u);
  EXPECT_EQ(local(1), 13u);
  EXPECT_EQ(local(2), 0xC0FFEEu);
  EXPECT_EQ(g[rS], stack_base + 16) << "the caller's frame stays in memory";
  EXPECT_EQ(g[rO], stack_base + 16);
  EXPECT_EQ(machine.ring_base, 2u);
  // Two entries, the hidden $0 and the hole, lie below the restored frame, so base and origin both
  // become 2.
  EXPECT_EQ(machine.ring_origin, 2u);
  EXPECT_EQ(cycle.x, 40u);
  EXPECT_EQ(cycle.a, 3u);
  EXPECT_EQ(cycle.z, last);

  // The hidden caller comes back through a POP, from memory.
  g[rJ] = 0x300;
  // The hole in memory says that one register is hidden; the POP fills both entries and puts its
  // result, the callee's $0 = 12, into the caller's $1.
  step();
  EXPECT_EQ(cycle.next_address, 0x300u);
  EXPECT_EQ(machine.L, 2);
  EXPECT_EQ(local(0), 10u);
  EXPECT_EQ(local(1), 12u);
  EXPECT_EQ(g[rS], stack_base);
}

TEST_F(register_stack, save_of_an_empty_stack) {
  g[rJ] = 0x77;
  load({instr(SAVE, 255, 0, 0)});
  step();
  // Even an empty stack stores a count, here 0, then the 224 globals and 13 specials.
  const int stored = 1 + (256 - 32) + 13;
  EXPECT_EQ(g[255], stack_base + 8 * octabyte(stored - 1));
  EXPECT_EQ(octa_at(stack_base), 0u) << "the count of locals";
  // rJ is the fifth special register saved, so its index is 4 after the count and the globals.
  EXPECT_EQ(octa_at(stack_base + 8 * (1 + 224 + 4)), 0x77u) << "rJ";
  EXPECT_EQ(octa_at(g[255]), octabyte(32) << 56);
}

TEST_F(register_stack, save_on_a_full_ring_spills_before_storing_the_count) {
  full_ring(machine);
  // Set after full_ring, which makes $200 the lowest global and thus the first one saved.
  g[200] = 0xABC;
  load({instr(SAVE, 255, 0, 0)});
  step();
  // The image begins with the 100 hidden entries and continues with the 156 locals, in ring order.
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(octa_at(stack_base + 8 * i), octabyte(0x7000 + i)) << "entry " << i;
  // The count needs a ring entry too, and with the ring full that is entry 0, so its old value
  // must already be in memory.
  EXPECT_EQ(octa_at(stack_base + 8 * 256), 156u) << "the count of locals";
  EXPECT_EQ(octa_at(stack_base + 8 * 257), 0xABCu) << "g[rG] follows";
  // 256 entries and the count make 257, then come 56 globals and 13 specials; the last of these
  // 326 octabytes has index 325.
  EXPECT_EQ(g[255], stack_base + 8 * octabyte(257 + 56 + 13 - 1));
}

TEST_F(register_stack, save_and_unsave_notes) {
  // Leaves just two global registers, which keeps the expected listing short.
  set_rG(254);
  g[254] = 0xFE;
  g[255] = 0xFF;
  g[rB] = 0xB;
  set_rA(0x10002);
  load({instr(SAVE, 255, 0, 0), instr(UNSAVE, 0, 0, 255)});
  options.trace_register_stack = true;
  std::string save_notes =
      "             M8[#6000000000000000]=l[0]=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000008]=g[254]=#00000000000000fe, rS+=8\n"
      "             M8[#6000000000000010]=g[255]=#00000000000000ff, rS+=8\n"
      "             M8[#6000000000000018]=rB=#000000000000000b, rS+=8\n"
      "             M8[#6000000000000020]=rD=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000028]=rE=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000030]=rH=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000038]=rJ=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000040]=rM=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000048]=rR=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000050]=rP=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000058]=rW=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000060]=rX=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000068]=rY=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000070]=rZ=#0000000000000000, rS+=8\n"
      "             M8[#6000000000000078]=(rG,rA)=#fe00000000010002, rS+=8\n";
  std::string out = step();
  // Compares a prefix because the instruction's own trace line may follow the notes.
  EXPECT_EQ(out.substr(0, save_notes.size()), save_notes);
  EXPECT_EQ(g[255], 0x6000000000000078u);

  // Runs through the image from the top down. The first line has no rS-=8 because rS is set to
  // that address outright.
  std::string unsave_notes =
      "             (rG,rA)=M8[#6000000000000078]=#fe00000000010002\n"
      "             rS-=8, rZ=M8[#6000000000000070]=#0000000000000000\n"
      "             rS-=8, rY=M8[#6000000000000068]=#0000000000000000\n"
      "             rS-=8, rX=M8[#6000000000000060]=#0000000000000000\n"
      "             rS-=8, rW=M8[#6000000000000058]=#0000000000000000\n"
      "             rS-=8, rP=M8[#6000000000000050]=#0000000000000000\n"
      "             rS-=8, rR=M8[#6000000000000048]=#0000000000000000\n"
      "             rS-=8, rM=M8[#6000000000000040]=#0000000000000000\n"
      "             rS-=8, rJ=M8[#6000000000000038]=#0000000000000000\n"
      "             rS-=8, rH=M8[#6000000000000030]=#0000000000000000\n"
      "             rS-=8, rE=M8[#6000000000000028]=#0000000000000000\n"
      "             rS-=8, rD=M8[#6000000000000020]=#0000000000000000\n"
      "             rS-=8, rB=M8[#6000000000000018]=#000000000000000b\n"
      "             rS-=8, g[255]=M8[#6000000000000010]=#00000000000000ff\n"
      "             rS-=8, g[254]=M8[#6000000000000008]=#00000000000000fe\n"
      "             rS-=8, l[0]=M8[#6000000000000000]=#0000000000000000\n";
  // Wiped so that the 0xB found afterwards can only have come from memory.
  g[rB] = 0;
  out = step();
  EXPECT_EQ(out.substr(0, unsave_notes.size()), unsave_notes);
  EXPECT_EQ(g[rB], 0xBu);
  // UNSAVE takes its address from $255 and then overwrites that register with the saved value.
  EXPECT_EQ(g[255], 0xFFu);
  EXPECT_EQ(machine.rounding_mode, 1);
}

TEST_F(register_stack, save_and_unsave_refusals) {
  struct refusal_case {
    const char* name;
    tetra instruction;
  };
  const refusal_case cases[] = {
      {"SAVE with X below rG", instr(SAVE, 31, 0, 0)},
      {"SAVE with Y", instr(SAVE, 255, 1, 0)},
      {"SAVE with Z", instr(SAVE, 255, 0, 1)},
      {"UNSAVE with X", instr(UNSAVE, 1, 0, 255)},
      {"UNSAVE with Y", instr(UNSAVE, 0, 1, 255)},
  };
  // A refusal must come before any change, so the stack registers, $255 and a local are compared
  // with their values before the step.
  for (const refusal_case& t : cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    // Serves as an aligned address for the UNSAVE rows and as a marker that the SAVE rows must not
    // overwrite.
    g[255] = 0x6000000000000100;
    frame({1, 2});
    load({t.instruction});
    step();
    EXPECT_STREQ(cycle.lhs_text, "!illegal");
    EXPECT_EQ(g[rS], stack_base);
    EXPECT_EQ(g[rO], stack_base);
    EXPECT_EQ(machine.ring_origin, 0u);
    EXPECT_EQ(g[255], 0x6000000000000100u);
    EXPECT_EQ(local(0), 1u);
  }
}

TEST_F(register_stack, save_and_unsave_honour_memory_breakpoints) {
  load({instr(SAVE, 255, 0, 0), instr(UNSAVE, 0, 0, 255)});
  // With 238 octabytes in the image, index 100 falls among the globals, at g[131]. Flagging the
  // low tetra for both kinds of access lets one location serve the save and the restore.
  find_tetra(stack_base + 8 * 100 + 4)->flags |= write_break | read_break;
  step();
  EXPECT_TRUE(cycle.break_requested);
  // Cleared so that the second stop has to come from the UNSAVE.
  cycle.break_requested = false;
  step();
  EXPECT_TRUE(cycle.break_requested);
}

TEST_F(register_stack, unsave_keeps_a_legal_global_threshold) {
  // An image whose rG byte is below 32 loads the globals down to g[32]
  // and leaves the special registers as the image has them.
  for (int k = 32; k < 256; k++) g[k] = global_pattern(k);
  g[rB] = 0xB;
  load({instr(SAVE, 255, 0, 0), instr(UNSAVE, 0, 0, 255)});
  step();
  octabyte last = g[255];
  // Rewrites just the packed octabyte. The rest of the image was saved with rG = 32, so loading
  // the globals down to g[32] fits its layout exactly.
  set_octa(last, (octabyte(10) << 56) | 0x100);
  for (int k = 32; k < 256; k++) g[k] = 0;
  g[rB] = 0;
  // Clearing the globals also wiped $255, which UNSAVE needs as its address.
  g[255] = last;
  step();
  EXPECT_EQ(machine.G, 32);
  EXPECT_EQ(g[rG], 32u);
  // If the byte 10 were taken at face value, the globals would run down into the special registers
  // and upset this value.
  EXPECT_EQ(g[rB], 0xBu);
  EXPECT_EQ(g[rA], 0x100u);
  for (int k = 32; k < 256; k++) EXPECT_EQ(g[k], global_pattern(k)) << "g[" << k << "]";
  EXPECT_EQ(g[rS], stack_base);
  EXPECT_EQ(machine.L, 0);
}

}  // namespace

namespace {

// An image with more locals than its global threshold leaves: UNSAVE
// brings them all back from memory but rL stops at the new rG (the rest
// would be global registers). The image is laid out by hand, from the
// lowest address: the 50 locals, their count, g[40] .. g[255], the twelve
// special registers, then (rG, rA).
TEST_F(register_stack, unsave_clamps_rL_to_the_new_rG) {
  constexpr int locals = 50, new_G = 40;
  octabyte a = stack_base;
  // The address a moves up one octabyte per store, so after the packed octabyte is written it
  // points at the top of the image, as UNSAVE requires.
  for (int i = 0; i < locals; i++, a += 8) set_octa(a, 0x5000 + octabyte(i));
  // A count of 50 exceeds the threshold of 40 stored above it, which is the conflict under test.
  set_octa(a, locals);
  a += 8;
  for (int k = new_G; k < 256; k++, a += 8) set_octa(a, global_pattern(k));
  for (special_register r : saved_order) {
    set_octa(a, 0xAB00 + octabyte(r));
    a += 8;
  }
  // The low bits stay zero, so rA is restored as 0.
  set_octa(a, octabyte(new_G) << 56);
  g[255] = a;
  load({instr(UNSAVE, 0, 0, 255)});
  step();
  EXPECT_EQ(machine.G, new_G);
  EXPECT_EQ(g[rG], octabyte(new_G));
  EXPECT_EQ(machine.L, new_G) << "rL is clamped to rG";
  EXPECT_EQ(g[rL], octabyte(new_G));
  // Reaching the base shows that the 50 locals were passed over in memory, including the ten that
  // rL does not cover.
  EXPECT_EQ(g[rS], stack_base);
  // Stops at 40 because from there on a register number refers to a global.
  for (int i = 0; i < new_G; i++) EXPECT_EQ(register_value(i), 0x5000 + octabyte(i)) << "$" << i;
  for (int k = new_G; k < 255; k++) EXPECT_EQ(register_value(k), global_pattern(k)) << "$" << k;
  EXPECT_EQ(g[rB], 0xAB00 + octabyte(rB));
}

}  // namespace
