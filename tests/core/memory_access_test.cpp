// Loads, stores, CSWAP, the cache hints and LDVTS through the cycle.
#include <ostream>

#include "core_fixture.h"

namespace {

// Sets up memory and global registers by hand, performs one or a few instructions and compares
// registers, memory, event bits and stop flags with worked-out values. Two parameterised tables
// cover the plain loads and stores: each case places one instruction, steps once and checks the
// field taken or replaced at this address. The other tests cover compare-and-swap, the cache
// hints, LDVTS, refused privileged addresses and memory breakpoints. Registers and memory have to
// be set before step(), and the breakpoint test calls SetUp again so that its cases do not inherit
// flags.
constexpr octabyte base = 0x1000;

// The octabyte at #1000 holds the bytes 80 7F FF 01 89 AB CD EF.
constexpr octabyte pattern = 0x807FFF0189ABCDEF;

struct load_case {
  const char* name;
  int op;        // the immediate form: $202 = M[$200 + offset]
  int offset;
  // The whole register expected afterwards. Signed forms repeat the field's top bit upward,
  // unsigned forms fill with zeros, and LDHT leaves the low half zero.
  octabyte x;
};

// Named by its case in test names and messages, not as raw bytes.
void PrintTo(const load_case& c, std::ostream* os) { *os << c.name; }

// An offset is rounded down to a multiple of the field size. LDW at 3 therefore takes bytes 2 and
// 3, FF 01, and its leading one bit extends to #FFFFFFFFFFFFFF01, while LDWU at 3 gives #FF01.
const load_case load_cases[] = {
    {"LDB byte 0 negative", 0x81, 0, 0xFFFFFFFFFFFFFF80},
    {"LDB byte 1", 0x81, 1, 0x7F},
    {"LDB byte 2 is -1", 0x81, 2, neg_one_octa},
    {"LDB byte 3", 0x81, 3, 0x01},
    {"LDB byte 7", 0x81, 7, 0xFFFFFFFFFFFFFFEF},
    {"LDBU byte 0", 0x83, 0, 0x80},
    {"LDBU byte 2 is 255", 0x83, 2, 0xFF},
    {"LDBU byte 5", 0x83, 5, 0xAB},
    {"LDW at 0", 0x85, 0, 0xFFFFFFFFFFFF807F},
    {"LDW at 1 reads the wyde at 0", 0x85, 1, 0xFFFFFFFFFFFF807F},
    {"LDW at 2", 0x85, 2, 0xFFFFFFFFFFFFFF01},
    {"LDW at 3", 0x85, 3, 0xFFFFFFFFFFFFFF01},
    {"LDWU at 3", 0x87, 3, 0xFF01},
    {"LDWU at 4", 0x87, 4, 0x89AB},
    {"LDW at 6", 0x85, 6, 0xFFFFFFFFFFFFCDEF},
    {"LDT at 0", 0x89, 0, 0xFFFFFFFF807FFF01},
    {"LDT at 3 reads the tetra at 0", 0x89, 3, 0xFFFFFFFF807FFF01},
    {"LDT at 7", 0x89, 7, 0xFFFFFFFF89ABCDEF},
    {"LDTU at 2", 0x8B, 2, 0x807FFF01},
    {"LDHT at 5", 0x93, 5, 0x89ABCDEF00000000},
    {"LDHT at 0", 0x93, 0, 0x807FFF0100000000},
    {"LDO at 5", 0x8D, 5, pattern},
    {"LDOU at 7", 0x8F, 7, pattern},
    {"LDUNC at 1", 0x97, 1, pattern},
};

class load_table : public core_cycle, public ::testing::WithParamInterface<load_case> {};

TEST_P(load_table, extends_and_aligns) {
  const load_case& c = GetParam();
  set_octa(base, pattern);
  g[200] = base;
  load({instr(c.op, 202, 200, c.offset)});
  step();
  EXPECT_EQ(g[202], c.x);
  EXPECT_FALSE(cycle.break_requested);
  // The high tetra of rC counts mems and the low one oops, so an offset that caused a second
  // access would change this value.
  EXPECT_EQ(g[rC], 0x0000000100000001u);   // one mem, one oop
}

INSTANTIATE_TEST_SUITE_P(all, load_table, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(core_cycle, register_forms_of_loads_add_y_and_z) {
  set_octa(0x2008, 0x1122334455667788);
  g[200] = 0x2000;
  g[201] = 0xB;   // LDT at #200B reads the tetra at #2008
  // Both instructions form the address #2000 + #B = #200B. LDT clears its low two bits and LDO its
  // low three, and here both arrive at #2008.
  load({instr(0x88, 202, 200, 201), instr(0x8C, 203, 200, 201)});
  step(2);
  EXPECT_EQ(g[202], 0x11223344u);
  EXPECT_EQ(g[203], 0x1122334455667788u);
  EXPECT_EQ(cycle.w, 0x2008u);   // the octabyte load aligned w
}

TEST_F(core_cycle, short_float_load_is_exact) {
  memory_value(base) = 0x3F800000;      // 1.0 as a short float
  memory_value(base + 4) = 0xC0490FDB;  // -3.14159274 as a short float
  g[200] = base;
  load({instr(0x91, 202, 200, 0), instr(0x91, 203, 200, 4)});
  step(2);
  EXPECT_EQ(g[202], 0x3FF0000000000000u);
  // The short exponent #80 means 2^1, which is #400 in the long format, and the fraction #490FDB
  // moves left 29 bits to #921FB60000000. No bits are lost, so no event is expected.
  EXPECT_EQ(g[203], 0xC00921FB60000000u);    // the same value widened
  EXPECT_EQ(events(), 0u);
}

struct store_case {
  const char* name;
  int op;          // immediate form: M[$200 + offset] = $201 (STCO: X)
  int offset;
  octabyte b;
  octabyte after;  // the octabyte at #1000 afterwards (it starts as 11 22 .. 88)
  // The expected event bits: #40 when a signed store's value does not fit its field, otherwise 0.
  tetra events;
};

// Named by its case in test names and messages, not as raw bytes.
void PrintTo(const store_case& c, std::ostream* os) { *os << c.name; }

// An overflowing store still writes the low bits. STB of 128 exceeds the signed byte range of -128
// to 127, so it raises #40, yet byte 0 becomes #80. STW of #12345 at 2 likewise leaves #2345
// there. STHT takes the high tetra of the register, and its offset 6 rounds down to 4.
const store_case store_cases[] = {
    {"STB 128 overflows", 0xA1, 0, 128, 0x8022334455667788, 0x40},
    {"STBU 128 fits", 0xA3, 3, 128, 0x1122338055667788, 0},
    {"STB -128 fits", 0xA1, 5, octabyte(-128), 0x1122334455807788, 0},
    {"STB 255 overflows", 0xA1, 7, 255, 0x11223344556677FF, 0x40},
    {"STW at 2 too wide", 0xA5, 2, 0x12345, 0x1122234555667788, 0x40},
    {"STW -1 at 3 goes to 2", 0xA5, 3, neg_one_octa, 0x1122FFFF55667788, 0},
    {"STWU at 6", 0xA7, 6, 0xFFFFABCD, 0x112233445566ABCD, 0},
    {"STT sign-extended fits", 0xA9, 4, 0xFFFFFFFF80000000, 0x1122334480000000, 0},
    {"STT 2^31 overflows", 0xA9, 0, 0x80000000, 0x8000000055667788, 0x40},
    {"STTU at 1", 0xAB, 1, 0x123456789, 0x2345678955667788, 0},
    {"STHT at 6", 0xB3, 6, 0xDEADBEEF00000001, 0x11223344DEADBEEF, 0},
    {"STO at 7", 0xAD, 7, 0x0102030405060708, 0x0102030405060708, 0},
    {"STOU at 3", 0xAF, 3, neg_one_octa, neg_one_octa, 0},
    {"STUNC", 0xB7, 0, 42, 42, 0},
    {"STSF of 1.0", 0xB1, 4, 0x3FF0000000000000, 0x112233443F800000, 0},
};

class store_table : public core_cycle, public ::testing::WithParamInterface<store_case> {};

TEST_P(store_table, replaces_only_its_field) {
  const store_case& c = GetParam();
  set_octa(base, 0x1122334455667788);
  set_octa(base + 8, 0x99AABBCCDDEEFF00);
  g[200] = base;
  g[201] = c.b;
  load({instr(c.op, 201, 200, c.offset)});
  step();
  EXPECT_EQ(octa_at(base), c.after);
  EXPECT_EQ(octa_at(base + 8), 0x99AABBCCDDEEFF00u) << "the next octabyte is untouched";
  EXPECT_EQ(events(), c.events);
  EXPECT_EQ(g[201], c.b) << "a store writes no register";
  EXPECT_EQ(cycle.w, base) << "w is aligned after the store";
  // Within the table this selects the stores narrower than an octabyte, including STSF and STHT.
  // For them a must hold the whole merged octabyte. STO, STOU and STUNC have no old bytes to
  // merge, and the test leaves their a unchecked.
  if (c.op < 0xAC || c.op == 0xB1 || c.op == 0xB3) {
    EXPECT_EQ(cycle.a, c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(all, store_table, ::testing::ValuesIn(store_cases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(core_cycle, stco_stores_its_x_field) {
  set_octa(base, neg_one_octa);
  g[200] = base;
  load({instr(0xB5, 200, 200, 5)});   // STCOI 200,$200,5
  step();
  // #C8 is 200, the number in the X field itself. Storing the contents of $200 instead would leave
  // #1000 here.
  EXPECT_EQ(octa_at(base), 0xC8u);
  EXPECT_EQ(g[200], base);
}

TEST_F(core_cycle, cswap_both_ways) {
  set_octa(base, 1234);
  g[200] = base;
  g[202] = 777;     // the new value
  g[rP] = 1234;     // matches memory
  load({instr(0x95, 202, 200, 0), instr(0x95, 202, 200, 0)});
  step();
  EXPECT_EQ(g[202], 1u);
  EXPECT_EQ(octa_at(base), 777u);
  EXPECT_EQ(g[rP], 1234u);
  EXPECT_EQ(g[rC], 0x0000000200000002u);   // 2 mems, 2 oops
  // Now memory holds 777 and rP still 1234: the swap fails.
  g[202] = 555;
  // The comparison of 777 with 1234 fails, so 555 is not stored. Instead rP takes the value found
  // in memory, and $202 becomes 0 to report the failure.
  step();
  EXPECT_EQ(g[202], 0u);
  EXPECT_EQ(octa_at(base), 777u);
  EXPECT_EQ(g[rP], 777u);
  EXPECT_EQ(cycle.b, 777u);
}

TEST_F(core_cycle, cache_hints_compute_a_range_and_touch_nothing) {
  g[200] = 0x5000;
  g[201] = 0x20;
  g[7] = 0x99;
  const int ops[] = {0x9A, 0x9C, 0xB8, 0xBA, 0xBC};
  for (int op : ops) {
    cycle.next_address = 0x100;
    place(0x100, {instr(op, 7, 200, 201)});
    step();
    // The last address of the hinted range is $Y + $Z + X = #5000 + #20 + 7. X counts as a plain
    // number; using the contents of $7, #99, would give #50B9.
    EXPECT_EQ(cycle.x, 0x5027u) << op;
    EXPECT_FALSE(cycle.halted) << op;
  }
  EXPECT_EQ(g[7], 0x99u);
  EXPECT_EQ(memory.last_chunk->key, 0u) << "only the text segment was looked up";
}

TEST_F(core_cycle, ldvts_is_privileged) {
  g[202] = 3;
  load({instr(0x98, 202, 0, 0)});
  step();
  EXPECT_STREQ(compose_lhs_text(), "!privileged");
  EXPECT_TRUE(cycle.halted);
  EXPECT_TRUE(cycle.break_requested);
  EXPECT_EQ(g[202], 3u);
}

TEST_F(core_cycle, privileged_data_addresses_refuse_after_the_access) {
  g[200] = 0x8000000000000000;
  g[201] = 0xABCD;
  g[202] = 5;
  // A nonzero value that the refused load would bring in, so an unchanged 5 in $202 proves that
  // the register write was held back.
  set_octa(0x8000000000000008, 99);
  load({instr(0xAD, 201, 200, 0), instr(0x8D, 202, 200, 8)});
  step();
  EXPECT_EQ(octa_at(0x8000000000000000), 0xABCDu) << "the store happened";
  EXPECT_STREQ(compose_lhs_text(), "!privileged");
  cycle.halted = false;
  step();
  EXPECT_EQ(g[202], 5u) << "a refused load writes nothing";
  EXPECT_STREQ(compose_lhs_text(), "!privileged");
}

// Memory holds 42 and rP holds 1, so the comparison fails and rP is updated before the refusal
// takes effect. $202 keeps 9 rather than receiving the 0 of an ordinary failed swap.
TEST_F(core_cycle, refused_failing_cswap_has_changed_rp) {
  set_octa(0x8000000000000000, 42);
  g[200] = 0x8000000000000000;
  g[202] = 9;
  g[rP] = 1;
  load({instr(0x95, 202, 200, 0)});
  step();
  EXPECT_EQ(g[rP], 42u);
  EXPECT_EQ(g[202], 9u);
  EXPECT_STREQ(compose_lhs_text(), "!privileged");
}

TEST_F(core_cycle, read_and_write_breakpoints) {
  struct {
    const char* name;
    tetra inst;
    // The address of the tetra that carries the flag. Several cases flag base + 4 to show that an
    // octabyte access has to consult both of its tetras, while a tetra access consults only its
    // own.
    octabyte flagged;
    byte flag;
    bool stops;
  } cases[] = {
      {"LDO meets read break on second tetra", instr(0x8D, 202, 200, 0), base + 4, read_break, true},
      {"LDT of first tetra does not", instr(0x89, 202, 200, 0), base + 4, read_break, false},
      {"LDB meets read break", instr(0x81, 202, 200, 3), base, read_break, true},
      {"LDO ignores a write break", instr(0x8D, 202, 200, 0), base, write_break, false},
      {"STB meets write break", instr(0xA1, 201, 200, 1), base, write_break, true},
      {"STO meets write break on second tetra", instr(0xAD, 201, 200, 0), base + 4, write_break, true},
      {"STT ignores a read break", instr(0xA9, 201, 200, 0), base, read_break, false},
      {"CSWAP reads", instr(0x95, 202, 200, 0), base + 4, read_break, true},
      {"failing CSWAP writes nothing", instr(0x95, 202, 200, 0), base, write_break, false},
  };
  for (const auto& k : cases) {
    // A fresh state for each case: a flag or a break request left by the previous one would
    // falsify the result.
    SetUp();
    g[200] = base;
    // The untouched memory at base is zero, so rP = 1 makes both CSWAP cases fail. They read
    // without storing, which is why the read break stops them and the write break does not.
    g[rP] = 1;
    find_tetra(k.flagged)->flags = k.flag;
    load({k.inst});
    step();
    EXPECT_EQ(cycle.break_requested, k.stops) << k.name;
    EXPECT_EQ(cycle.tracing, k.stops) << k.name;
    EXPECT_FALSE(cycle.halted) << k.name;
  }
}

TEST_F(core_cycle, succeeding_cswap_meets_its_write_break) {
  find_tetra(base)->flags = write_break;
  g[200] = base;
  // Zero matches the untouched memory, so the swap succeeds and really writes. $202 held 0 and is
  // expected to become 1, which confirms that path.
  g[rP] = 0;
  load({instr(0x95, 202, 200, 0)});
  step();
  EXPECT_EQ(g[202], 1u);
  EXPECT_TRUE(cycle.break_requested);
}

}  // namespace
