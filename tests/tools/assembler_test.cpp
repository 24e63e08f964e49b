// The assembler, called in-process: encodings, data, labels, fix-ups,
// the postamble, line numbers and every error message.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assembler.h"
#include "object_image.h"

namespace {

// What one assembly run leaves behind for a test to look at: the messages, and the object file as
// the loader read it back. The two exclude each other, since assemble_string loads an object only
// from a run that succeeded.
struct assembled {
  // Copied from the assembly result in the order given there; empty means the run succeeded.
  std::vector<std::string> errors;
  // Stays default-constructed when there were errors, so a test has to assert that errors is empty
  // before its readings from here mean anything.
  loaded_object object;
};

// Assembles source and passes the resulting bytes straight through the loader, so the tests check
// the memory, registers and line numbers a program ends up with rather than the layout of the
// object file. Tests that need the raw result, such as whether the object bytes are empty, call
// assemble_text themselves.
assembled assemble_string(const std::string& source, bool resolve = false, const std::string& name = "t.qxs") {
  assembly_options options;
  options.source_name = name;
  // A fixed value, so that no_globals_means_g_255 can compare the stamp it gets back from the
  // loaded object.
  options.time_stamp = 0x12345678;
  // False leaves suitable forward references to be patched by the loader; true makes the assembler
  // fill them in. Tests run both ways to show that the loaded program does not depend on the
  // choice.
  options.resolve_forward = resolve;
  assembly_result r = assemble_text(source, options);
  assembled a;
  a.errors = r.errors;
  // A failed run is not loaded. The bytes go into a std::string with an explicit range, so zero
  // bytes inside the object do not cut it short.
  if (r.ok()) a.object = load_object_bytes(std::string(r.object.begin(), r.object.end()));
  return a;
}

// Puts one message on each line for the failure text of an assertion; no errors give an empty
// string.
std::string joined(const std::vector<std::string>& errors) {
  std::string s;
  for (const std::string& e : errors) s += e + "\n";
  return s;
}

// Each statement is assembled at #100 (the label Main); the surrounding
// lines give relative instructions their targets. Expected tetras are the
// opcode byte and the X, Y, Z fields from the instruction list.
struct encoding_case {
  // Operation and operands without a label, because program_around puts Main in front of it.
  const char* statement;
  // Read as four bytes, opcode first: ADD $1,$2,3 is 21 01 02 03.
  std::uint32_t tetra;
};

// Patterns to keep in mind when adding rows: the form with a constant Z has the register opcode
// plus one (ADD #20, #21), and so has a backward jump (JMP #f0, #f1). A left-out Z counts as 0.
// Relative fields count tetras from the instruction itself and are cut to the field: early at #80
// is (#80-#100)/4 = -32, giving #ffe0 in 16 bits and #ffffe0 in 24; far is 70000 tetras ahead,
// #11170, which needs JMP's 24 bits.
const encoding_case encoding_cases[] = {
    {"ADD $1,$2,$3", 0x20010203},
    {"ADD $1,$2,3", 0x21010203},
    {"ADDI $1,$2,200", 0x210102c8},
    {"ADD $1,$2", 0x21010200},
    {"add $1,$2,$3", 0x20010203},
    {"SUBU $10,$20,$30", 0x260a141e},
    {"2ADDU $4,$5,$6", 0x28040506},
    {"16ADDU $4,$5,7", 0x2f040507},
    {"MULU $1,$2,$3", 0x1a010203},
    {"DIVUI $1,$2,10", 0x1f01020a},
    {"CMP $0,$255,$128", 0x3000ff80},
    {"SRU $1,$2,63", 0x3f01023f},
    {"FADD $1,$2,$3", 0x04010203},
    {"FCMPE $1,$2,$3", 0x11010203},
    {"FIX $1,$2", 0x05010002},
    {"FIX $1,RoundTowardMinus,$2", 0x05010302},
    {"FLOT $1,$2", 0x08010002},
    {"FLOT $1,9", 0x09010009},
    {"SFLOTU $3,1,$4", 0x0e030104},
    {"SFLOTUI $3,1,4", 0x0f030104},
    {"FSQRT $1,RoundNearest,$2", 0x15010402},
    {"NEG $1,$2", 0x34010002},
    {"NEG $1,5,7", 0x35010507},
    {"NEGU $1,0,$9", 0x36010009},
    {"BN $1,Here", 0x40010000},
    {"CSN $1,$2,$3", 0x60010203},
    {"CSEV $1,$2,5", 0x6f010205},
    {"ZSNZ $1,$2,$3", 0x7a010203},
    {"LDB $1,$2,$3", 0x80010203},
    {"LDO $1,$2,$3", 0x8c010203},
    {"LDO $1,$2,8", 0x8d010208},
    {"LDO $1,$2", 0x8d010200},
    {"LDOUI $1,$2,0", 0x8f010200},
    {"LDSF $1,$2,$3", 0x90010203},
    {"LDHT $1,$2,4", 0x93010204},
    {"CSWAP $1,$2,$3", 0x94010203},
    {"LDUNC $7,$8,$9", 0x96070809},
    {"LDVTS $1,$2,$3", 0x98010203},
    {"PRELD 63,$2,0", 0x9b3f0200},
    {"PREGO 1,$2,$3", 0x9c010203},
    {"GO $1,$2,0", 0x9f010200},
    {"STB $1,$2", 0xa1010200},
    {"STTU $1,$2,$3", 0xaa010203},
    {"STO $1,$2,16", 0xad010210},
    {"STSF $1,$2,$3", 0xb0010203},
    {"STHT $1,$2,$3", 0xb2010203},
    {"STCO 5,$2,$3", 0xb4050203},
    {"STCO 5,$2,16", 0xb5050210},
    {"STUNC $1,$2,$3", 0xb6010203},
    {"SYNCD 255,$2,0", 0xb9ff0200},
    {"PREST 7,$2,$3", 0xba070203},
    {"SYNCID 7,$2,1", 0xbd070201},
    {"PUSHGO $4,$5,$6", 0xbe040506},
    {"PUSHGO $4,$5,0", 0xbf040500},
    {"OR $1,$2,$3", 0xc0010203},
    {"ANDN $1,$2,$3", 0xca010203},
    {"NXOR $1,$2,255", 0xcf0102ff},
    {"BDIF $1,$2,$3", 0xd0010203},
    {"MUX $1,$2,$3", 0xd8010203},
    {"SADD $1,$2,0", 0xdb010200},
    {"MXOR $1,$2,$3", 0xde010203},
    {"SETH $255,#2000", 0xe0ff2000},
    {"SETL $1,#1234", 0xe3011234},
    {"INCML $2,65535", 0xe602ffff},
    {"ORMH $2,#8000", 0xe9028000},
    {"ANDNL $3,1", 0xef030001},
    {"SET $1,$2", 0xc1010200},
    {"SET $1,100", 0xe3010064},
    {"GET $1,rJ", 0xfe010004},
    {"GET $2,rZZ", 0xfe02001f},
    {"GET $2,rBB", 0xfe020007},
    {"GET $3,21", 0xfe030015},
    {"PUT rA,$3", 0xf6150003},
    {"PUT rG,200", 0xf71300c8},
    {"PUTI rJ,1", 0xf7040001},
    {"POP 2,0", 0xf8020000},
    {"POP 1,#10", 0xf8010010},
    {"POP", 0xf8000000},
    {"RESUME", 0xf9000000},
    {"SAVE $255,0", 0xfaff0000},
    {"SAVE $0", 0xfa000000},
    {"UNSAVE $255", 0xfb0000ff},
    {"SYNC 3", 0xfc000003},
    {"SWYM", 0xfd000000},
    {"SWYM #123456", 0xfd123456},
    {"TRAP 0,Fputs,StdOut", 0x00000701},
    {"TRAP 0,Halt,0", 0x00000000},
    {"TRAP 0,Fopen,3", 0x00000103},
    {"TRAP 1,#0203", 0x00010203},
    {"TRIP 1,2,3", 0xff010203},
    // Expressions: C's precedence, 64-bit unsigned arithmetic.
    {"ADD $1,$(1+1),(3*4+1)%7", 0x21010206},
    {"SETL $1,'A'", 0xe3010041},
    {"SETL $1,'\\n'", 0xe301000a},
    {"SETL $1,#10<<4|1", 0xe3010101},
    {"SETL $1,-1&#ffff", 0xe301ffff},
    {"SETL $1,~0>>48", 0xe301ffff},
    {"SETL $1,100/7", 0xe301000e},
    {"SETL $1,100%7", 0xe3010002},
    {"SETL $1,7-2-1", 0xe3010004},
    {"SETL $1,2+3*4", 0xe301000e},
    {"SETL $1,(2+3)*4", 0xe3010014},
    {"SETL $1,1^3", 0xe3010002},
    {"SETL $1,6&3|8", 0xe301000a},
    {"SETL $1,1<<2+1", 0xe3010008},
    {"SETL $1,Data_Segment>>48", 0xe3012000},
    {"SETL $1,Stack_Segment>>48", 0xe3016000},
    {"SETL $1,Here&#ffff", 0xe3010100},
    {"ADD $255+0,$254-1,$1+2", 0x20fffd03},
    {"ADD $1 , $2 , 3   ; blanks and a comment", 0x21010203},
    // Relative addresses, from Main at #100: fwd is at #108, back at #fc.
    {"BZ $1,fwd", 0x42010002},
    {"BNZ $3,back", 0x4b03ffff},
    {"BNB $1,fwd", 0x40010002},
    {"PBEV $9,back", 0x5f09ffff},
    {"JMP fwd", 0xf0000002},
    {"JMP back", 0xf1ffffff},
    {"JMPB back", 0xf1ffffff},
    {"PUSHJ $2,fwd", 0xf2020002},
    {"PUSHJ $2,back", 0xf302ffff},
    {"GETA $255,fwd", 0xf4ff0002},
    {"GETA $255,back", 0xf5ffffff},
    {"GETA $255,#100+8", 0xf4ff0002},
    {"JMP far", 0xf0011170},
    {"BZ $1,early", 0x4301ffe0},
    {"JMP early", 0xf1ffffe0},
    // Symbols that stand for registers.
    {"ADD x,x,1", 0x21070701},
    {"LDO $1,base,0", 0x8d01fe00},
    {"LDO $1,base", 0x8d01fe00},
    // Memory reached through the global register base, named explicitly.
    {"LDO $1,base,8*2", 0x8d01fe10},
    {"STB $3,base,#ff", 0xa103feff},
    {"STCO 7,base,8", 0xb507fe08},
    {"GO $1,base,4", 0x9f01fe04},
    {"PUSHGO $1,base,$2", 0xbe01fe02},
};

// Builds the surroundings that the expected tetras rely on. The first GREG gets $254, hence the fe
// bytes in the rows using base, and x stands for $7. Main needs no LOC, since the SWYM at #fc ends
// at #100. The statement has to fill exactly one tetra: a longer one would push fwd off #108 and
// change each row that refers to it.
std::string program_around(const std::string& statement) {
  return "x       IS    $7\n"
         "base    GREG  #1000\n"
         "        LOC   #80\n"
         "early   SWYM\n"
         "        LOC   #fc\n"
         "back    SWYM\n"
         "Main    " + statement + "\n"
         "        SWYM\n"
         "fwd     SWYM\n"
         "        LOC   #100+4*70000\n"
         "far     SWYM\n";
}

// Takes each row through assembler and loader twice, once per way of handling forward references,
// and expects the same tetra. So a row such as JMP fwd checks the loader's patching in one pass
// and the assembler's own arithmetic in the other.
TEST(assembler_encoding, statements_encode_as_the_instruction_list_says) {
  for (bool resolve : {false, true}) {
    for (const encoding_case& c : encoding_cases) {
      // Names the row and the mode in a failure, since one loop body serves the whole table.
      SCOPED_TRACE(std::string(c.statement) + (resolve ? " (resolved)" : " (fix-ups)"));
      assembled a = assemble_string(program_around(c.statement), resolve);
      // An ASSERT leaves the test function, so the first statement that fails to assemble ends the
      // run over the table; a wrong tetra below is reported and the loop goes on.
      ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
      // The loader gives its own verdict: bytes from an assembly without errors could still be
      // refused here.
      ASSERT_TRUE(a.object.ok) << a.object.problem;
      EXPECT_EQ(a.object.at(0x100), c.tetra) << std::hex << a.object.at(0x100);
    }
  }
}

// Forward references to labels are fix-up items unless resolution is asked
// for; both ways the loaded memory is the same.
TEST(assembler_fixups, forward_labels_become_fixup_items_or_are_resolved) {
  // Addresses: BZ #100, JMP #104, PUSHJ #108, OCTA moved from #10c to #110, TETRA #118, the second
  // OCTA moved from #11c to #120, so ahead is #128. The label below comes later in the text but
  // lies lower in memory, which makes PUSHJ a forward reference with a negative distance. The
  // label distant is #1ffff tetras away, more than 16 bits can hold.
  const std::string source =
      "        LOC   #100\n"
      "Main    BZ    $1,ahead\n"          // fix relative, 16-bit forward
      "        JMP   distant\n"           // fix relative long, 24-bit
      "        PUSHJ $0,below\n"          // long form with the backward bit
      "        OCTA  ahead\n"               // fix octabyte
      "        TETRA ahead\n"              // resolved directly: no tetra fix-up exists
      "        OCTA  ahead+4\n"            // an expression, resolved directly
      "ahead   SWYM\n"
      "        LOC   #100+4*#20000\n"
      "distant SWYM\n"
      "        LOC   #40\n"
      "below   SWYM\n";
  // The same text goes through both modes, so differences between the two results can come only
  // from how references are settled.
  assembled with_fixups = assemble_string(source, false);
  assembled resolved = assemble_string(source, true);
  ASSERT_TRUE(with_fixups.errors.empty()) << joined(with_fixups.errors);
  ASSERT_TRUE(resolved.errors.empty()) << joined(resolved.errors);
  // Both loads must have worked before the item counts and memory below say anything.
  ASSERT_TRUE(with_fixups.object.ok && resolved.object.ok);

  // item_count is indexed by the kind of loader item. The count is 1 although three data lines
  // mention ahead: the TETRA and the expression ahead+4 must not produce an item of this kind.
  EXPECT_EQ(with_fixups.object.item_count[3], 1);  // OCTA ahead
  EXPECT_EQ(with_fixups.object.item_count[4], 1);  // BZ
  // JMP and PUSHJ share this kind although PUSHJ has only a 16-bit distance field; the loaded
  // tetra checked further down shows that its X byte survives the patch.
  EXPECT_EQ(with_fixups.object.item_count[5], 2);  // JMP and PUSHJ
  // With resolution asked for, none of the three fix-up kinds may remain in the object file.
  for (int kind : {3, 4, 5}) EXPECT_EQ(resolved.object.item_count[kind], 0) << kind;

  // Hand-computed: ahead = #128 (the OCTA at #110 is aligned to 8).
  for (const loaded_object* o : {&with_fixups.object, &resolved.object}) {
    // Forward branch: opcode #42, X = 1, distance 10 = #000a.
    EXPECT_EQ(o->at(0x100), 0x4201000au);                   // (#128-#100)/4 = 10
    EXPECT_EQ(o->at(0x104), 0xf001ffffu);                   // (#80100-#104)/4
    // -50 in 16 bits is #10000-50 = #ffce. The opcode is #f3 rather than #f2 because the target
    // lies lower in memory.
    EXPECT_EQ(o->at(0x108), 0xf300ffceu);                   // (#40-#108)/4 = -50
    EXPECT_EQ(o->octa_at(0x110), 0x128u);
    EXPECT_EQ(o->at(0x118), 0x128u);
    // #128+4, stored at the aligned address #120 rather than at #11c, where the TETRA ended.
    EXPECT_EQ(o->octa_at(0x120), 0x12cu);
  }
  // Compares everything that was loaded, so a stray or missing tetra at an address not listed
  // above fails as well.
  EXPECT_EQ(with_fixups.object.memory, resolved.object.memory);
}

// Differences of labels must come out right even when a label is defined further down, and for
// data in a segment far above the code. The values are checked where they were placed, so the
// alignment of each list is checked along with them.
TEST(assembler_labels, arithmetic_on_labels_forward_and_backward) {
  // Offsets from start: octas at 0 and 8, tetras at 16 and 20, the WYDE at 24, and finish at 26 =
  // #1a. The BYTE ends at 27, so the last OCTA list is moved up to 32.
  const std::string source =
      "        LOC   Data_Segment\n"
      "start   OCTA  finish-start\n"        // forward label in an expression
      "        OCTA  finish\n"
      "        TETRA finish-start+#10,finish-start-4\n"
      "        WYDE  (finish-start)/8\n"
      "finish  BYTE  1\n"
      "        OCTA  finish-start,start\n"   // backward labels
      "        LOC   #100\n"
      "Main    SWYM\n";
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  // The value of Data_Segment, written out so that the expectations do not depend on the
  // assembler's own symbol.
  const std::uint64_t d = 0x2000000000000000;
  // start = d; finish = d+8+8+8+2 = d+#1a.
  EXPECT_EQ(a.object.octa_at(d), 0x1au);
  // The label's full address, not its distance from start.
  EXPECT_EQ(a.object.octa_at(d + 8), d + 0x1a);
  // #1a+#10 = #2a here, and #1a-4 = #16 in the next tetra.
  EXPECT_EQ(a.object.at(d + 16), 0x2au);
  EXPECT_EQ(a.object.at(d + 20), 0x16u);
  // 26/8 is 3, as division drops the remainder. The last byte of the tetra is the gap before the
  // next OCTA and reads as zero.
  EXPECT_EQ(a.object.at(d + 24), 0x00030100u);  // WYDE 3, then BYTE 1 at d+#1a
  EXPECT_EQ(a.object.octa_at(d + 32), 0x1au);
  EXPECT_EQ(a.object.octa_at(d + 40), d);
}

// What a label names: the new location on a LOC line, the location as it
// stands on a line of its own, the aligned place on data and instructions;
// Here is the place of the statement itself.
TEST(assembler_labels, what_each_kind_of_line_names) {
  // The location starts odd so that each rule gives a different address. SWYM moves from #1001 to
  // #1004 and ends at #1008; LOC then yields #1008+3 = #100b; OCTA moves from there to #1010 and
  // ends at #1018, where both here and Main stand.
  const std::string source =
      "        LOC   #1001\n"
      "alone\n"                         // #1001
      "inst    SWYM\n"                  // #1004
      "loc     LOC   Here+3\n"          // #100b
      "octa    OCTA  Here\n"            // #1010, holding #1010
      "here    IS    Here\n"            // #1018
      "Main    TETRA alone,inst,loc,octa,here\n";
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  // The octa holds its own address, which shows that Here is evaluated after the alignment; before
  // it, Here would have been #100b.
  EXPECT_EQ(a.object.octa_at(0x1010), 0x1010u);
  const std::uint32_t expected[] = {0x1001, 0x1004, 0x100b, 0x1010, 0x1018};
  // Main's list is five tetras, from #1018 to #1028, in the order the labels were named.
  for (int k = 0; k < 5; k++) EXPECT_EQ(a.object.at(0x1018 + 4 * k), expected[k]) << k;
  // The last global is $255, which holds the address of Main.
  EXPECT_EQ(a.object.globals.back(), 0x1018u);
}

// On GREG and IS lines Here is the location as it stands, not aligned;
// on an instruction after a byte it is the aligned place.
TEST(assembler_labels, here_on_lines_that_place_nothing) {
  // GREG and IS do not move the location, so both see #2001. SETL then aligns to #2004 before its
  // Here is read.
  const std::string source =
      "        LOC   #2001\n"
      "g       GREG  Here\n"               // $254 = #2001
      "odd     IS    Here+1\n"             // #2002
      "Main    SETL  $0,Here\n"            // at #2004
      "        SETL  $1,odd\n";
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  // One GREG plus $255 for the entry point.
  ASSERT_EQ(a.object.globals.size(), 2u);
  EXPECT_EQ(a.object.globals[0], 0x2001u);
  EXPECT_EQ(a.object.globals[1], 0x2004u);   // Main
  // SETL $0 with Here = #2004 in the low 16 bits, not the #2001 that stood before alignment.
  EXPECT_EQ(a.object.at(0x2004), 0xe3002004u);
  EXPECT_EQ(a.object.at(0x2008), 0xe3012002u);
}

// Each data unit is aligned to its size; labels name the aligned place.
TEST(assembler_data, lists_alignment_strings_and_signs) {
  // Here the labels w, t, o and q stand on data, and b-w is taken between a moved label and one
  // that already fits. The -1 entries are stored as all ones at the width of their unit.
  const std::string source =
      "        LOC   #1001\n"
      "w       WYDE  #1234,-1\n"               // aligned to #1002
      "b       BYTE  \"ab\",0,'c',-1,255\n"     // #1006..#100b
      "t       TETRA -2\n"                      // aligned to #100c
      "o       OCTA  #0123456789abcdef\n"       // #1010
      "q       TETRA #98000001\n"               // starts with the item byte
      "        LOC   #100\n"
      "Main    SETL  $0,b-w\n"
      "        SETL  $1,o\n";
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  // The two bytes at #1000 and #1001 were skipped and read as zero; #1234 starts at #1002.
  EXPECT_EQ(a.object.at(0x1000), 0x00001234u);
  // The second wyde, #ffff for -1, followed by the letters a and b (#61, #62) from the BYTE list:
  // neighbouring statements can share a tetra.
  EXPECT_EQ(a.object.at(0x1004), 0xffff6162u);
  // The bytes 0, 'c' = #63, -1 and 255; the last two are stored alike as #ff.
  EXPECT_EQ(a.object.at(0x1008), 0x0063ffffu);
  EXPECT_EQ(a.object.at(0x100c), 0xfffffffeu);
  EXPECT_EQ(a.object.octa_at(0x1010), 0x0123456789abcdefu);
  EXPECT_EQ(a.object.at(0x1018), 0x98000001u);
  // A data tetra that begins like a loader item has to be quoted, or the loader would act on it
  // instead of storing it. The check above shows that it arrives as plain data.
  EXPECT_GE(a.object.item_count[0], 1);  // the quote item that protects it
  // #1006-#1002 = 4. Had w named the place before alignment, #1001, this would be 5.
  EXPECT_EQ(a.object.at(0x100), 0xe3000004u);
  EXPECT_EQ(a.object.at(0x104), 0xe3011010u);
}

// Floating-point constants in OCTA (long floats) and TETRA (short floats)
// lists, with integers beside them. The bits are worked out by hand from the
// IEEE layouts; the host's strtod and strtof agree.
TEST(assembler_data, floating_point_constants) {
  // Six octas, then four, then five tetras follow each other without gaps, so each address below
  // is its position in the lists. The second line also has blanks around commas and a comment
  // after the last constant.
  const std::string source =
      "        LOC   #1000\n"
      "        OCTA  1.5,-2.5e-3,Inf,-Inf,NaN,7\n"   // #1000..#102f
      "        OCTA  .1 , 1e3 ,-0.0, 6.02e23 ; blanks and a comment\n"  // #1030..#104f
      "        TETRA 1.5,-0.1,2,3.5e38,-NaN\n"        // #1050..#1063
      "        LOC   #100\n"
      "Main    TRAP  0,Halt,0\n";
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  // One expected octabyte, given by hand and, where text is set, checked a second time against the
  // C library's reading of the same digits.
  struct octa_case {
    std::uint64_t address, bits;
    const char* text;  // for the host's reading, where it has one
  };
  // How a row is worked out: -2.5e-3 has the exponent -9, stored as 1023-9 = 1014 = #3F6; the sign
  // bit turns that into #BF6, and the fraction bits fill the other 13 hex digits.
  const octa_case octas[] = {
      {0x1000, 0x3FF8000000000000, "1.5"},       // 1.1b * 2^0
      {0x1008, 0xBF647AE147AE147B, "-2.5e-3"},   // -1.01000111101...b * 2^-9
      {0x1010, 0x7FF0000000000000, "Inf"},
      {0x1018, 0xFFF0000000000000, "-Inf"},
      {0x1020, 0x7FF8000000000000, nullptr},     // the quiet NaN without payload
      {0x1028, 7, nullptr},                      // an integer stays an integer
      {0x1030, 0x3FB999999999999A, ".1"},        // 1.1001100...b * 2^-4, rounded up
      {0x1038, 0x408F400000000000, "1e3"},       // 1111101000b
      {0x1040, 0x8000000000000000, "-0.0"},
      {0x1048, 0x44DFDE9F10A8D361, "6.02e23"},     // as Python reads it too
  };
  for (const octa_case& c : octas) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(a.object.octa_at(c.address), c.bits);
    // No text for the NaN and for 7. The assembler keeps 7 as an integer, while strtod would read
    // it as 7.0, which is #401C000000000000.
    if (c.text) {
      // Compares bits, not values: as doubles -0.0 and 0.0 are equal, so a lost sign would go
      // unnoticed.
      EXPECT_EQ(a.object.octa_at(c.address), std::bit_cast<std::uint64_t>(std::strtod(c.text, nullptr)));
    }
  }
  EXPECT_EQ(a.object.at(0x1050), 0x3FC00000u);  // 1.5
  EXPECT_EQ(a.object.at(0x1054), 0xBDCCCCCDu);  // -0.1
  EXPECT_EQ(a.object.at(0x1054), std::bit_cast<std::uint32_t>(std::strtof("-0.1", nullptr)));
  // An integer between short floats stays an integer, as in the OCTA list.
  EXPECT_EQ(a.object.at(0x1058), 2u);
  // 3.5e38 lies above the largest short float, about 3.4028e38, and becomes infinity without an
  // error message.
  EXPECT_EQ(a.object.at(0x105c), 0x7F800000u);  // beyond the largest short float
  // The minus sign of -NaN sets the top bit of the quiet NaN #7FC00000.
  EXPECT_EQ(a.object.at(0x1060), 0xFFC00000u);
}

