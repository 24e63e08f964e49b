// The opcode table checked against the rules of the machine's instruction
// list: the costs and special registers it names, the names and formats
// that follow from each family's pattern, and the pairs.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/opcodes.h"

namespace {

// The eight conditions of the branches, conditional sets and zero-or-sets,
// in opcode order, with the test their trace formats print.
struct condition {
  const char* name;
  const char* test;
};
const condition conditions[8] = {
    {"N", "<0"}, {"Z", "==0"}, {"P", ">0"},  {"OD", " odd"},
    {"NN", ">=0"}, {"NZ", "!=0"}, {"NP", "<=0"}, {"EV", " even"},
};

std::map<int, int> tally(int (*field)(const opcode_info&)) {
  std::map<int, int> counts;
  for (const opcode_info& row : opcode_table) counts[field(row)]++;
  return counts;
}

// Every row costs one oop and no mems unless the instruction list says
// otherwise: the floating operations 4 (divide and square root 40), the
// multiplications 10 and divisions 60, TRAP, TRIP and RESUME 5, GO, PUSHGO
// and POP 3, CSWAP 2; the loads and stores one mem, CSWAP two, SAVE and
// UNSAVE twenty.
TEST(opcode_table, costs_are_those_of_the_instruction_list) {
  const std::map<int, int> oops = {{1, 219}, {2, 2}, {3, 5}, {4, 17}, {5, 3}, {10, 4}, {40, 2}, {60, 4}};
  const std::map<int, int> mems = {{0, 206}, {1, 46}, {2, 2}, {20, 2}};
  EXPECT_EQ(tally([](const opcode_info& r) { return int(r.oops); }), oops);
  EXPECT_EQ(tally([](const opcode_info& r) { return int(r.mems); }), mems);
  EXPECT_EQ(opcode_table[0x14].oops, 40);  // FDIV
  EXPECT_EQ(opcode_table[0x15].oops, 40);  // FSQRT
  EXPECT_EQ(opcode_table[0x94].mems, 2);   // CSWAP
  EXPECT_EQ(opcode_table[0xfa].mems, 20);  // SAVE
  EXPECT_EQ(opcode_table[0xfb].mems, 20);  // UNSAVE
}

// The special register that becomes operand b: rE for the epsilon
// comparisons, rD for unsigned division, rM for MUX, rJ for POP, and 255
// for TRAP and TRIP.
TEST(opcode_table, third_operands_are_their_special_registers) {
  const std::map<int, std::set<std::string>> expected = {
      {1, {"DIVU", "DIVUI"}}, {2, {"FCMPE", "FUNE", "FEQLE"}}, {4, {"POP"}},
      {5, {"MUX", "MUXI"}},   {255, {"TRAP", "TRIP"}},
  };
  std::map<int, std::set<std::string>> found;
  for (const opcode_info& row : opcode_table)
    if (row.third != 0) found[row.third].insert(row.name);
  EXPECT_EQ(found, expected);
}

// Branches (#40..#5F), conditional sets (#60..#6F) and zero-or-sets
// (#70..#7F) are named and traced by their condition.
TEST(opcode_table, conditional_families_follow_their_conditions) {
  for (int k = 0; k < 8; k++) {
    const condition& c = conditions[k];
    SCOPED_TRACE(c.name);
    const std::string branch_format = std::string("%b") + c.test + "? %t%g";
    for (const std::string prefix : {"B", "PB"}) {
      const int op = (prefix == "B" ? 0x40 : 0x50) + 2 * k;
      EXPECT_EQ(opcode_table[op].name, prefix + c.name);
      EXPECT_EQ(opcode_table[op + 1].name, prefix + c.name + "B");
      EXPECT_EQ(opcode_table[op].flags, 0x50);
      EXPECT_EQ(opcode_table[op].trace_format, branch_format);
    }
    EXPECT_EQ(opcode_table[0x60 + 2 * k].name, std::string("CS") + c.name);
    EXPECT_EQ(opcode_table[0x60 + 2 * k].flags, 0x3a);
    EXPECT_EQ(opcode_table[0x60 + 2 * k].trace_format, std::string("%l = %y") + c.test + "? %z: %b = %x");
    EXPECT_EQ(opcode_table[0x70 + 2 * k].name, std::string("ZS") + c.name);
    EXPECT_EQ(opcode_table[0x70 + 2 * k].flags, 0x2a);
    EXPECT_EQ(opcode_table[0x70 + 2 * k].trace_format, std::string("%l = %y") + c.test + "? %z: 0 = %x");
  }
}

// LD and ST (#80..#8F, #A0..#AF) by size B, W, T, O, each signed and
// unsigned: a load writes $X and costs a mem, a store reads it.
TEST(opcode_table, loads_and_stores_are_named_by_size_and_sign) {
  const char* sizes[] = {"B", "W", "T", "O"};
  for (int k = 0; k < 16; k++) {
    const std::string suffix = std::string(sizes[k / 4]) + (k & 2 ? "U" : "") + (k & 1 ? "I" : "");
    SCOPED_TRACE(suffix);
    const opcode_info& load = opcode_table[0x80 + k];
    const opcode_info& store = opcode_table[0xa0 + k];
    EXPECT_EQ(load.name, "LD" + suffix);
    EXPECT_EQ(store.name, "ST" + suffix);
    EXPECT_EQ(load.flags, k & 1 ? 0x29 : 0x2a);
    EXPECT_EQ(store.flags, k & 1 ? 0x19 : 0x1a);
    EXPECT_EQ(load.mems, 1);
    EXPECT_EQ(store.mems, 1);
    const std::string width = "M" + std::to_string(1 << (k / 4)) + "[";
    EXPECT_EQ(std::string(load.trace_format).find(width), 5u) << load.trace_format;
    EXPECT_EQ(std::string(store.trace_format).find(width), 0u) << store.trace_format;
  }
}

// #E0..#EF: SET, INC, OR and ANDN on the high, medium-high, medium-low and
// low wyde; only SET ignores $X's old value.
TEST(opcode_table, wyde_immediates_are_named_by_operation_and_wyde) {
  const char* operations[] = {"SET", "INC", "OR", "ANDN"};
  const char* wydes[] = {"H", "MH", "ML", "L"};
  for (int k = 0; k < 16; k++) {
    const opcode_info& row = opcode_table[0xe0 + k];
    EXPECT_EQ(row.name, std::string(operations[k / 4]) + wydes[k % 4]);
    EXPECT_EQ(row.flags, k < 4 ? 0x20 : 0x30) << row.name;
  }
}

// The backslash of the ANDN formats is one character, not an escape pair.
TEST(opcode_table, backslash_in_format_is_one_character) {
  EXPECT_EQ(std::string(opcode_table[0xcb].trace_format),
            std::string("%l = %#y ") + char(92) + " %z = %#x");
  EXPECT_EQ(std::string(opcode_table[0xef].trace_format).find("\\\\"), std::string::npos);
}

TEST(opcode_table, every_byte_has_a_distinct_name_and_a_format) {
  std::set<std::string> names;
  for (int op = 0; op < 256; op++) {
    ASSERT_NE(opcode_table[op].name, nullptr) << op;
    ASSERT_NE(opcode_table[op].trace_format, nullptr) << op;
    EXPECT_NE(opcode_table[op].name[0], '\0') << op;
    names.insert(opcode_table[op].name);
  }
  EXPECT_EQ(names.size(), 256u);
}

// In a register/immediate pair the odd row is named with a trailing I and
// differs only in taking Z as a byte instead of a register.
TEST(opcode_table, immediate_pairs_differ_only_in_the_z_bits) {
  int pairs = 0;
  for (int op = 0; op < 256; op += 2) {
    const opcode_info& even = opcode_table[op];
    const opcode_info& odd = opcode_table[op + 1];
    if (std::string(odd.name) != std::string(even.name) + "I") continue;
    pairs++;
    SCOPED_TRACE(even.name);
    EXPECT_TRUE(even.flags & z_register);
    EXPECT_FALSE(even.flags & z_immediate);
    EXPECT_EQ(odd.flags, (even.flags & ~z_register) | z_immediate);
    EXPECT_EQ(odd.third, even.third);
    EXPECT_EQ(odd.mems, even.mems);
    EXPECT_EQ(odd.oops, even.oops);
  }
  // FLOT..SFLOTU 4, MUL..SRU 20, CS and ZS 16, loads to GO 16, stores to
  // PUSHGO 16, OR..MXOR 16, and PUT.
  EXPECT_EQ(pairs, 89);
}

// The two members of a relative pair differ only in the direction of the
// offset: same flags, costs and format, the odd one named with a trailing B.
TEST(opcode_table, relative_pairs_differ_only_in_direction) {
  const int relative_pairs[] = {0x40, 0x42, 0x44, 0x46, 0x48, 0x4a, 0x4c, 0x4e, 0x50, 0x52, 0x54,
                                0x56, 0x58, 0x5a, 0x5c, 0x5e, 0xf0, 0xf2, 0xf4};
  for (int op : relative_pairs) {
    const opcode_info& forward = opcode_table[op];
    const opcode_info& backward = opcode_table[op + 1];
    SCOPED_TRACE(forward.name);
    EXPECT_TRUE(forward.flags & relative_address);
    EXPECT_EQ(std::string(backward.name), std::string(forward.name) + "B");
    EXPECT_EQ(backward.flags, forward.flags);
    EXPECT_EQ(backward.mems, forward.mems);
    EXPECT_EQ(backward.oops, forward.oops);
    EXPECT_STREQ(backward.trace_format, forward.trace_format);
  }
  int relative_rows = 0;
  for (int op = 0; op < 256; op++) relative_rows += (opcode_table[op].flags & relative_address) != 0;
  EXPECT_EQ(relative_rows, 38);
}

}  // namespace
