// Rows of the opcode table checked against the machine's instruction list,
// copied by hand, one or more from every family.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/opcodes.h"

namespace {

struct row {
  int op;
  const char* name;
  int flags, third, mems, oops;
  const char* format;
};

const row expected_rows[] = {
    {0x00, "TRAP", 0x0a, 255, 0, 5, "%r"},
    {0x01, "FCMP", 0x2a, 0, 0, 1, "%l = %.y cmp %.z = %x"},
    {0x04, "FADD", 0x2a, 0, 0, 4, "%l = %.y %(+%) %.z = %.x"},
    {0x05, "FIX", 0x26, 0, 0, 4, "%l = %(fix%) %.z = %x"},
    {0x07, "FIXU", 0x26, 0, 0, 4, "%l = %(fix%) %.z = %#x"},
    {0x0a, "FLOTU", 0x26, 0, 0, 4, "%l = %(flot%) %#z = %.x"},
    {0x0b, "FLOTUI", 0x25, 0, 0, 4, "%l = %(flot%) %z = %.x"},
    {0x0d, "SFLOTI", 0x25, 0, 0, 4, "%l = %(sflot%) %z = %.x"},
    {0x0e, "SFLOTU", 0x26, 0, 0, 4, "%l = %(sflot%) %#z = %.x"},
    {0x11, "FCMPE", 0x2a, 2, 0, 4, "%l = %.y cmp %.z (%.b)) = %x"},
    {0x12, "FUNE", 0x2a, 2, 0, 1, "%l = [%.y(||)%.z (%.b)] = %x"},
    {0x13, "FEQLE", 0x2a, 2, 0, 4, "%l = [%.y(==)%.z (%.b)] = %x"},
    {0x14, "FDIV", 0x2a, 0, 0, 40, "%l = %.y %(/%) %.z = %.x"},
    {0x15, "FSQRT", 0x26, 0, 0, 40, "%l = %(sqrt%) %.z = %.x"},
    {0x17, "FINT", 0x26, 0, 0, 4, "%l = %(int%) %.z = %.x"},
    {0x19, "MULI", 0x29, 0, 0, 10, "%l = %y * %z = %x"},
    {0x1a, "MULU", 0x2a, 0, 0, 10, "%l = %#y * %#z = %#x, rH=%#a"},
    {0x1d, "DIVI", 0x29, 0, 0, 60, "%l = %y / %z = %x, rR=%a"},
    {0x1e, "DIVU", 0x2a, 1, 0, 60, "%l = %#b%0y / %#z = %#x, rR=%#a"},
    {0x1f, "DIVUI", 0x29, 1, 0, 60, "%l = %#b%0y / %z = %#x, rR=%#a"},
    {0x20, "ADD", 0x2a, 0, 0, 1, "%l = %y + %z = %x"},
    {0x23, "ADDUI", 0x29, 0, 0, 1, "%l = %#y + %z = %#x"},
    {0x2e, "16ADDU", 0x2a, 0, 0, 1, "%l = %#y <<4+ %#z = %#x"},
    {0x29, "2ADDUI", 0x29, 0, 0, 1, "%l = %#y <<1+ %z = %#x"},
    {0x33, "CMPUI", 0x29, 0, 0, 1, "%l = %#y cmp %z = %x"},
    {0x34, "NEG", 0x26, 0, 0, 1, "%l = %y - %z = %x"},
    {0x37, "NEGUI", 0x25, 0, 0, 1, "%l = %y - %z = %#x"},
    {0x38, "SL", 0x2a, 0, 0, 1, "%l = %y << %#z = %x"},
    {0x3f, "SRUI", 0x29, 0, 0, 1, "%l = %#y >> %z = %#x"},
    {0x40, "BN", 0x50, 0, 0, 1, "%b<0? %t%g"},
    {0x47, "BODB", 0x50, 0, 0, 1, "%b odd? %t%g"},
    {0x4a, "BNZ", 0x50, 0, 0, 1, "%b!=0? %t%g"},
    {0x5d, "PBNPB", 0x50, 0, 0, 1, "%b<=0? %t%g"},
    {0x5e, "PBEV", 0x50, 0, 0, 1, "%b even? %t%g"},
    {0x61, "CSNI", 0x39, 0, 0, 1, "%l = %y<0? %z: %b = %x"},
    {0x6e, "CSEV", 0x3a, 0, 0, 1, "%l = %y even? %z: %b = %x"},
    {0x72, "ZSZ", 0x2a, 0, 0, 1, "%l = %y==0? %z: 0 = %x"},
    {0x7b, "ZSNZI", 0x29, 0, 0, 1, "%l = %y!=0? %z: 0 = %x"},
    {0x80, "LDB", 0x2a, 0, 1, 1, "%l = M1[%#y+%#z] = %x"},
    {0x87, "LDWUI", 0x29, 0, 1, 1, "%l = M2[%#y%?+] = %#x"},
    {0x8c, "LDO", 0x2a, 0, 1, 1, "%l = M8[%#y+%#z] = %x"},
    {0x91, "LDSFI", 0x29, 0, 1, 1, "%l = (M4[%#y%?+]) = %.x"},
    {0x92, "LDHT", 0x2a, 0, 1, 1, "%l = M4[%#y+%#z]<<32 = %#x"},
    {0x94, "CSWAP", 0x3a, 0, 2, 2, "%l = [M8[%#y+%#z]==%a] = %x, %r"},
    {0x97, "LDUNCI", 0x29, 0, 1, 1, "%l = M8[%#y%?+] = %#x"},
    {0x98, "LDVTS", 0x2a, 0, 0, 1, ""},
    {0x99, "LDVTSI", 0x29, 0, 0, 1, ""},
    {0x9a, "PRELD", 0x0a, 0, 0, 1, "[%#y+%#z .. %#x]"},
    {0x9d, "PREGOI", 0x09, 0, 0, 1, "[%#y%?+ .. %#x]"},
    {0x9e, "GO", 0x2a, 0, 0, 3, "%l = %#x, -> %#y+%#z"},
    {0xa0, "STB", 0x1a, 0, 1, 1, "M1[%#y+%#z] = %b, M8[%#w]=%#a"},
    {0xab, "STTUI", 0x19, 0, 1, 1, "M4[%#y%?+] = %#b, M8[%#w]=%#a"},
    {0xad, "STOI", 0x19, 0, 1, 1, "M8[%#y%?+] = %b"},
    {0xb0, "STSF", 0x1a, 0, 1, 1, "%(M4[%#y+%#z]%) = %.b, M8[%#w]=%#a"},
    {0xb3, "STHTI", 0x19, 0, 1, 1, "M4[%#y%?+] = %#b>>32, M8[%#w]=%#a"},
    {0xb4, "STCO", 0x0a, 0, 1, 1, "M8[%#y+%#z] = %b"},
    {0xb7, "STUNCI", 0x19, 0, 1, 1, "M8[%#y%?+] = %#b"},
    {0xbc, "SYNCID", 0x0a, 0, 0, 1, "[%#y+%#z .. %#x]"},
    {0xbe, "PUSHGO", 0x8a, 0, 0, 3, "%lrO=%#b, rL=%a, rJ=%#x, -> %#y+%#z"},
    {0xbf, "PUSHGOI", 0x89, 0, 0, 3, "%lrO=%#b, rL=%a, rJ=%#x, -> %#y%?+"},
    {0xc3, "ORNI", 0x29, 0, 0, 1, "%l = %#y |~ %z = %#x"},
    {0xca, "ANDN", 0x2a, 0, 0, 1, "%l = %#y \\ %#z = %#x"},
    {0xcf, "NXORI", 0x29, 0, 0, 1, "%l = %#y ~^ %z = %#x"},
    {0xd4, "TDIF", 0x2a, 0, 0, 1, "%l = %#y tdif %#z = %#x"},
    {0xd8, "MUX", 0x2a, 5, 0, 1, "%l = %#b? %#y: %#z = %#x"},
    {0xd9, "MUXI", 0x29, 5, 0, 1, "%l = %#b? %#y: %z = %#x"},
    {0xda, "SADD", 0x2a, 0, 0, 1, "%l = nu(%#y\\%#z) = %x"},
    {0xdb, "SADDI", 0x29, 0, 0, 1, "%l = nu(%#y%?\\) = %x"},
    {0xdf, "MXORI", 0x29, 0, 0, 1, "%l = %#y mxor %z = %#x"},
    {0xe1, "SETMH", 0x20, 0, 0, 1, "%l = %#z"},
    {0xe7, "INCL", 0x30, 0, 0, 1, "%l = %#y + %#z = %#x"},
    {0xea, "ORML", 0x30, 0, 0, 1, "%l = %#y | %#z = %#x"},
    {0xec, "ANDNH", 0x30, 0, 0, 1, "%l = %#y \\ %#z = %#x"},
    {0xf0, "JMP", 0x40, 0, 0, 1, "-> %#z"},
    {0xf3, "PUSHJB", 0xc0, 0, 0, 1, "%lrO=%#b, rL=%a, rJ=%#x, -> %#z"},
    {0xf4, "GETA", 0x60, 0, 0, 1, "%l = %#z"},
    {0xf6, "PUT", 0x02, 0, 0, 1, "%s = %r"},
    {0xf7, "PUTI", 0x01, 0, 0, 1, "%s = %r"},
    {0xf8, "POP", 0x80, 4, 0, 3, "%lrL=%a, rO=%#b, -> %#y%?+"},
    {0xf9, "RESUME", 0x00, 0, 0, 5, "{%#b} -> %#z"},
    {0xfa, "SAVE", 0x20, 0, 20, 1, "%l = %#x"},
    {0xfb, "UNSAVE", 0x82, 0, 20, 1, "%#z: rG=%x, ..., rL=%a"},
    {0xfc, "SYNC", 0x01, 0, 0, 1, ""},
    {0xfd, "SWYM", 0x00, 0, 0, 1, ""},
    {0xfe, "GET", 0x20, 0, 0, 1, "%l = %s = %#x"},
    {0xff, "TRIP", 0x0a, 255, 0, 5, "rY=%#y, rZ=%#z, rB=%#b, g[255]=0"},
};

TEST(OpcodeTable, SelectedRowsMatchTheInstructionList) {
  for (const row& r : expected_rows) {
    const opcode_info& info = opcode_table[r.op];
    SCOPED_TRACE(r.name);
    ASSERT_NE(info.name, nullptr);
    ASSERT_NE(info.trace_format, nullptr);
    EXPECT_STREQ(info.name, r.name);
    EXPECT_EQ(info.flags, r.flags);
    EXPECT_EQ(info.third, r.third);
    EXPECT_EQ(info.mems, r.mems);
    EXPECT_EQ(info.oops, r.oops);
    EXPECT_STREQ(info.trace_format, r.format);
  }
}

// The backslash of the ANDN formats is one character, not an escape pair.
TEST(OpcodeTable, BackslashInFormatIsOneCharacter) {
  EXPECT_EQ(std::string(opcode_table[0xcb].trace_format),
            std::string("%l = %#y ") + char(92) + " %z = %#x");
  EXPECT_EQ(std::string(opcode_table[0xef].trace_format).find("\\\\"), std::string::npos);
}

TEST(OpcodeTable, EveryByteHasADistinctNameAndAFormat) {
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
TEST(OpcodeTable, ImmediatePairsDifferOnlyInTheZBits) {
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
TEST(OpcodeTable, RelativePairsDifferOnlyInDirection) {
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
