// GET, PUT, RESUME, SYNC, SWYM, TRIP, TRAP and the trips, performed through
// the instruction cycle, and the trip itself called directly.
#include <cstring>
#include <string>

#include "core_fixture.h"

namespace {

// These are the register forms. Adding 1 to an opcode gives its immediate form, in which Z is the
// value itself: PUT is #F6 and PUTI #F7, and ADD + 1 serves as ADDI further down.
constexpr int TRAP = 0x00, FADD = 0x04, DIV = 0x1C, ADD = 0x20, STB = 0xA0;
constexpr int PUT = 0xF6, PUTI = 0xF7, RESUME = 0xF9, SYNC = 0xFC, SWYM = 0xFD;
constexpr int GET = 0xFE, TRIP = 0xFF;

using special = stack_test;

// A refused instruction leaves one of these two texts in cycle.lhs_text, while an accepted one
// leaves it empty. The refusal checks below rest on that difference.
const char* const illegal = "!illegal";
const char* const privileged = "!privileged";

// ------------------------------------------------------------------ PUT

TEST_F(special, put_stores_the_freely_writable_registers) {
  // rA, rG and rL are left out because PUT checks or limits their values, and they have tests of
  // their own. The registers that refuse PUT altogether are in put_refusals.
  const int writable[] = {rB, rD, rE, rH, rJ, rM, rR, rBB, rF, rP,
                          rW, rX, rY, rZ, rWW, rXX, rYY, rZZ};
  for (int x : writable) {
    SCOPED_TRACE(special_register_names[x]);
    // Calling SetUp again by hand restarts the fixture within one test, so that a case does not
    // build on the registers or memory of the case before it.
    SetUp();
    // Mixing in x gives each register a different value, so a PUT that stored into the wrong
    // register could not pass by chance.
    g[200] = 0xFEDCBA9876543210 ^ octabyte(x);
    load({instr(PUT, x, 0, 200), instr(PUTI, x, 0, 0xAB)});
    options.trace_count_limit = 1;
    const std::string line = step();
    EXPECT_STREQ(cycle.lhs_text, "");
    EXPECT_EQ(g[x], 0xFEDCBA9876543210 ^ octabyte(x));
    EXPECT_STREQ(cycle.rhs_text, "%z = %#z");
    EXPECT_NE(line.find(std::string("(PUT) ") + special_register_names[x] + " = "), std::string::npos)
        << "the trace's %s names the register: " << line;
    // The second step performs the PUTI that follows at #104. Its Z byte #AB replaces the whole
    // octabyte, so nothing of the earlier pattern may remain in the upper bits.
    step();
    EXPECT_EQ(g[x], 0xABu);
  }
}

TEST_F(special, put_refusals) {
  struct put_refusal {
    int x, y;
    const char* expected;
  };
  // The last two rows name registers that PUT accepts, so only their nonzero Y field makes them
  // illegal. 32 and 255 lie beyond the 32 special registers and are illegal too, not privileged.
  const put_refusal cases[] = {
      {rC, 0, illegal},       {rN, 0, illegal},       {rO, 0, illegal},
      {rS, 0, illegal},       {rI, 0, privileged},    {rT, 0, privileged},
      {rTT, 0, privileged},   {rK, 0, privileged},    {rQ, 0, privileged},
      {rU, 0, privileged},    {rV, 0, privileged},    {32, 0, illegal},
      {255, 0, illegal},      {rB, 1, illegal},       {rW, 7, illegal},
  };
  for (const put_refusal& t : cases) {
    SCOPED_TRACE(std::to_string(t.x) + "," + std::to_string(t.y));
    SetUp();
    g[200] = 0x1234;
    load({instr(PUT, t.x, t.y, 200)});
    step();
    EXPECT_STREQ(cycle.lhs_text, t.expected);
    EXPECT_NE(g[t.x], 0x1234u);
    // A refusal halts the run here because the debugger is not interactive. The TRAP refusals
    // below switch interactive mode on and expect the opposite.
    EXPECT_TRUE(cycle.halted);
  }
}

TEST_F(special, put_rg) {
  struct rg_case {
    const char* name;
    int old_G, L;
    octabyte z;
    bool accepted;
  };
  // A new rG must lie between 32 and 255 and must not be below rL. The high tetra row has #28 = 40
  // in its low tetra, so it would be accepted if only the low half were examined.
  const rg_case cases[] = {
      {"lower 60 to 40", 60, 0, 40, true},
      {"20 is too low", 60, 0, 20, false},
      {"31 is too low", 60, 0, 31, false},
      {"32 is the least", 60, 0, 32, true},
      {"255 is the most", 60, 0, 255, true},
      {"256 is too high", 60, 0, 256, false},
      {"high tetra set", 60, 0, 0x100000028, false},
      {"below rL", 60, 50, 40, false},
      {"equal to rL", 60, 40, 40, true},
      {"raise 40 to 100", 40, 0, 100, true},
  };
  for (const rg_case& t : cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    set_rG(t.old_G);
    set_rL(t.L);
    // Every global candidate gets a recognizable value, so the loops below can tell a cleared
    // register from an untouched one. $255 then becomes the operand, which is why those loops stop
    // at 254.
    for (int k = 32; k < 256; k++) g[k] = 0x5000 + k;
    g[255] = t.z;
    load({instr(PUT, rG, 0, 255)});
    step();
    if (!t.accepted) {
      EXPECT_STREQ(cycle.lhs_text, illegal);
      EXPECT_EQ(machine.G, t.old_G);
      EXPECT_EQ(g[rG], octabyte(t.old_G));
      for (int k = 32; k < 255; k++) EXPECT_EQ(g[k], octabyte(0x5000 + k));
      continue;
    }
    EXPECT_STREQ(cycle.lhs_text, "");
    int z = int(t.z);
    EXPECT_EQ(machine.G, z);
    EXPECT_EQ(g[rG], t.z);
    for (int k = 32; k < 255; k++) {
      // Lowering rG turns registers into new globals, and these must start at zero. From 60 to 40,
      // g[40] to g[59] become 0 while g[39] stays #5027 and g[60] stays #503C. When rG is raised
      // from 40 to 100, no k is both at least 100 and below 40, so nothing is cleared.
      octabyte expected = k >= z && k < t.old_G ? 0 : octabyte(0x5000 + k);
      EXPECT_EQ(g[k], expected) << "g[" << k << "]";
    }
  }
}

TEST_F(special, put_rl_can_only_lower) {
  struct rl_case {
    const char* name;
    octabyte z;
    int L_after;
    const char* rhs;
  };
  // The last row has 2 in its low tetra and would lower rL if only that half were compared. Taken
  // as a whole octabyte it is far above 3, so rL stays 3, and the trace format changes to %#x.
  const rl_case cases[] = {
      {"PUT rL,5 with rL = 3 keeps 3", 5, 3, "min(rL,%x) = %z"},
      {"PUT rL,2 lowers to 2", 2, 2, "min(rL,%x) = %z"},
      {"PUT rL,3 keeps 3", 3, 3, "min(rL,%x) = %z"},
      {"PUT rL,0 empties the frame", 0, 0, "min(rL,%x) = %z"},
      {"a value with a high tetra", 0x100000002, 3, "min(rL,%#x) = %z"},
  };
  for (const rl_case& t : cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    frame({1, 2, 3});
    g[200] = t.z;
    load({instr(PUT, rL, 0, 200)});
    step();
    EXPECT_STREQ(cycle.lhs_text, "");
    EXPECT_EQ(machine.L, t.L_after);
    EXPECT_EQ(g[rL], octabyte(t.L_after));
    // cycle.x keeps the value asked for and cycle.z the value that rL really got. For PUT rL,5
    // with rL = 3 they are 5 and 3, and the trace format shows both.
    EXPECT_EQ(cycle.x, t.z);
    EXPECT_EQ(cycle.z, octabyte(t.L_after));
    EXPECT_STREQ(cycle.rhs_text, t.rhs);
    // old_rL must already equal the new rL after the step. A difference would make the trace
    // report the change of rL a second time.
    EXPECT_EQ(cycle.old_rL, t.L_after) << "no separate rL note";
  }
  // The registers above the new rL read as zero afterwards.
  SetUp();
  frame({1, 2, 3});
  // $2 held 3 before the PUTI. With rL = 1 it is marginal, so adding 0 to it must copy a zero into
  // the global $200, not the old 3.
  load({instr(PUTI, rL, 0, 1), instr(ADD + 1, 200, 2, 0)});   // ADDI $200,$2,0
  step(2);
  EXPECT_EQ(g[200], 0u);
}

TEST_F(special, put_ra_sets_the_rounding_mode) {
  struct ra_case {
    octabyte z;
    bool accepted;
    int mode;
  };
  // The largest accepted value is #3FFFF. The mode is the value shifted right by 16, except that 0
  // becomes 4: #3FFFF gives 3, and #0FFFF gives 0 and therefore 4. Refused rows keep mode 2, which
  // comes from the #20000 set beforehand.
  const ra_case cases[] = {
      {0x10000, true, 1}, {0x20000, true, 2}, {0x30000, true, 3},
      {0x0FFFF, true, 4}, {0x3FFFF, true, 3}, {0, true, 4},
      {0x40000, false, 2}, {0x100000000, false, 2}, {neg_one_octa, false, 2},
  };
  for (const ra_case& t : cases) {
    SCOPED_TRACE(t.z);
    SetUp();
    set_rA(0x20000);
    g[200] = t.z;
    load({instr(PUT, rA, 0, 200)});
    step();
    EXPECT_STREQ(cycle.lhs_text, t.accepted ? "" : illegal);
    EXPECT_EQ(g[rA], t.accepted ? t.z : 0x20000);
    EXPECT_EQ(machine.rounding_mode, t.mode);
  }
}

// ------------------------------------------------------------------ GET

TEST_F(special, get_reads_every_special_register) {
  for (int z = 0; z < 32; z++) {
    SCOPED_TRACE(special_register_names[z]);
    SetUp();
    for (int k = 0; k < 32; k++) g[k] = 0x9000000000000000 + octabyte(k);
    set_rG(32);
    set_rL(0);
    // The expected value is read only after set_rG and set_rL, because those calls replace the
    // fill pattern in the entries of rG and rL. With rG = 32, $210 is a global and can receive the
    // result.
    octabyte expected = g[z];
    load({instr(GET, 210, 0, z)});
    step();
    EXPECT_STREQ(cycle.lhs_text, "");
    EXPECT_EQ(g[210], expected);
  }
}

TEST_F(special, get_refusals) {
  // The first row fails on its nonzero Y field, the other two on a Z past the last special
  // register, 31. The destination must keep its 77 in each case.
  const tetra cases[] = {instr(GET, 210, 1, rN), instr(GET, 210, 0, 32),
                         instr(GET, 210, 0, 255)};
  for (tetra instruction : cases) {
    SetUp();
    g[210] = 77;
    load({instruction});
    step();
    EXPECT_STREQ(cycle.lhs_text, illegal);
    EXPECT_EQ(g[210], 77u);
  }
}

// --------------------------------------------------------- SYNC, SWYM

TEST_F(special, sync_and_swym) {
  struct sync_case {
    tetra instruction;
    const char* lhs;
  };
  // The rows sit at the limits of the ranges: 0 and 3 are accepted, 4 and 6 are privileged, and 7
  // is illegal. A nonzero X or Y makes SYNC illegal as well, whereas SWYM takes any fields.
  const sync_case cases[] = {
      {instr(SYNC, 0, 0, 0), ""},          {instr(SYNC, 0, 0, 3), ""},
      {instr(SYNC, 0, 0, 4), privileged},  {instr(SYNC, 0, 0, 6), privileged},
      {instr(SYNC, 0, 0, 7), illegal},     {instr(SYNC, 1, 0, 0), illegal},
      {instr(SYNC, 0, 1, 0), illegal},     {instr(SWYM, 1, 2, 3), ""},
  };
  for (const sync_case& t : cases) {
    SCOPED_TRACE(t.instruction);
    SetUp();
    load({t.instruction});
    step();
    EXPECT_STREQ(cycle.lhs_text, t.lhs);
    // The next address moves on from #100 to #104 even when the instruction is refused.
    EXPECT_EQ(cycle.next_address, 0x104u);
  }
}

// -------------------------------------------------------------- RESUME

struct resume_case {
  const char* name;
  // The top byte is the kind and the low tetra the instruction to insert. In #01000000202A0203 the
  // kind is 1, the opcode #20 is ADD, and X is #2A = 42, a global because it is not below rG = 32.
  // With bit 63 set, the rest is ignored and RESUME only jumps.
  octabyte rX;
  bool accepted;
  // Accepted but not inserting means a plain jump to rW. A refused RESUME never inserts.
  bool inserts;
};

// The frame has rL = 3, rG = 32: $3 .. $31 are marginal.
const resume_case resume_cases[] = {
    {"bit 63 set: just jump", 0x8000000000000000, true, false},
    {"bit 63 with an instruction", 0x8000000020010203, true, false},
    {"kind 0 ADD", 0x0000000020010203, true, true},
    {"kind 0 ADD to a marginal register", 0x0000000020050203, true, true},
    {"kind 0 RESUME", 0x00000000F9000000, false, false},
    {"kind 1 ADD to a local", 0x0100000020010203, true, true},
    {"kind 1 ADD to a global", 0x01000000202A0203, true, true},
    {"kind 1 ADD to a marginal register", 0x0100000020050203, false, false},
    {"kind 2 to a local", 0x0200000020010203, true, true},
    {"kind 2 to a marginal register", 0x02000000201F0203, false, false},
    {"kind 2 RESUME", 0x02000000F9000000, false, false},
    {"kind 3", 0x0300000020010203, false, false},
    {"kind #7F", 0x7F00000020010203, false, false},
};

TEST_F(special, resume_kinds_and_refusals) {
  for (const resume_case& t : resume_cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    frame({1, 2, 3});
    g[rX] = t.rX;
    g[rW] = 0x400;
    load({instr(RESUME, 0, 0, 0)});
    step();
    EXPECT_EQ(cycle.next_address, 0x400u) << "rW is taken even when refused";
    EXPECT_EQ(cycle.b, t.rX);
    EXPECT_EQ(cycle.z, 0x400u);
    EXPECT_STREQ(cycle.lhs_text, t.accepted ? "" : illegal);
    EXPECT_EQ(cycle.resuming, t.inserts);
    if (t.inserts) {
      // The kind is the top byte of rX, so #0200000020010203 gives 2.
      EXPECT_EQ(cycle.resume_kind, int(t.rX >> 56));
    }
  }
}

TEST_F(special, resume_kind_one_accepts_only_rows_with_plain_operands) {
  // Rows 0-3, 6, 7, #C-#E are accepted; 4, 5, 8-#B, #F refused.
  const bool accepted[16] = {true, true, true, true, false, false, true, true,
                             false, false, false, false, true, true, true, false};
  for (int row = 0; row < 16; row++) {
    SCOPED_TRACE(row);
    SetUp();
    frame({1, 2, 3});
    // The row number lands in the upper four bits of the opcode, and the lower four stay 0. Row 2
    // gives #20010203, an ADD. X is 1, a local register, so only the row can cause a refusal.
    g[rX] = 0x0100000000010203 | (octabyte(row) << 28);
    g[rW] = 0x400;
    load({instr(RESUME, 0, 0, 0)});
    step();
    EXPECT_STREQ(cycle.lhs_text, accepted[row] ? "" : illegal);
    EXPECT_EQ(cycle.resuming, accepted[row]);
  }
}

TEST_F(special, resume_with_nonzero_fields_is_illegal) {
  const tetra cases[] = {instr(RESUME, 1, 0, 0), instr(RESUME, 0, 1, 0),
                         instr(RESUME, 0, 0, 1)};
  for (tetra instruction : cases) {
    SetUp();
    // This rX would be a valid plain jump, so the nonzero field alone is what makes the RESUME
    // illegal.
    g[rX] = 0x8000000000000000;
    g[rW] = 0x400;
    load({instruction});
    step();
    EXPECT_STREQ(cycle.lhs_text, illegal);
    EXPECT_FALSE(cycle.resuming);
  }
}

TEST_F(special, resumed_instructions_get_their_operands_by_kind) {
  struct inserted_case {
    const char* name;
    octabyte rX;
    octabyte expected_x1;   // $1 afterwards
    tetra events;           // rA's event byte afterwards
  };
  // $2 = 5, $3 = 7, rY = 100, rZ = 1000; the inserted instruction is ADD $1,$2,$3.
  const inserted_case cases[] = {
      {"kind 0 uses the registers", 0x0000000020010203, 12, 0},
      {"kind 1 uses rY and rZ", 0x0100000020010203, 1100, 0},
      {"kind 2 sets $X to rZ and raises rX's exceptions", 0x0000C10020010203 | 0x0200000000000000,
       1000, 0xC1},
  };
  for (const inserted_case& t : cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    frame({0, 0, 5, 7});
    g[rX] = t.rX;
    g[rY] = 100;
    g[rZ] = 1000;
    // rW points just past the place where the inserted instruction pretends to stand. It is
    // therefore performed at #404 - 4 = #400, and control goes on at #404.
    g[rW] = 0x404;
    load({instr(RESUME, 0, 0, 0)});
    step();
    // RESUME only prepares the insertion, and the next step performs the inserted instruction.
    // Without cycle.resuming that step would do something else and the checks after it would mean
    // nothing, hence the ASSERT.
    ASSERT_TRUE(cycle.resuming);
    step();
    EXPECT_FALSE(cycle.resuming);
    EXPECT_EQ(cycle.instruction_address, 0x400u);
    EXPECT_EQ(local(1), t.expected_x1);
    EXPECT_EQ(events(), t.events);
    EXPECT_EQ(cycle.next_address, 0x404u);
  }
}

// --------------------------------------------------------------- trips

struct selection_case {
  tetra exceptions;
  octabyte rA;
  int trip;
};

// Trip k belongs to bit #10000 >> k, so #0800 is trip 5 and #0100 is trip 8. Bits #8000 to #0100
// count only if the same bit is set in rA, and -1 means that no trip is due.
const selection_case selection_cases[] = {
    {0x10000, 0, 0},          // TRIP is always enabled
    {0x10000 | 0x8000, 0xFF00, 0},
    {0x8000, 0, -1},          // not enabled: an event, no trip
    {0x8000, 0x8000, 1},
    {0x4000, 0x4000, 2},
    {0x2000, 0xFF00, 3},
    {0x1000, 0xFF00, 4},
    {0x0800, 0x0800, 5},
    {0x0400, 0x0400, 6},
    {0x0200, 0x0200, 7},
    {0x0100, 0x0100, 8},
    {0x0900, 0x0900, 5},      // overflow wins over inexact
    {0x0900, 0x0100, 8},      // only inexact enabled
    {0xFF00, 0x00FF, -1},     // event bits do not enable
    {0xFF00, 0x30000, -1},    // nor does the rounding field
    {0x8100, 0x8100, 1},
};

TEST_F(special, the_highest_enabled_bit_selects_the_trip) {
  for (const selection_case& t : selection_cases) {
    SCOPED_TRACE(std::to_string(t.exceptions) + " under " + std::to_string(t.rA));
    EXPECT_EQ(enabled_trip(t.exceptions, t.rA), t.trip);
  }
}

TEST_F(special, each_trip_sets_the_trip_registers) {
  for (int k = 0; k <= 8; k++) {
    SCOPED_TRACE(trip_names[k]);
    SetUp();
    tetra bit = tetra(0x10000) >> k;
    // All trips are enabled here, so this bit could trip by itself. It must lose to the higher one
    // and stay behind in instruction_exceptions. Trip 8 is the lowest, so there is no lesser bit
    // to add.
    tetra lower = k < 8 ? tetra(0x100) : 0;   // a lesser raised bit
    set_rA(0xFF00);
    cycle.op = ADD;
    cycle.current_instruction = 0x20010203;
    cycle.next_address = 0x1238;
    cycle.y = 0x1111;
    cycle.z = 0x2222;
    cycle.w = 0x3333;
    cycle.b = 0x4444;
    cycle.instruction_exceptions = bit | lower;
    g[255] = 0x5555;
    ASSERT_TRUE(take_enabled_trip());
    EXPECT_TRUE(cycle.trip_taken);
    EXPECT_EQ(cycle.instruction_exceptions, lower) << "the rest become events";
    EXPECT_EQ(cycle.next_address, octabyte(16 * k));
    EXPECT_EQ(g[rW], 0x1238u);
    // The high tetra #80000000 sets bit 63, so a later RESUME with this rX jumps to rW and does
    // not repeat the instruction.
    EXPECT_EQ(g[rX], 0x8000000020010203u);
    EXPECT_EQ(g[rY], 0x1111u);
    EXPECT_EQ(g[rZ], 0x2222u);
    EXPECT_EQ(g[rB], 0x5555u);
    EXPECT_EQ(g[255], 0u);
  }
  // Nothing is enabled after a fresh SetUp, so take_enabled_trip must refuse and leave the raised
  // bit in place, ready to be recorded as an event.
  SetUp();
  cycle.instruction_exceptions = 0x8000;
  EXPECT_FALSE(take_enabled_trip());
  EXPECT_FALSE(cycle.trip_taken);
  EXPECT_EQ(cycle.instruction_exceptions, 0x8000u);
}

TEST_F(special, trips_from_the_store_rows_report_address_and_value) {
  struct row_case {
    byte op;
    bool store_row;
  };
  // The opcodes lie on both sides of the store rows, #A0 to #BF. Within them rY and rZ come from
  // cycle.w and cycle.b, elsewhere from cycle.y and cycle.z. Four different values show which pair
  // was used.
  const row_case cases[] = {{0x9F, false}, {0xA0, true}, {0xAC, true},
                            {0xBF, true},  {0xC0, false}, {0xFF, false}};
  for (const row_case& t : cases) {
    SCOPED_TRACE(int(t.op));
    SetUp();
    cycle.op = t.op;
    cycle.y = 1, cycle.z = 2, cycle.w = 3, cycle.b = 4;
    take_trip(2);
    EXPECT_EQ(g[rY], t.store_row ? 3u : 1u);
    EXPECT_EQ(g[rZ], t.store_row ? 4u : 2u);
  }
}

TEST_F(special, trip_instruction) {
  frame({0, 0, 0x22, 0x33});
  g[255] = 0x55;
  load({instr(TRIP, 1, 2, 3)});
  step();
  EXPECT_EQ(cycle.next_address, 0u);
  EXPECT_EQ(g[rW], 0x104u);
  EXPECT_EQ(g[rX], 0x80000000FF010203u);
  EXPECT_EQ(g[rY], 0x22u);
  EXPECT_EQ(g[rZ], 0x33u);
  EXPECT_EQ(g[rB], 0x55u);
  EXPECT_EQ(g[255], 0u);
  EXPECT_EQ(g[rA], 0u) << "TRIP leaves no event bit";
}

TEST_F(special, divide_check_trips_or_records_an_event) {
  // DIV $1,$2,$3 with $3 = 0.
  for (tetra enable : {tetra(0x8000), tetra(0)}) {
    SCOPED_TRACE(enable);
    SetUp();
    frame({0, 0, 12, 0});
    set_rA(enable);
    load({instr(DIV, 1, 2, 3)});
    step();
    // With the trip enabled, control goes to 16 * 1 = #10 and no event is recorded. Without it,
    // the exception #8000 shifted right by 8 becomes event bit #80 and the program simply goes on.
    if (enable) {
      EXPECT_EQ(cycle.next_address, 0x10u);
      EXPECT_EQ(events(), 0u);
      EXPECT_EQ(g[rW], 0x104u);
    } else {
      EXPECT_EQ(cycle.next_address, 0x104u);
      EXPECT_EQ(events(), 0x80u);
    }
  }
}

TEST_F(special, higher_trip_wins_the_others_become_events) {
  // The largest finite double added to itself overflows and is inexact.
  frame({0, 0, 0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF});
  set_rA(0x0900);
  load({instr(FADD, 1, 2, 3)});
  step();
  // Overflow is trip 5, so its handler is at 16 * 5 = #50. Inexact is enabled as well, but only
  // one trip is taken, so it is left as event bit #01.
  EXPECT_EQ(cycle.next_address, 0x50u);
  EXPECT_EQ(events(), 0x01u);
}

TEST_F(special, a_store_that_overflows_trips_with_the_aligned_address) {
  // 128 does not fit a signed byte, whose maximum is 127. The address is #1000 + 5 = #1005, and rY
  // reports it rounded down to a multiple of 8.
  frame({0, 128, 0x1000, 5});
  set_rA(0x4000);
  load({instr(STB, 1, 2, 3)});
  step();
  EXPECT_EQ(cycle.next_address, 0x20u);
  EXPECT_EQ(g[rY], 0x1000u);
  EXPECT_EQ(g[rZ], 128u);
  // Memory is big-endian, so the byte at #1005 is the second one of the tetra at #1004, in bits 16
  // to 23.
  EXPECT_EQ(memory_value(0x1004) >> 16 & 0xFF, 0x80u) << "the value is stored anyway";
}

// Each of the nine trips raised by a real instruction, with only its own
// trip enabled: the handler address, the trip registers, $255, and the
// other raised kinds left as event bits.
struct raised_trip_case {
  const char* name;
  tetra instruction;   // always performed at #100 with $2 = y and $3 = z
  octabyte y, z;
  tetra enable;        // rA's enable byte (rounding field near)
  octabyte handler;
  tetra events;        // rA's event bits afterwards
};

// Handlers are 16 bytes apart in trip order, #00 to #80. The FIX row keeps y at 0 because its Y
// field names no register, so the check that rY equals y still holds.
const raised_trip_case raised_trip_cases[] = {
    {"TRIP", instr(TRIP, 0, 2, 3), 0x22, 0x33, 0x0000, 0x00, 0x00},
    {"TRIP with every trip enabled", instr(TRIP, 0, 2, 3), 0x22, 0x33, 0xFF00, 0x00, 0x00},
    {"integer divide check", instr(DIV, 1, 2, 3), 12, 0, 0x8000, 0x10, 0x00},
    {"integer overflow", instr(ADD, 1, 2, 3), 0x7FFFFFFFFFFFFFFF, 1, 0x4000, 0x20, 0x00},
    // FIX $1,0,$3 of 2^63.
    {"float-to-fix overflow", instr(0x05, 1, 0, 3), 0, 0x43E0000000000000, 0x2000, 0x30, 0x00},
    // +infinity + -infinity.
    {"invalid", instr(FADD, 1, 2, 3), 0x7FF0000000000000, 0xFFF0000000000000, 0x1000, 0x40, 0x00},
    // 2^1000 * 2^100: overflow and inexact; inexact is an event.
    {"floating overflow", instr(0x10, 1, 2, 3), 0x7E70000000000000, 0x4630000000000000, 0x0800,
     0x50, 0x01},
    // 2^-600 * 2^-600 rounds to 0: underflow and inexact.
    {"floating underflow", instr(0x10, 1, 2, 3), 0x1A70000000000000, 0x1A70000000000000, 0x0400,
     0x60, 0x01},
    {"floating division by zero", instr(0x14, 1, 2, 3), 0x3FF0000000000000, 0, 0x0200, 0x70, 0x00},
    // 1 + 2^-60.
    {"floating inexact", instr(FADD, 1, 2, 3), 0x3FF0000000000000, 0x3C30000000000000, 0x0100,
     0x80, 0x00},
};

TEST_F(special, each_trip_raised_by_an_instruction) {
  for (const raised_trip_case& t : raised_trip_cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    frame({0, 0, t.y, t.z});
    g[255] = 0x5555;
    set_rA(t.enable);
    load({t.instruction});
    step();
    EXPECT_EQ(cycle.next_address, t.handler);
    EXPECT_EQ(g[rW], 0x104u);
    EXPECT_EQ(g[rX], 0x8000000000000000u | t.instruction);
    EXPECT_EQ(g[rY], t.y);
    EXPECT_EQ(g[rZ], t.z);
    EXPECT_EQ(g[rB], 0x5555u);
    EXPECT_EQ(g[255], 0u);
    EXPECT_EQ(events(), t.events);
    // The shift drops the event byte, which may have changed. After the floating overflow row rA
    // is #0801, and both sides give 8.
    EXPECT_EQ(g[rA] >> 8, octabyte(t.enable >> 8)) << "the enable byte stays";
  }
}

// --------------------------------------------------------------- TRAP

class trap_test : public stack_test {
 protected:
  // These pointers let the tests read back what the simulated program wrote. The simulator's
  // handles 2 and 5 hold the same streams, so the fixture must not close them itself.
  std::FILE* err = nullptr;
  std::FILE* file = nullptr;
  void SetUp() override {
    // The base SetUp has to come first, because the handles assigned below belong to the simulator
    // it prepares.
    stack_test::SetUp();
    err = std::tmpfile();
    file = std::tmpfile();
    io.sim_files[2] = {err, mode_write};
    io.sim_files[5] = {file, mode_read | mode_write | mode_binary | mode_update};
  }
  // The simulator closes the files its handles hold when it goes.
};

TEST_F(trap_test, halt_ends_the_run) {
  frame({0x99});
  g[255] = 0x1234;
  load({instr(TRAP, 0, 0, 0)});
  step();
  EXPECT_TRUE(cycle.halted);
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_STREQ(cycle.lhs_text, "");
  EXPECT_STREQ(cycle.rhs_text, "Halt(%z)");
  EXPECT_EQ(g[255], 0x1234u);
  EXPECT_EQ(g[rBB], 0x1234u);
  EXPECT_EQ(g[rWW], 0x104u);
  EXPECT_EQ(g[rXX], 0x8000000000000000u);
  // Y and Z are both 0 in this instruction, so rYY and rZZ both receive $0, which is #99.
  EXPECT_EQ(g[rYY], 0x99u);
  EXPECT_EQ(g[rZZ], 0x99u);
}

TEST_F(trap_test, trap_refusals) {
  struct trap_refusal {
    const char* name;
    octabyte address;
    tetra instruction;
  };
  // X must be 0, Y must name one of the primitives 0 to 10, and Halt takes only Z = 0 or 1. Z = 1
  // is the trip warning, meant for the handlers, which end at #8F, so #90 is already outside.
  const trap_refusal cases[] = {
      {"X nonzero", 0x100, instr(TRAP, 1, 0, 0)},
      {"no primitive 11", 0x100, instr(TRAP, 0, 11, 0)},
      {"no primitive 255", 0x100, instr(TRAP, 0, 255, 0)},
      {"Halt with Z = 2", 0x100, instr(TRAP, 0, 0, 2)},
      {"trip warning outside the handlers", 0x100, instr(TRAP, 0, 0, 1)},
      {"trip warning just past the handlers", 0x90, instr(TRAP, 0, 0, 1)},
  };
  for (const trap_refusal& t : cases) {
    SCOPED_TRACE(t.name);
    SetUp();
    g[255] = 0x1234;
    place(t.address, {t.instruction});
    cycle.next_address = t.address;
    debugger.interactive_mode = true;   // refused, but not halted
    step();
    EXPECT_STREQ(cycle.lhs_text, privileged);
    EXPECT_FALSE(cycle.halted);
    EXPECT_EQ(g[255], 0x1234u);
    EXPECT_EQ(stream_contents(err), "");
  }
}

TEST_F(trap_test, trip_warning_from_a_divide_check_handler) {
  frame({0, 0, 12, 0});
  set_rA(0x8000);
  place(0x10, {instr(TRAP, 0, 0, 1)});
  load({instr(DIV, 1, 2, 3)});
  // The first step performs the DIV and trips to #10, and the second performs the TRAP placed
  // there. The warning gives rW - 4 = #104 - 4 = #100, the address of the DIV.
  step(2);
  EXPECT_STREQ(cycle.lhs_text, "");
  EXPECT_EQ(stream_contents(err), "Warning: integer divide check at location 0000000000000100\n");
  EXPECT_EQ(cycle.next_address, 0x14u);
  EXPECT_FALSE(cycle.halted);
}

TEST_F(trap_test, trip_warning_names_the_handlers_trip_and_the_tripping_address) {
  // The last handler slot: #8C is in the inexact handler (#80 to #8F).
  g[rW] = 0x1238;
  place(0x8C, {instr(TRAP, 0, 0, 1)});
  cycle.next_address = 0x8C;
  // The handler follows from the address of the TRAP: #8C / 16 is 8, the inexact trip. The
  // location comes from rW, #1238 - 4 = #1234.
  step();
  EXPECT_STREQ(cycle.lhs_text, "");
  EXPECT_EQ(stream_contents(err), "Warning: floating point inexact at location 0000000000001234\n");
  EXPECT_EQ(cycle.next_address, 0x90u);
}

TEST_F(trap_test, trip_warning_needs_a_writable_handle_2) {
  struct handle_case {
    tetra mode;
    bool printed;
  };
  const handle_case cases[] = {{0, false}, {mode_read, false}, {mode_write, true},
                               {mode_read | mode_write | mode_binary, true}};
  for (const handle_case& t : cases) {
    SCOPED_TRACE(t.mode);
    SetUp();
    io.sim_files[2].mode = t.mode;
    // Called directly, the function prints the address it is given, without subtracting 4. Handle
    // 2 must include mode_write, otherwise nothing is printed.
    print_trip_warning(sim, 8, 0x123456789ABCDEF0);
    EXPECT_EQ(stream_contents(err),
              t.printed ? "Warning: floating point inexact at location 123456789abcdef0\n" : "");
  }
}

TEST_F(trap_test, three_argument_primitives_read_their_arguments_from_memory) {
  // Fwrite(5, M8[$255], M8[$255 + 8]) writes "hello" into the file.
  g[255] = 0x2000;
  // $255 points to two octabytes, the buffer address at #2000 and the size at #2008. A complete
  // Fwrite leaves 0 in $255, not the number of bytes.
  set_octa(0x2000, 0x3000);
  set_octa(0x2008, 5);
  memory_value(0x3000) = 0x68656C6C;   // "hell"
  memory_value(0x3004) = 0x6F000000;   // "o"
  load({instr(TRAP, 0, 6, 5)});
  step();
  EXPECT_STREQ(cycle.rhs_text, "$255 = Fwrite(%!z,M8[%#b]=%#q,M8[%#a]=%p) = %x");
  EXPECT_EQ(cycle.trap_arg1, 0x3000u);
  EXPECT_EQ(cycle.trap_arg2, 5u);
  EXPECT_EQ(cycle.b, 0x2000u);
  EXPECT_EQ(cycle.a, 0x2008u);
  EXPECT_EQ(cycle.z, 5u);
  EXPECT_EQ(g[255], 0u);
  EXPECT_EQ(g[rBB], 0u);
  EXPECT_EQ(cycle.x, 0u);
  EXPECT_EQ(stream_contents(file), "hello");
}

TEST_F(trap_test, arguments_are_the_tetras_at_the_address_and_four_beyond) {
  // An address that is not a multiple of 8 still reads b, b+4, b+8, b+12;
  // Fread on a closed handle then fails with -1 minus the size.
  g[255] = 0x2004;
  memory_value(0x2004) = 0x11;
  memory_value(0x2008) = 0x22;
  memory_value(0x200C) = 0x33;
  memory_value(0x2010) = 0x44;
  // The breakpoint sits on the last of the four tetras, so it is noticed only if the low half of
  // the second argument is checked as well.
  find_tetra(0x2010)->flags |= read_break;
  load({instr(TRAP, 0, 3, 9)});
  step();
  EXPECT_EQ(cycle.trap_arg1, 0x0000001100000022u);
  EXPECT_EQ(cycle.trap_arg2, 0x0000003300000044u);
  EXPECT_TRUE(cycle.break_requested) << "read breakpoint on an argument";
  // The size is the second argument, #0000003300000044, and the failed read returns -1 minus that
  // whole octabyte.
  EXPECT_EQ(g[255], octabyte(-1) - 0x0000003300000044u);
  EXPECT_EQ(g[rBB], g[255]);
}

TEST_F(trap_test, one_and_two_argument_primitives) {
  // Fputs(5, $255), Ftell(5), Fseek(5, $255), Ftell(5), Fclose(5), Fclose(5).
  g[255] = 0x3000;
  memory_value(0x3000) = 0x61626300;   // "abc"
  load({instr(TRAP, 0, 7, 5), instr(TRAP, 0, 10, 5), instr(SWYM, 0, 0, 0)});
  step();
  // Fputs stops at the zero byte, so it returns 3, the number of bytes written.
  EXPECT_EQ(g[255], 3u);
  EXPECT_EQ(g[rBB], 3u);
  EXPECT_STREQ(cycle.rhs_text, "$255 = Fputs(%!z,%#b) = %x");
  step();
  EXPECT_EQ(g[255], 3u) << "Ftell after three bytes";
  // Two steps have brought control to #108. The new instructions overwrite the SWYM there, so the
  // run continues through them without another load.
  place(0x108, {instr(TRAP, 0, 9, 5), instr(TRAP, 0, 10, 5), instr(TRAP, 0, 2, 5),
                instr(TRAP, 0, 2, 5)});
  // Fseek takes its target offset from $255, which still holds the result of Ftell and so has to
  // be set again. The Ftell that follows must then report 1.
  g[255] = 1;
  step();
  EXPECT_EQ(g[255], 0u) << "Fseek to 1";
  step();
  EXPECT_EQ(g[255], 1u);
  step();
  EXPECT_EQ(g[255], 0u) << "Fclose";
  step();
  EXPECT_EQ(g[255], neg_one_octa) << "Fclose of a closed handle";
  file = std::tmpfile();   // the old one was closed by the program
  EXPECT_EQ(stream_contents(err), "");
}

}  // namespace