TEST(assembler_data, escapes_in_strings) {
  assembled a = assemble_string("Main BYTE \"\\t\\\"\\\\\\x41\",'\\''\n");
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  // Tab, quote, backslash and the letter A, one byte each.
  EXPECT_EQ(a.object.at(0), 0x09225c41u);
  // The fifth byte is the apostrophe, #27; the other three bytes of this tetra were not written
  // and read as zero.
  EXPECT_EQ(a.object.at(4), 0x27000000u);
}

// Global registers are handed out from $254 downwards in source order, while $255 receives the
// entry point. G is the lowest one used, and globals lists the values upwards from there, so
// globals[k] belongs to register G+k and the order is the reverse of the GREG lines.
TEST(assembler_postamble, global_registers_and_entry) {
  // The GREG lines take no memory, so Main is still at #200. The label table is defined after its
  // use as an initial value, so that register's value can be settled only once later lines are
  // read.
  const std::string source =
      "        LOC   #200\n"
      "one     GREG  1\n"
      "ptr     GREG  table\n"        // a forward label as initial value
      "        GREG\n"
      "Main    LDO   $0,ptr,0\n"
      "        LOC   Data_Segment\n"
      "table   OCTA  5\n";
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  // Three GREG lines take $254, $253 and $252.
  EXPECT_EQ(a.object.G, 252);
  ASSERT_EQ(a.object.globals.size(), 4u);
  EXPECT_EQ(a.object.globals[0], 0u);                     // $252, GREG with no value
  EXPECT_EQ(a.object.globals[1], 0x2000000000000000u);    // $253 = table
  EXPECT_EQ(a.object.globals[2], 1u);                     // $254
  EXPECT_EQ(a.object.globals[3], 0x200u);                 // $255 = Main
  // ptr became $253 = #fd in the Y byte, with the constant form of LDO, #8d.
  EXPECT_EQ(a.object.at(0x200), 0x8d00fd00u);
}

