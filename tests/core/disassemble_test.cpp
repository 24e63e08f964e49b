// The disassembler: selected tetras written out by hand, and a round trip
// through the assembler for every opcode.
#include <gtest/gtest.h>

#include <string>

#include "assembler.h"
#include "core/opcodes.h"
#include "core/disassemble.h"
#include "object_image.h"

namespace {

struct disassembly_case {
  std::uint32_t tetra;
  std::uint64_t address;
  const char* text;
};

const disassembly_case disassembly_cases[] = {
    {0x20010203, 0x100, "ADD $1,$2,$3"},
    {0x210102ff, 0x100, "ADDI $1,$2,255"},
    {0x05010302, 0x100, "FIX $1,3,$2"},
    {0x09010009, 0x100, "FLOTI $1,0,9"},
    {0xb5050210, 0x100, "STCOI 5,$2,16"},
    {0x9a3f0203, 0x100, "PRELD 63,$2,$3"},
    {0xbe040506, 0x100, "PUSHGO $4,$5,$6"},
    {0xe3011234, 0x100, "SETL $1,#1234"},
    {0xfe010004, 0x100, "GET $1,rJ"},
    {0xf6150003, 0x100, "PUT rA,$3"},
    {0xf71300c8, 0x100, "PUTI rG,200"},
    {0xf8020000, 0x100, "POP 2,0"},
    {0xfaff0000, 0x100, "SAVE $255"},
    {0xfb0000ff, 0x100, "UNSAVE $255"},
    {0x00000701, 0x100, "TRAP 0,7,1"},
    {0xff010203, 0x100, "TRIP 1,2,3"},
    {0xfd000000, 0x100, "SWYM"},
    {0xf9000000, 0x100, "RESUME"},
    {0xfc000003, 0x100, "SYNC 0,0,3"},
    // Relative targets: the address plus 4 times the offset, the odd
    // rows counting back from 2^16 or 2^24.
    {0x42010002, 0x100, "BZ $1,#0000000000000108"},
    {0x4b03ffff, 0x100, "BNZB $3,#00000000000000fc"},
    {0x43010000, 0x40000, "BZB $1,#0000000000000000"},
    {0xf0000002, 0x100, "JMP #0000000000000108"},
    {0xf1ffffff, 0x100, "JMPB #00000000000000fc"},
    {0xf1000000, 0x4000000, "JMPB #0000000000000000"},
    {0xf2020002, 0x2000000000000000, "PUSHJ $2,#2000000000000008"},
    {0xf5ffffff, 0x100, "GETAB $255,#00000000000000fc"},
    {0x5f09ffff, 0x100, "PBEVB $9,#00000000000000fc"},
};

TEST(disassembler, selected_tetras) {
  for (const disassembly_case& c : disassembly_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(disassemble(c.tetra, c.address), c.text);
  }
}

// Assembling the disassembly of an instruction at the same address gives
// the instruction back, for every opcode byte.
TEST(disassembler, round_trip_through_the_assembler_for_every_opcode) {
  const std::uint64_t address = 0x8000000;  // far enough up for the longest backward jump
  for (int op = 0; op < 256; op++) {
    std::uint32_t x = 1, y = 2, z = 3;
    if (op == 0xfe || op == 0xf6 || op == 0xf7 || op == 0xfb) y = 0;  // Y not part of the syntax
    std::uint32_t t = (std::uint32_t(op) << 24) | (x << 16) | (y << 8) | z;
    std::string text = disassemble(t, address);
    SCOPED_TRACE(text);
    char loc[64];
    std::snprintf(loc, sizeof loc, "        LOC #%llx\n", (unsigned long long)address);
    assembly_options options;
    options.source_name = "r.qxs";
    options.resolve_forward = true;
    assembly_result r = assemble_text(std::string(loc) + "Main    " + text + "\n", options);
    ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    loaded_object o = load_object_bytes(std::string(r.object.begin(), r.object.end()));
    EXPECT_EQ(o.at(address), t) << std::hex << op;
    EXPECT_EQ(text.substr(0, text.find(' ')), opcode_table[op].name);
  }
}

}  // namespace