// The smallest postamble: $255 is global even when no GREG is written, because it carries the
// address of Main. The test also reads back the time stamp and file name that assemble_string
// supplied.
TEST(assembler_postamble, no_globals_means_g_255) {
  assembled a = assemble_string("        LOC #1234\nMain    SWYM\n");
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  EXPECT_EQ(a.object.G, 255);
  // Only $255 itself.
  ASSERT_EQ(a.object.globals.size(), 1u);
  EXPECT_EQ(a.object.globals[0], 0x1234u);
  EXPECT_EQ(a.object.time_stamp, 0x12345678u);
  // File names are looked up by number; the single source file has number 0.
  EXPECT_EQ(a.object.file_names.at(0), "t.qxs");
}

// The registers from $254 down to $32 number 254-32+1 = 223. The test fills them exactly, then
// adds one more GREG.
TEST(assembler_postamble, two_hundred_twenty_three_globals_fit_the_next_does_not) {
  std::string source = "Main SWYM\n";
  // GREG k stands on line k+2 and gets register $254-k, so k = 222 lands in $32.
  for (int k = 0; k < 223; k++) source += "     GREG " + std::to_string(k) + "\n";
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  EXPECT_EQ(a.object.G, 32);
  EXPECT_EQ(a.object.globals.front(), 222u);  // the last GREG got $32
  source += "     GREG 0\n";
  a = assemble_string(source);
  // One message, not a follow-up for anything that depends on the refused register.
  ASSERT_EQ(a.errors.size(), 1u);
  EXPECT_EQ(a.errors[0], "t.qxs:225: too many global registers (the lowest is $32)");
}

// A load, store, preload or jump through memory takes its base register
// and offset explicitly: a bare address is refused with the form to write,
// even when a global register holds an address just below it.
TEST(assembler_errors, memory_instructions_need_a_base_register_and_an_offset) {
  struct bare_case {
    const char* statement;
    const char* message;
  };
  // The form shown in a message follows the instruction: $X where X is a register, plain X for
  // STCO and PRELD, where it is a number. The name is repeated as written, so LDOI is not
  // shortened to LDO.
  const bare_case cases[] = {
      {"LDO $1,#1000", "t.qxs:6: give LDO a base register and an offset: $X,$Y,Z"},
      {"LDOI $1,#1008", "t.qxs:6: give LDOI a base register and an offset: $X,$Y,Z"},
      {"LDT $1,table+12", "t.qxs:6: give LDT a base register and an offset: $X,$Y,Z"},
      {"STB $3,later", "t.qxs:6: give STB a base register and an offset: $X,$Y,Z"},
      {"CSWAP $3,table", "t.qxs:6: give CSWAP a base register and an offset: $X,$Y,Z"},
      {"STCO 7,#1008", "t.qxs:6: give STCO a base register and an offset: X,$Y,Z"},
      {"PRELD 7,table", "t.qxs:6: give PRELD a base register and an offset: X,$Y,Z"},
      {"GO $1,#1004", "t.qxs:6: give GO a base register and an offset: $X,$Y,Z"},
      {"PUSHGO $1,later", "t.qxs:6: give PUSHGO a base register and an offset: $X,$Y,Z"},
      // The address-forming pseudo-operation is not part of the language.
      {"LDA $1,table", "t.qxs:6: unknown operation 'LDA'"},
  };
  for (const bare_case& c : cases) {
    SCOPED_TRACE(c.statement);
    assembly_options options;
    options.source_name = "t.qxs";
    // base holds #1000, so #1008 would be base with offset 8 and could be encoded; it must still
    // be refused. The label later stands on the line after the statement and is used by the second
    // GREG, so a bad statement must not upset the labels around it.
    assembly_result r = assemble_text(std::string("base    GREG  #1000\n"
                                                  "        GREG  later\n"
                                                  "        LOC   #1000\n"
                                                  "table   OCTA  1,2\n"
                                                  "        LOC   #100\n"
                                                  "Main    ") +
                                          c.statement + "\nlater   OCTA  0\n",
                                      options);
    EXPECT_FALSE(r.ok());
    // Exactly one message: the refused statement must not bring on others, for instance about
    // later being undefined.
    ASSERT_EQ(r.errors.size(), 1u) << joined(r.errors);
    EXPECT_EQ(r.errors[0], c.message);
  }
}

// Every loaded tetra carries the line it came from, also the second and
// later tetras of one statement and tetras after blank and comment lines.
TEST(assembler_lines, every_tetra_carries_its_source_line) {
  // The 12 bytes fill #108 to #113. The OCTA then aligns to #118, which leaves the tetra at #114
  // unwritten.
  const std::string source =
      "; a comment\n"                 // 1
      "\n"                            // 2
      "        LOC   #100\n"          // 3
      "Main    SETL  $0,1\n"          // 4
      "        INCL  $0,1\n"          // 5
      "\n"                            // 6
      "        BYTE  \"twelve bytes\"\n"  // 7: three tetras
      "        OCTA  1\n"             // 8: two tetras
      "        JMP   Main\n";         // 9
  assembled a = assemble_string(source);
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  const std::pair<std::uint64_t, int> expected[] = {{0x100, 4}, {0x104, 5}, {0x108, 7}, {0x10c, 7},
                                                    {0x110, 7}, {0x118, 8}, {0x11c, 8}, {0x120, 9}};
  for (auto [address, line] : expected) {
    // Checked first, because the lookup on the next line needs the entry to exist.
    ASSERT_TRUE(a.object.line.count(address)) << std::hex << address;
    EXPECT_EQ(a.object.line.at(address), line) << std::hex << address;
  }
  // The eight tetras listed and no others; in particular the gap at #114 must not have received a
  // line number.
  EXPECT_EQ(a.object.line.size(), 8u);
}

// Three habits of source text in one program: an indented label needs its colon, a label in the
// first column does not, and a carriage return before the newline must not end up in an operand.
// The last line uses next = 4 to show that the label was defined under its plain name.
TEST(assembler_lines, column_one_labels_colons_and_carriage_returns) {
  assembled a = assemble_string("  Main: SETL $1,2\r\nnext SETL $2,3\r\n  SETL $3,next\r\n");
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  EXPECT_EQ(a.object.at(0), 0xe3010002u);
  EXPECT_EQ(a.object.at(4), 0xe3020003u);
  EXPECT_EQ(a.object.at(8), 0xe3030004u);
}

// Operation names are not reserved: "go" or "set" in the first column is a
// label when an operation follows it.
TEST(assembler_lines, labels_spelled_like_operations) {
  // IS takes no memory, so go is at 4 and the jump to it covers one tetra. swym is at 8 and the
  // JMP after it at 12, one tetra back, which gives #f1ffffff.
  assembled a = assemble_string(
      "Main JMP go\n"
      "set  IS 3\n"
      "go   SETL $1,set\n"
      "swym: SWYM\n"
      "  JMP swym\n");
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  EXPECT_EQ(a.object.at(0), 0xf0000001u);
  EXPECT_EQ(a.object.at(4), 0xe3010003u);
  EXPECT_EQ(a.object.at(12), 0xf1ffffffu);
}

// Every error message, with the line it is reported on.
struct error_case {
  // A whole program; most contain a Main so that a missing entry point does not get in the way of
  // the error being tried.
  const char* source;
  // The complete text of the first message expected, with file name and line.
  const char* message;
};

// Limits are tried just past the edge: a branch reaches 65535 tetras forward and 65536 back, so
// the rows use 65536 and -65537; JMP fails at 2^24 = 16777216. BYTE refuses 256 and -129. For an
// added constant, -1 and -255 suggest the opposite operation because 1 and 255 fit a byte; -256
// does not, so that row suggests a register. An error without a statement of its own, such as the
// missing Main, is still given a line.
const error_case error_cases[] = {
    {"Main SWYM\n!x SWYM\n", "t.qxs:2: unexpected character '!'"},
    {"Main SWYM\n  SWYM $1 ! 2\n", "t.qxs:2: unexpected '! 2' after the expression"},
    {"SWYM\nMain SWYM\n", "t.qxs:1: 'SWYM' in the first column is read as a label; indent the operation, or write 'SWYM:' for a label"},
    {"TRAP 0,Halt,0\nMain SWYM\n", "t.qxs:1: 'TRAP' in the first column is read as a label; indent the operation, or write 'TRAP:' for a label"},
    {"Main SWYM\nlab: ,\n", "t.qxs:2: expected an operation after the label"},
    {"Main FROB $1\n", "t.qxs:1: unknown operation 'FROB'"},
    {"  Main SWYM\n", "t.qxs:1: unknown operation 'Main'; a label that does not start in the first column is written 'Main:'"},
    {"Main SWYM\n\tloop ADD $1,$1,1\n", "t.qxs:2: unknown operation 'loop'; a label that does not start in the first column is written 'loop:'"},
    {"Main SWYM\nx: frob SWYM\n", "t.qxs:2: unknown operation 'frob'"},
    {"Main SWYM\n  9lives: SWYM\n", "t.qxs:2: '9lives' cannot be a label: a label starts with a letter or '_'"},
    {"Main SWYM\nMain SWYM\n", "t.qxs:2: label 'Main' is already defined on line 1"},
    {"Main SWYM\nHalt SWYM\n", "t.qxs:2: 'Halt' is a predefined symbol and cannot be redefined"},
    {"Main SWYM\nHere SWYM\n", "t.qxs:2: 'Here' is a predefined symbol and cannot be redefined"},
    {"Main SWYM\nHere IS 4\n", "t.qxs:2: 'Here' is a predefined symbol and cannot be redefined"},
    {"Main ADD $1,,$2\n", "t.qxs:1: empty operand"},
    {"Main BYTE \"abc\n", "t.qxs:1: string has no closing '\"'"},
    {"Main SETL $1,'a\n", "t.qxs:1: character constant has no closing \"'\""},
    {"Main SETL $1,'ab'\n", "t.qxs:1: a character constant holds exactly one character"},
    {"Main BYTE \"\\q\"\n", "t.qxs:1: unknown escape '\\q'"},
    {"Main SETL $1,\"a\"\n", "t.qxs:1: a string is allowed only in a BYTE list"},
    {"Main BYTE \"ab\"+1\n", "t.qxs:1: a string in a BYTE list is an operand of its own, not part of an expression"},
    {"Main BYTE \"ab\" \"cd\"\n", "t.qxs:1: a string in a BYTE list is an operand of its own, not part of an expression"},
    {"Main SETL $1,@\n", "t.qxs:1: expected a number, symbol, register or '(' in '@'"},
    {"Main OCTA 18446744073709551616\n", "t.qxs:1: number does not fit in 64 bits"},
    {"Main OCTA #10000000000000000\n", "t.qxs:1: number does not fit in 64 bits"},
    {"Main SETL $1,12ab\n", "t.qxs:1: malformed number '12ab'"},
    {"Main SETL $1,#\n", "t.qxs:1: malformed number '#'"},
    {"Main SETL $1,2+\n", "t.qxs:1: expected a number, symbol, register or '(' in '2+'"},
    {"Main SETL $1,(2+3\n", "t.qxs:1: missing ')' in '(2+3'"},
    {"Main SETL $1,nothing\n", "t.qxs:1: undefined symbol 'nothing'"},
    {"Main SWYM\n  LOC later\nlater SWYM\n", "t.qxs:2: 'later' is not defined yet; LOC needs a value known at this line"},
    {"Main SWYM\nn IS m+1\nm IS 2\n", "t.qxs:2: 'm' is not defined yet; IS needs a value known at this line"},
    // A name defined nowhere is undefined, not "not defined yet".
    {"Main SWYM\nn IS nowhere+1\n", "t.qxs:2: undefined symbol 'nowhere'"},
    {"Main SWYM\n  LOC nowhere\n", "t.qxs:2: undefined symbol 'nowhere'"},
    {"Main SETL $1,1/0\n", "t.qxs:1: division by zero"},
    {"Main SETL $1,5%(2-2)\n", "t.qxs:1: division by zero"},
    {"Main ADD $1,$2*2,0\n", "t.qxs:1: only a constant may be added to or subtracted from a register"},
    {"Main ADD $1,-$2,0\n", "t.qxs:1: only a constant may be added to or subtracted from a register"},
    {"Main ADD $1,$2+$3,0\n", "t.qxs:1: only a constant may be added to or subtracted from a register"},
    {"Main ADD $256,$1,0\n", "t.qxs:1: register number 256 is out of range (0..255)"},
    {"Main ADD $255+1,$1,0\n", "t.qxs:1: register number 256 is out of range (0..255)"},
    {"Main ADD $$1,$1,0\n", "t.qxs:1: '$' applied to a register"},
    {"Main ADD $1,$2,$3,$4\n", "t.qxs:1: ADD takes two or three operands, not 4"},
    {"Main FADD $1,$2\n", "t.qxs:1: FADD takes three operands, not 2"},
    {"Main SETL $1\n", "t.qxs:1: SETL takes two operands, not 1"},
    {"Main JMP\n", "t.qxs:1: JMP takes one operand, not 0"},
    {"Main TRAP 1,2,3,4\n", "t.qxs:1: TRAP takes at most three operands, not 4"},
    {"Main ADD 1,$2,$3\n", "t.qxs:1: operand 1 of ADD must be a register"},
    {"Main ADD $1,2,$3\n", "t.qxs:1: operand 2 of ADD must be a register"},
    {"Main SETL $1,$2\n", "t.qxs:1: operand 2 of SETL must be a constant, not a register"},
    {"Main SETL $1,65536\n", "t.qxs:1: operand 2 of SETL is 65536, outside 0..65535"},
    // An immediate that does not fit its byte: the register form, or the
    // opposite operation for a small negative addend.
    {"Main ADD $1,$2,256\n",
     "t.qxs:1: operand 3 of ADD is 256, outside 0..255: an immediate is one byte; put the value in a register and "
     "write ADD $1,$2,$Z"},
    {"Main ADD $1,$2,-1\n", "t.qxs:1: operand 3 of ADD is -1, outside 0..255: an immediate is one byte; write SUB $1,$2,1"},
    {"Main SUBU $1,$2,-255\n",
     "t.qxs:1: operand 3 of SUBU is -255, outside 0..255: an immediate is one byte; write ADDU $1,$2,255"},
    {"Main SUB $1,$2,-256\n",
     "t.qxs:1: operand 3 of SUB is -256, outside 0..255: an immediate is one byte; put the value in a register and "
     "write SUB $1,$2,$Z"},
    {"Main ADDI $1,$2,1000\n",
     "t.qxs:1: operand 3 of ADDI is 1000, outside 0..255: an immediate is one byte; put the value in a register and "
     "write ADD $1,$2,$Z"},
    {"Main LDO $1,$2,8*40\n",
     "t.qxs:1: operand 3 of LDO is 320, outside 0..255: an immediate is one byte; put the value in a register and "
     "write LDO $1,$2,$Z"},
    {"Main FLOT $1,1,300\n",
     "t.qxs:1: operand 3 of FLOT is 300, outside 0..255: an immediate is one byte; put the value in a register and "
     "write FLOT $1,1,$Z"},
    {"Main PUT rA,#10000\n",
     "t.qxs:1: operand 2 of PUT is 65536, outside 0..255: an immediate is one byte; put the value in a register and "
     "write PUT rA,$Z"},
    {"Main ADDI $1,$2,$3\n", "t.qxs:1: ADDI takes a constant Z; write ADD for a register"},
    {"Main FCMP $1,$2,3\n", "t.qxs:1: FCMP has no immediate form: its Z must be a register"},
    {"Main GET $1,rQQ\n", "t.qxs:1: unknown special register 'rQQ'"},
    {"Main PUT ra,$1\n", "t.qxs:1: unknown special register 'ra'"},
    {"Main GET $1,32\n", "t.qxs:1: operand 2 of GET must be a special register (rA..rZZ or 0..31)"},
    {"Main PUT $1,0\n", "t.qxs:1: operand 1 of PUT must be a special register (rA..rZZ or 0..31)"},
    {"Main JMP $1\n", "t.qxs:1: the target of JMP must be an address, not a register"},
    {"Main JMP 2\n", "t.qxs:1: the target #0000000000000002 of JMP is not a multiple of 4"},
    {"Main BZ $1,4*65536\n", "t.qxs:1: the target #0000000000040000 of BZ is 65536 tetras away, beyond the reach of 16 bits"},
    {"  LOC 4*65537\nMain BZ $1,0\n", "t.qxs:2: the target #0000000000000000 of BZ is -65537 tetras away, beyond the reach of 16 bits"},
    {"Main JMP 4*#1000000\n", "t.qxs:1: the target #0000000004000000 of JMP is 16777216 tetras away, beyond the reach of 24 bits"},
    {"Main SET $1,65536\n", "t.qxs:1: SET takes a register or a constant below 65536; use SETH..SETL and INCH..INCL"},
    {"Main OCTA $1\n", "t.qxs:1: a register cannot be data"},
    {"Main OCTA 1.5+1\n", "t.qxs:1: a floating-point constant is an operand of its own, not part of an expression: '1.5+1'"},
    {"Main OCTA -Inf*2\n", "t.qxs:1: a floating-point constant is an operand of its own, not part of an expression: '-Inf*2'"},
    {"Main BYTE 1.5\n", "t.qxs:1: a floating-point constant needs OCTA (a float) or TETRA (a short float), not BYTE"},
    {"Main WYDE 0,NaN\n", "t.qxs:1: a floating-point constant needs OCTA (a float) or TETRA (a short float), not WYDE"},
    {"Main SETL $1,1.5\n", "t.qxs:1: unexpected '.5' after the expression"},
    {"Main OCTA 1.5x\n", "t.qxs:1: unexpected '.5x' after the expression"},
    {"Main OCTA 5e\n", "t.qxs:1: malformed number '5e': the exponent has no digits"},
    {"Main OCTA 1e+\n", "t.qxs:1: malformed number '1e+': the exponent has no digits"},
    {"Main TETRA -1.5e-\n", "t.qxs:1: malformed number '-1.5e-': the exponent has no digits"},
    {"Main OCTA NaN.1e5\n", "t.qxs:1: malformed number 'NaN.1e5': a NaN takes no exponent"},
    {"Main OCTA -NaNe+2\n", "t.qxs:1: malformed number '-NaNe+2': a NaN takes no exponent"},
    {"Main OCTA 1end\n", "t.qxs:1: malformed number '1end'"},
    {"Main OCTA Info\n", "t.qxs:1: undefined symbol 'Info'"},
    {"Main BYTE 256\n", "t.qxs:1: BYTE value 256 does not fit in 8 bits"},
    {"Main BYTE -129\n", "t.qxs:1: BYTE value -129 does not fit in 8 bits"},
    {"Main WYDE 65536\n", "t.qxs:1: WYDE value 65536 does not fit in 16 bits"},
    {"Main TETRA #100000000\n", "t.qxs:1: TETRA value 4294967296 does not fit in 32 bits"},
    {"Main SWYM\n  IS 5\n", "t.qxs:2: IS needs a label to define"},
    {"Main SWYM\nx IS 1,2\n", "t.qxs:2: IS takes one operand, not 2"},
    {"Main SWYM\n  LOC $1\n", "t.qxs:2: LOC needs an address, not a register"},
    {"Main SWYM\n  LOC 1,2\n", "t.qxs:2: LOC takes one operand, not 2"},
    {"Main SWYM\n  GREG $1\n", "t.qxs:2: the initial value of a global register must be a constant"},
    {"Main SWYM\n  GREG 1,2\n", "t.qxs:2: GREG takes at most one operand, not 2"},
    {"Main SWYM\n  OCTA\n", "t.qxs:2: OCTA takes at least one operand, not 0"},
    {"Main SWYM\n  LOC -4\n  TETRA 1\n  TETRA 2\n", "t.qxs:4: the location passes the end of memory"},
    {"Main SWYM\n  LOC -2\n  TETRA 1\n", "t.qxs:3: the location passes the end of memory"},
    {"Main TETRA 1\n  LOC 2\n  BYTE 5\n", "t.qxs:3: #0000000000000002 already holds data from an earlier line"},
    {"  SWYM\n\n", "t.qxs:2: no label Main marks the program's entry point"},
    {"Main IS $3\n", "t.qxs:1: Main must be an address, not a register"},
    {"Main SETL $1,((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "((((((((((((((((((((((((((((((1\n",
     "t.qxs:1: expression nested too deeply"},
};

// Compares only the first message with the table, so a row may cause further ones without failing.
// It calls assemble_text directly because it also checks that a failed run returns no object
// bytes.
TEST(assembler_errors, each_message_names_file_and_line) {
  for (const error_case& c : error_cases) {
    SCOPED_TRACE(c.source);
    assembly_options options;
    options.source_name = "t.qxs";
    assembly_result r = assemble_text(c.source, options);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.object.empty());
    // Must stop here when the list is empty, since the next line reads its first element.
    ASSERT_FALSE(r.errors.empty());
    // On a mismatch the full list is printed, which shows whether the expected message came later.
    EXPECT_EQ(r.errors[0], c.message) << joined(r.errors);
  }
}

TEST(assembler_errors, source_name_too_long_for_the_file_item) {
  assembly_options options;
  options.source_name = std::string(1020, 'n');
  EXPECT_TRUE(assemble_text("Main SWYM\n", options).ok());
  options.source_name = std::string(1021, 'n');
  assembly_result r = assemble_text("Main SWYM\n", options);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], options.source_name + ":1: the source file name is longer than 1020 bytes");
}

TEST(assembler_errors, all_errors_are_reported_in_line_order) {
  assembly_options options;
  options.source_name = "t.qxs";
  assembly_result r = assemble_text("Main ADD $1,$2,nope\n  LOC later\nlater FROB\n", options);
  ASSERT_EQ(r.errors.size(), 3u) << joined(r.errors);
  EXPECT_EQ(r.errors[0], "t.qxs:1: undefined symbol 'nope'");
  EXPECT_EQ(r.errors[1], "t.qxs:2: 'later' is not defined yet; LOC needs a value known at this line");
  EXPECT_EQ(r.errors[2], "t.qxs:3: unknown operation 'FROB'");
}

TEST(assembler_errors, odd_input_neither_crashes_nor_hangs) {
  // The lengths are given for the strings of control bytes because a zero byte would otherwise end
  // the first one at once. The rest are constants cut off in the middle, stray brackets, very long
  // runs of one character that would strain a parser calling itself for each, and bytes that are
  // not ASCII.
  const std::string inputs[] = {
      std::string("\0\0\0", 3),
      std::string("Main SWYM\n\x01\x02\n", 12),
      "Main BYTE \"\\",
      "Main BYTE '",
      "Main SETL $1,)))",
      std::string(100000, '('),
      "Main SETL $1," + std::string(5000, '-') + "1",
      std::string(70000, '\n') + "Main SWYM\n",
      "\xff\xfe\xfd",
  };
  for (const std::string& input : inputs) {
    assembly_options options;
    options.source_name = "t.qxs";
    assembly_result r = assemble_text(input, options);
    // Either an object file or messages that name the file and a line.
    EXPECT_NE(r.ok(), r.object.empty());
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // message starts with the file name.
    for (const std::string& e : r.errors) EXPECT_EQ(e.rfind("t.qxs:", 0), 0u) << e;
  }
  // The long run of blank lines puts Main past line 65535: it is loaded
  // with no line rather than a wrong one.
  assembled a = assemble_string(std::string(70000, '\n') + "Main SWYM\n");
  // Blank lines by themselves are no error, however many there are, and they do not move the
  // location: the SWYM is at address 0.
  ASSERT_TRUE(a.errors.empty()) << joined(a.errors);
  EXPECT_EQ(a.object.at(0), 0xfd000000u);
  EXPECT_EQ(a.object.line.count(0), 0u);
}

}  // namespace

namespace {

// Programs made of random fragments: the assembler always ends with either
// an object file or messages, each naming the file and an existing line.
TEST(assembler_errors, random_fragments_give_a_file_or_located_messages) {
  // Pieces that are meaningful, incomplete or foreign to the language, joined without separators
  // unless a blank is drawn. The comma and the newline are listed twice and so are drawn twice as
  // often, giving more operand lists and more lines.
  const char* const fragments[] = {
      "Main", " ", "\t", "ADD", "SETL", "JMP", "BZ", "LDO", "GREG", "IS", "LOC", "BYTE", "OCTA",
      "TRAP", "GET", "PUT", "POP", "$1", "$255", "$", "#ff", "#", "12", "18446744073709551615",
      "x", "x:", "'a'", "'", "\"s\"", "\"", "\\", ",", ",", "(", ")", "+", "-", "*", "/", "%", "<<",
      ">>", "&", "|", "^", "~", "@", "Here", ";", ":", "rJ", "Data_Segment", "\n", "\n", "\r", "\x98"};
  // A fixed start makes each run produce the same 3000 programs, so a failure can be repeated.
  std::uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Drops the low eight bits. With arithmetic modulo 2^32 the low bits of such a sequence repeat
    // after few steps; the lowest one simply alternates, which would show up in the remainders
    // taken below.
    return seed >> 8;
  };
  // Counts the programs that assembled, for the check after the loop.
  int produced = 0;
  for (int program = 0; program < 3000; program++) {
    std::string source;
    // n is drawn once, in the loop header, and lies between 0 and 39; with 0 the assembler gets an
    // empty program.
    for (int k = 0, n = int(next() % 40); k < n; k++)
      source += fragments[next() % (sizeof fragments / sizeof *fragments)];
    // One more than the number of newlines, so a source without any has one line and the place
    // after a final newline still counts as a line.
    int lines = 1;
    for (char c : source) lines += c == '\n';
    assembly_options options;
    options.source_name = "t.qxs";
    // Odd-numbered programs are resolved by the assembler and even-numbered ones use fix-ups, so
    // both paths meet random input.
    options.resolve_forward = program % 2;
    assembly_result r = assemble_text(source, options);
    // Success must come with bytes and failure without. The first violation ends the test and
    // prints the program that caused it.
    ASSERT_NE(r.ok(), r.object.empty()) << source;
    produced += r.ok();
    for (const std::string& e : r.errors) {
      ASSERT_EQ(e.rfind("t.qxs:", 0), 0u) << e;
      // Skips the six characters of "t.qxs:" checked above; atoi stops at the colon after the
      // number and gives 0 when there are no digits, which the next check rejects.
      int line = std::atoi(e.c_str() + 6);
      EXPECT_GE(line, 1) << e;
      EXPECT_LE(line, lines) << e << "\n" << source;
    }
  }
  // At least one random program has to assemble, or the loop would have tried nothing but the
  // failure side.
  EXPECT_GT(produced, 0);
}

}  // namespace
