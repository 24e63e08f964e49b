// Debugger commands obeyed one at a time: what they show, what they
// change, and what they refuse. Expected texts are written from the
// command formats ("l[%d]=", "M8[#...]=", the value formats) by hand;
// float bit patterns come from the host's doubles.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "debugger_fixture.h"
#include "trace/listing.h"

using std::string;

namespace {

// Obeys debugger commands one line at a time and checks the text shown, the registers, memory or
// flags changed, and the outcome that tells whether to prompt again, run on or stop. The
// hexadecimal scanner is tried alone first, since addresses rest on it. A command leaves its kind,
// location, format and segment in debugger, and later commands start from them, so calls within a
// test depend on their order and many loops reset state before each case. Expected floating values
// come from bits, which copies a double's 64 bits unchanged.
octabyte bits(double v) { return std::bit_cast<octabyte>(v); }

// The refused command stands between head and tail, without its newline.
const string eh_head = "Eh? Sorry, I don't understand `";
const string eh_tail = "'. (Type h for help)\n";
const string incomplete = "Syntax error: Incomplete command!\n";

// ---------------------------------------------------------------------------
// The hexadecimal scanner.

TEST(scan_hex, digits_shift_in_and_the_base_is_added) {
  // With no digits the value is the base itself and the end is the start of the text. The end
  // matters as much as the value, since what follows the number begins there: "12g" gives #12 and
  // stops at the g.
  struct {
    const char* text;
    octabyte base;
    octabyte value;
    int stop;  // the end's offset from text
  } cases[] = {
      {"ff", 0, 0xff, 2},
      {"FfAa09", 0, 0xffaa09, 6},
      {"", 0x2000000000000000, 0x2000000000000000, 0},
      {"xyz", 7, 7, 0},
      {"12g", 0, 0x12, 2},
      {"1\n", 1, 2, 1},  // addition: an OR would give 1
      {"8000000000000000", 0x6000000000000000, 0xE000000000000000, 16},
      {"ffffffffffffffff", 2, 1, 16},  // the sum wraps
      // Seventeen digits: the first is pushed out of the 64 bits.
      {"12345678901234567", 0, 0x2345678901234567, 17},
  };
  for (const auto& c : cases) {
    const scanned_hex h = scan_hex(c.text, c.base);
    EXPECT_EQ(h.value, c.value) << c.text;
    EXPECT_EQ(h.end, c.text + c.stop) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Location commands and the display formats.

TEST_F(debugger_test, first_plus_shows_ring_entry_one_and_a_format_shows_it_again) {
  // The first + moves on from entry 0. All ones look different in each format: -1 in decimal,
  // sixteen f's in hex, and eight separate bytes as a string, since #ff is no printable character.
  ring[1] = 0xFFFFFFFFFFFFFFFF;
  EXPECT_EQ(obey("+\n"), "l[1]=-1\n");
  EXPECT_EQ(obey("#\n"), "l[1]=#ffffffffffffffff\n");
  EXPECT_EQ(obey("\"\n"), "l[1]=#ff,#ff,#ff,#ff,#ff,#ff,#ff,#ff\n");
  EXPECT_EQ(obey("!\n"), "l[1]=-1\n");
  // The three format commands showed the entry again without moving from it.
  EXPECT_EQ(debugger.current_location, 1u);
  EXPECT_EQ(outcome, keep_prompting);
}

TEST_F(debugger_test, each_format_prints_the_value_its_own_way) {
  // The string format drops leading zero bytes but keeps later ones: #48690a0000 becomes
  // "Hi",#a,0,0. A zero octabyte still shows a single 0, and a whole floating number keeps its
  // point, as in 100., to tell it from a decimal.
  struct {
    octabyte value;
    const char* command;
    const char* shown;
  } cases[] = {
      {0, "l3!\n", "l[3]=0\n"},
      {0x8000000000000000, "l3!\n", "l[3]=-9223372036854775808\n"},
      {0xFFFFFFFF, "l3!\n", "l[3]=4294967295\n"},
      {0, "l3#\n", "l[3]=#0\n"},
      {0x100000000, "l3#\n", "l[3]=#100000000\n"},
      {bits(1.5), "l3.\n", "l[3]=1.5\n"},
      {bits(-2.5), "l3.\n", "l[3]=-2.5\n"},
      {bits(100.0), "l3.\n", "l[3]=100.\n"},
      {0, "l3\"\n", "l[3]=0\n"},
      {0x00000048690A0000, "l3\"\n", "l[3]=\"Hi\",#a,0,0\n"},
      {0x4100000000000042, "l3\"\n", "l[3]=\"A\",0,0,0,0,0,0,\"B\"\n"},
  };
  for (const auto& c : cases) {
    ring[3] = c.value;
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
  }
}

TEST_F(debugger_test, values_after_equals_set_the_format_and_the_register) {
  // The form of the constant chooses the format: plain digits give decimal, a point or exponent
  // floating, # hexadecimal, and a quote or comma a list of bytes. Each byte of a list shifts the
  // earlier ones up by eight bits, so 1,2 stores #0102. A number in a list keeps its low byte: 300
  // is #12c, which leaves #2c, the comma character.
  struct {
    const char* command;
    octabyte stored;
    const char* shown;
  } cases[] = {
      {"l5=12\n", 12, "l[5]=12\n"},
      {"l5=-12\n", octabyte(-12), "l[5]=-12\n"},
      {"l5=1.5\n", bits(1.5), "l[5]=1.5\n"},
      {"l5=1e3\n", bits(1000.0), "l[5]=1000.\n"},
      {"l5=#ff\n", 0xff, "l[5]=#ff\n"},
      {"l5=#\n", 0, "l[5]=#0\n"},
      {"l5=\"ab\"\n", 0x6162, "l[5]=\"ab\"\n"},
      {"l5=1,2\n", 0x0102, "l[5]=#1,#2\n"},
      {"l5=300,1\n", 0x2C01, "l[5]=\",\",#1\n"},  // 300 keeps its low byte, #2C
      {"l5=#41,\"BC\",66\n", 0x41424342, "l[5]=\"ABCB\"\n"},
      {"l5='x'\n", 0x78, "l[5]=\"x\"\n"},
      {"l5='x',0\n", 0x7800, "l[5]=\"x\",0\n"},
      {"l5=\"a\",\"b\"\n", 0x6162, "l[5]=\"ab\"\n"},
      // Only the last eight bytes survive.
      {"l5=\"abcdefghij\"\n", 0x636465666768696A, "l[5]=\"cdefghij\"\n"},
      // Each digit keeps the byte modulo 256: 999 is #E7.
      {"l5=0,999\n", 0xE7, "l[5]=#e7\n"},
      {"l5=#1,#234\n", 0x0134, "l[5]=#1,\"4\"\n"},
      // No constant at all: the value 0 in decimal.
      {"l5=\n", 0, "l[5]=0\n"},
  };
  for (const auto& c : cases) {
    // A value that appears in no expected result, so a command that failed to store would show.
    // Even "l5=" has to replace it with 0.
    ring[5] = 0x5555;
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
    EXPECT_EQ(ring[5], c.stored) << c.command;
    // This mark is what lets a following + store the value again.
    EXPECT_TRUE(debugger.value_given) << c.command;
  }
}

TEST_F(debugger_test, syntax_errors_are_reported_and_the_command_still_acts) {
  // The complaint comes first, then the location as usual. With an equals sign, what was read
  // before the error is stored; without one the entry keeps #5555, which is 21845 in decimal.
  struct {
    const char* command;
    octabyte stored;
    const char* shown;
  } cases[] = {
      {"l5=12x\n", 12, "Syntax error; I'm ignoring `x'!\nl[5]=12\n"},
      {"l5#junk\n", 0x5555, "Syntax error; I'm ignoring `junk'!\nl[5]=#5555\n"},
      {"l5 \n", 0x5555, "Syntax error; I'm ignoring ` '!\nl[5]=21845\n"},
      // A line that ends without its newline.
      {"l5", 0x5555, "Syntax error: Incomplete command!\nl[5]=21845\n"},
      {"l5=7", 7, "Syntax error: Incomplete command!\nl[5]=7\n"},
      // A byte list that ends after a comma.
      {"l5=1,\n", 1, "Syntax error: Incomplete command!\nl[5]=#1\n"},
      {"l5=\"ab\",\n", 0x6162, "Syntax error: Incomplete command!\nl[5]=\"ab\"\n"},
      // A string left open at the end of the line.
      {"l5=\"ab\n", 0x6162, "Syntax error: Incomplete command!\nl[5]=\"ab\"\n"},
      // An apostrophe that quotes nothing: no bytes, the rest is ignored.
      {"l5='ab'\n", 0, "Syntax error; I'm ignoring `'ab''!\nl[5]=0\n"},
      // Format characters in the ignored text are printed as they stand.
      {"l5=1%s%n%x\n", 1, "Syntax error; I'm ignoring `%s%n%x'!\nl[5]=1\n"},
  };
  for (const auto& c : cases) {
    ring[5] = 0x5555;
    // The cases with # or a string leave their format behind, and the ones without a constant
    // would then show the wrong text.
    debugger.current_format = '!';
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
    EXPECT_EQ(ring[5], c.stored) << c.command;
  }
}

TEST_F(debugger_test, plus_repeats_a_stored_value_only_when_the_last_command_gave_one) {
  // This command gives a value, so the + after it stores 7 in entry 6. "l6" gives none, so "+2"
  // only shows entries 7 and 8.
  EXPECT_EQ(obey("l5=7\n"), "l[5]=7\n");
  EXPECT_EQ(obey("+\n"), "l[6]=7\n");
  EXPECT_EQ(ring[6], 7u);
  ring[7] = 3;
  ring[8] = 4;
  EXPECT_EQ(obey("l6\n"), "l[6]=7\n");
  EXPECT_EQ(obey("+2\n"), "l[7]=3\nl[8]=4\n");
  EXPECT_EQ(ring[7], 3u);
  // +3=0 clears the next three and shows them; the location ends at the last.
  ring[9] = ring[10] = ring[11] = 9;
  EXPECT_EQ(obey("+3=0\n"), "l[9]=0\nl[10]=0\nl[11]=0\n");
  // The OR is zero only if all three entries were cleared.
  EXPECT_EQ(ring[9] | ring[10] | ring[11], 0u);
  EXPECT_EQ(lo_tetra(debugger.current_location), 11u);
  // +0 shows nothing, does not move, and stores nothing.
  ring[11] = 5;
  EXPECT_EQ(obey("+0=1\n"), "");
  EXPECT_EQ(ring[11], 5u);
  EXPECT_EQ(lo_tetra(debugger.current_location), 11u);
}

TEST_F(debugger_test, equals_alone_changes_the_current_location) {
  obey("l3\n");
  EXPECT_EQ(obey("=5\n"), "l[3]=5\n");
  EXPECT_EQ(ring[3], 5u);
  // The constant also switches the format from decimal to floating.
  EXPECT_EQ(obey("=2.5\n"), "l[3]=2.5\n");
  EXPECT_EQ(obey("+\n"), "l[4]=2.5\n");  // the value and its format go on
  EXPECT_EQ(ring[4], bits(2.5));
  // This is the last octabyte below the privileged addresses, so one step of 8 from here arrives
  // at #8000000000000000.
  obey("M7ffffffffffffff8\n");
  EXPECT_EQ(obey("=#abcdef\n"), "M8[#7ffffffffffffff8]=#abcdef\n");
  EXPECT_EQ(octa_at(0x7ffffffffffffff8), 0xABCDEFu);
  // Stepping past the last ordinary address reaches the privileged ones:
  // shown as 0, never stored.
  EXPECT_EQ(obey("+\n"), "M8[#8000000000000000]=#0\n");
  g[200] = 1;
  obey("g200\n");
  // A quote with nothing after it reads as a string of no bytes. The error is reported, yet the
  // value 0 still replaces the 1 stored above.
  EXPECT_EQ(obey("=\"\n"), "Syntax error: Incomplete command!\ng[200]=0\n");
  EXPECT_EQ(g[200], 0u);
}

TEST_F(debugger_test, ring_entries_wrap_with_the_mask) {
  ring[4] = 44;
  // The ring has 256 entries and the mask is 255, so 260 becomes 4. In the same way the + after
  // entry 255 comes to 256, which is entry 0.
  EXPECT_EQ(obey("l260\n"), "l[4]=44\n");
  EXPECT_EQ(obey("l255\n"), "l[255]=0\n");
  EXPECT_EQ(obey("+=9\n"), "l[0]=9\n");
  EXPECT_EQ(ring[0], 9u);
}

TEST_F(debugger_test, dynamic_registers_follow_the_register_rule) {
  // Register $k lies at ring entry (250 + k) & 255, so $3 is entry 253 and $8 is entry 2. With rL
  // = 10 and rG = 40, $20 falls between locals and globals, and $45 is global.
  machine.ring_origin = 250;
  set_rL(10);
  set_rG(40);
  ring[(250 + 3) & 255] = 33;
  g[45] = 45;
  EXPECT_EQ(obey("$3\n"), "$3=l[253]=33\n");
  EXPECT_EQ(obey("$8=8\n"), "$8=l[2]=8\n");  // 250 + 8 wraps to 2
  EXPECT_EQ(ring[2], 8u);
  EXPECT_EQ(obey("$45\n"), "$45=g[45]=45\n");
  EXPECT_EQ(obey("$46=-1\n"), "$46=g[46]=-1\n");
  EXPECT_EQ(g[46], ~octabyte(0));
  // A marginal register shows as 0 and takes no value.
  g[20 + 0] = 10;  // rL itself, unchanged
  octabyte before[ring_size];
  std::copy(ring, ring + ring_size, before);
  EXPECT_EQ(obey("$20=5\n"), "$20=0\n");
  EXPECT_TRUE(std::equal(ring, ring + ring_size, before));
  // g[20] is where rL is kept. A store that took 20 for a global number would overwrite it.
  EXPECT_EQ(g[20], 10u);
  EXPECT_EQ(machine.L, 10);
  // The register number is the low byte of the location.
  EXPECT_EQ(obey("$259\n"), "$3=l[253]=33\n");
}

TEST_F(debugger_test, special_registers_by_letter) {
  // The longest name that fits is taken: rBB is read whole and not as rB with a B left over, and
  // rBBB is rBB followed by one unwanted letter.
  struct {
    const char* command;
    const char* shown;
  } cases[] = {
      {"rB\n", "g[0]=0\n"},   {"rD\n", "g[1]=1\n"},   {"rE\n", "g[2]=2\n"},
      {"rH\n", "g[3]=3\n"},   {"rJ\n", "g[4]=4\n"},   {"rM\n", "g[5]=5\n"},
      {"rR\n", "g[6]=6\n"},   {"rBB\n", "g[7]=7\n"},  {"rC\n", "g[8]=8\n"},
      {"rN\n", "g[9]=9\n"},   {"rO\n", "g[10]=10\n"}, {"rS\n", "g[11]=11\n"},
      {"rI\n", "g[12]=12\n"}, {"rT\n", "g[13]=13\n"}, {"rTT\n", "g[14]=14\n"},
      {"rK\n", "g[15]=15\n"}, {"rQ\n", "g[16]=16\n"}, {"rU\n", "g[17]=17\n"},
      {"rV\n", "g[18]=18\n"}, {"rG\n", "g[19]=19\n"}, {"rL\n", "g[20]=20\n"},
      {"rA\n", "g[21]=21\n"}, {"rF\n", "g[22]=22\n"}, {"rP\n", "g[23]=23\n"},
      {"rW\n", "g[24]=24\n"}, {"rX\n", "g[25]=25\n"}, {"rY\n", "g[26]=26\n"},
      {"rZ\n", "g[27]=27\n"}, {"rWW\n", "g[28]=28\n"}, {"rXX\n", "g[29]=29\n"},
      {"rYY\n", "g[30]=30\n"}, {"rZZ\n", "g[31]=31\n"},
      {"rBB#\n", "g[7]=#7\n"},
      // The format stays as the last command left it.
      {"rBBB\n", "Syntax error; I'm ignoring `B'!\ng[7]=#7\n"},
  };
  // Each register holds its own number, so the value shown proves which one the name reached. The
  // numbers are written straight into g, without set_rG or set_rL.
  for (int r = 0; r < 32; r++) g[r] = octabyte(r);
  for (const auto& c : cases) {
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
    EXPECT_EQ(debugger.current_kind, 'g') << c.command;
  }
}

TEST_F(debugger_test, names_that_are_not_special_registers_are_unrecognised) {
  // A doubled letter counts only where such a register exists: rAA is refused as a whole, not read
  // as rA followed by an unwanted A.
  const char* commands[] = {"rAA\n", "ra\n", "r\n", "rCC\n", "r1\n", "r=5\n"};
  for (const char* c : commands) {
    // g[21] is rA, the register that a loose reading of "rAA" or "ra" would reach.
    g[21] = 0x123;
    debugger.current_kind = 'l';
    string shown = string(c).substr(0, string(c).size() - 1);
    EXPECT_EQ(obey(c), eh_head + shown + eh_tail) << c;
    EXPECT_EQ(debugger.current_kind, 'l') << c;
    EXPECT_EQ(g[21], 0x123u) << c;
  }
}

TEST_F(debugger_test, special_register_rules_refuse_and_accept_values) {
  // Equal before and after values mark a refusal. The refused registers start at 42, which differs
  // from the 1 offered, so a store would be noticed. rA takes 18 bits at most: #3ffff goes in,
  // #40000 does not.
  struct {
    const char* command;
    int reg;
    octabyte before;
    octabyte after;
  } cases[] = {
      {"rB=5\n", rB, 0, 5},
      {"rC=#123456789\n", rC, 0, 0x123456789},
      {"rI=3\n", rI, 0, 3},
      {"rF=9\n", rF, 0, 9},
      {"rZZ=-1\n", rZZ, 0, ~octabyte(0)},
      {"g200=77\n", 200, 0, 77},
      {"rN=1\n", rN, 42, 42},
      {"rO=1\n", rO, 42, 42},
      {"rS=1\n", rS, 42, 42},
      {"rT=1\n", rT, 42, 42},
      {"rTT=1\n", rTT, 42, 42},
      {"rK=1\n", rK, 42, 42},
      {"rQ=1\n", rQ, 42, 42},
      {"rU=1\n", rU, 42, 42},
      {"rV=1\n", rV, 42, 42},
      {"rA=#3ffff\n", rA, 0, 0x3FFFF},
      {"rA=#40000\n", rA, 0x100, 0x100},
      {"rA=-1\n", rA, 0x100, 0x100},
  };
  for (const auto& c : cases) {
    g[c.reg] = c.before;
    // The text is not compared here; only the stored value decides.
    obey(c.command);
    EXPECT_EQ(g[c.reg], c.after) << c.command;
  }
}

TEST_F(debugger_test, rA_sets_the_rounding_mode) {
  // The mode is read from the two bits above the low sixteen: #30000 gives 3. When both are zero,
  // as in #ff, the mode becomes 4, not 0.
  struct {
    const char* command;
    int mode;
  } cases[] = {
      {"rA=#30000\n", 3}, {"rA=#10000\n", 1}, {"rA=#20000\n", 2}, {"rA=#ff\n", 4},
  };
  for (const auto& c : cases) {
    // No case expects 0, so a command that left the mode alone would fail.
    machine.rounding_mode = rounding(0);  // none yet
    obey(c.command);
    EXPECT_EQ(machine.rounding_mode, c.mode) << c.command;
  }
  EXPECT_EQ(obey("rA=#30000\n"), "g[21]=#30000\n");
  // A refused value must leave the mode as well as the register, or the two would disagree.
  obey("rA=#40000\n");
  EXPECT_EQ(machine.rounding_mode, 3);
  EXPECT_EQ(g[rA], 0x30000u);
}

TEST_F(debugger_test, rL_only_goes_down) {
  set_rL(5);
  // Asking for more than the present 5 is refused, and the old value is shown. The same value or a
  // smaller one is taken.
  EXPECT_EQ(obey("rL=6\n"), "g[20]=5\n");
  EXPECT_EQ(obey("rL=5\n"), "g[20]=5\n");
  EXPECT_EQ(machine.L, 5);
  EXPECT_EQ(obey("rL=0\n"), "g[20]=0\n");
  EXPECT_EQ(machine.L, 0);
  // rL is held twice, in machine.L and in g[rL], and both have to follow.
  EXPECT_EQ(g[rL], 0u);
}

TEST_F(debugger_test, rG_goes_down_to_32_clearing_the_new_globals_and_never_below_rL) {
  set_rG(40);
  set_rL(20);
  // Nonzero values on both sides of the range, so that a register cleared by mistake is noticed
  // too.
  for (int k = 30; k < 45; k++) g[k] = 0x1000 + octabyte(k);
  // Going from 40 to #20, which is 32, turns registers 32 to 39 into globals, and those eight must
  // start at zero. Register 31 and those from 40 up keep their values.
  EXPECT_EQ(obey("rG=#20\n"), "g[19]=#20\n");
  EXPECT_EQ(machine.G, 32);
  for (int k = 32; k < 40; k++) EXPECT_EQ(g[k], 0u) << k;
  EXPECT_EQ(g[31], 0x1000u + 31);  // rYY: below the old globals
  for (int k = 40; k < 45; k++) EXPECT_EQ(g[k], 0x1000u + octabyte(k)) << k;
  // #10 and 31 lie below the lowest allowed 32, and 256 is above the last register number, 255.
  struct {
    const char* command;
    int G;
  } refused[] = {{"rG=#10\n", 32}, {"rG=31\n", 32}, {"rG=256\n", 32}};
  for (const auto& c : refused) {
    obey(c.command);
    EXPECT_EQ(machine.G, c.G) << c.command;
    EXPECT_EQ(g[rG], octabyte(c.G)) << c.command;
  }
  // Raising rG clears nothing.
  g[100] = 7;
  obey("rG=200\n");
  EXPECT_EQ(machine.G, 200);
  EXPECT_EQ(g[100], 7u);
  // Not below rL.
  set_rL(60);
  obey("rG=50\n");
  EXPECT_EQ(machine.G, 200);
  // Equal to rL is the lowest value accepted: with 60 locals, the first global may be $60 but not
  // $50.
  obey("rG=60\n");
  EXPECT_EQ(machine.G, 60);
}

TEST_F(debugger_test, memory_octabytes_relative_to_the_segment) {
  set_octa(0x2000000000002000, 0x0123456789ABCDEF);
  set_octa(0, 0x1122334455667788);
  obey("D\n");
  // The digits are added to the base of the data segment, chosen by the D above, and the # sets
  // the format that the later commands keep until another is given.
  EXPECT_EQ(obey("M2000#\n"), "M8[#2000000000002000]=#123456789abcdef\n");
  EXPECT_EQ(debugger.current_location, 0x2000000000002000u);
  obey("T\n");
  // In the text segment the base is 0, and address 7 is rounded down to the octabyte at 0.
  EXPECT_EQ(obey("M7!\n"), "M8[#0]=1234605616436508552\n");
  EXPECT_EQ(obey("M100=#fedcba9876543210\n"), "M8[#100]=#fedcba9876543210\n");
  // The high half of the octabyte lies at the lower address.
  EXPECT_EQ(memory_value(0x100), 0xFEDCBA98u);
  EXPECT_EQ(memory_value(0x104), 0x76543210u);
  obey("P\n");
  EXPECT_EQ(obey("M0\n"), "M8[#4000000000000000]=#0\n");
  obey("S\n");
  EXPECT_EQ(obey("M8\n"), "M8[#6000000000000008]=#0\n");
  EXPECT_EQ(debugger.current_segment, stack_segment);
}

TEST_F(debugger_test, memory_at_privileged_addresses_shows_zero_and_is_not_touched) {
  // Reaching for memory can create a chunk, so an unchanged count at the end shows that none of
  // these commands did so.
  int chunks = count_chunks(memory_tree());
  EXPECT_EQ(obey("M8000000000000000\n"), "M8[#8000000000000000]=0\n");
  // The address is rounded down to ...f8 as usual, and the 5 is dropped, so 0 is shown.
  EXPECT_EQ(obey("Mffffffffffffffff=5\n"), "M8[#fffffffffffffff8]=0\n");
  obey("S\n");
  // The sum decides, not the digits: #2000000000000000 added to the stack segment's base
  // #6000000000000000 is the first privileged address.
  EXPECT_EQ(obey("M2000000000000000\n"), "M8[#8000000000000000]=0\n");
  EXPECT_EQ(count_chunks(memory_tree()), chunks);
}

TEST_F(debugger_test, plus_after_memory_steps_by_octabytes) {
  set_octa(0x108, 1);
  set_octa(0x110, 2);
  set_octa(0x118, 3);
  obey("M100\n");
  // The count is in octabytes: from #100, three steps of 8 end at #118, and the location stays at
  // the last one shown.
  EXPECT_EQ(obey("+3\n"), "M8[#108]=1\nM8[#110]=2\nM8[#118]=3\n");
  EXPECT_EQ(debugger.current_location, 0x118u);
  EXPECT_EQ(obey("+0\n"), "");
  EXPECT_EQ(debugger.current_location, 0x118u);
  // No count before the equals sign means one step, and the value is stored after the move.
  EXPECT_EQ(obey("+=#ab\n"), "M8[#120]=#ab\n");
  EXPECT_EQ(octa_at(0x120), 0xABu);
}

TEST_F(debugger_test, globals_by_number) {
  g[255] = 0x10C;
  EXPECT_EQ(obey("g255#\n"), "g[255]=#10c\n");
  EXPECT_EQ(obey("+\n"), "g[0]=#0\n");  // the low byte wraps
  // A g without digits means register 0, not the register shown last.
  EXPECT_EQ(obey("g\n"), "g[0]=#0\n");
}

// ---------------------------------------------------------------------------
// Breakpoints, tracepoints and their listing.

TEST_F(debugger_test, breakpoints_are_listed_with_their_flag_characters) {
  EXPECT_EQ(obey("bx100\n"), "");
  // The four columns have a fixed order, t, r, w, x, with a dash for a flag not set. A tetra
  // without any flag is left out of the listing.
  EXPECT_EQ(obey("B\n"), "  0000000000000100 ---x\n");
  // Without letters b removes the read, write and exec flags, so this is also how a breakpoint is
  // taken away.
  obey("b100\n");
  EXPECT_EQ(obey("B\n"), "");
  obey("t100\n");
  EXPECT_EQ(obey("B\n"), "  0000000000000100 t---\n");
  obey("brwx100\n");
  EXPECT_EQ(obey("B\n"), "  0000000000000100 trwx\n");
  obey("b100\n");  // keeps the tracepoint
  EXPECT_EQ(obey("B\n"), "  0000000000000100 t---\n");
  obey("u100\n");
  EXPECT_EQ(obey("B\n"), "");
}

TEST_F(debugger_test, breakpoint_letters_and_addresses) {
  // r, w and x may come in any order, and the other characters tried here between b and the
  // address are passed over. When no digits follow, the address is the base of the segment.
  struct {
    const char* command;
    octabyte address;
    byte flags;
  } cases[] = {
      {"br200\n", 0x200, read_break},
      {"bw 204\n", 0x204, write_break},
      {"b r,w?x 208\n", 0x208, read_break | write_break | exec_break},
      {"bxr20c\n", 0x20c, read_break | exec_break},
      {"bx 211\n", 0x210, exec_break},  // the tetra that holds the byte
      {"bqzx\n", 0, exec_break},        // no digits: the segment base
  };
  for (const auto& c : cases) {
    obey(c.command);
    EXPECT_EQ(find_tetra(c.address)->flags, c.flags) << c.command;
  }
}

TEST_F(debugger_test, breakpoint_listing_walks_addresses_in_unsigned_order) {
  // Touched out of order, so the chunks lie all over the tree.
  const char* commands[] = {"S\n",         "bw0\n",         "T\n",          "bx7fc\n",
                            "bx4\n",       "P\n",           "br10\n",       "D\n",
                            "t0\n" /* not below #2000000000000000: ignored */, "T\n",           "bx800\n",      "br7ffffffffffffffc\n",
                            "t1ffffffffffffffc\n"};
  for (const char* c : commands) obey(c);
  // Sorting as signed numbers would give the same order here, as no listed address reaches
  // #8000000000000000; what the text pins down is that neither tree shape nor order of entry
  // shows.
  EXPECT_EQ(obey("B\n"),
            "  0000000000000004 ---x\n"
            "  00000000000007fc ---x\n"
            "  0000000000000800 ---x\n"
            "  1ffffffffffffffc t---\n"
            "  4000000000000010 -r--\n"
            "  6000000000000000 --w-\n"
            "  7ffffffffffffffc -r--\n");
}

TEST_F(debugger_test, addresses_out_of_reach_are_ignored) {
  int chunks = count_chunks(memory_tree());
  // Tracepoints are taken only below #2000000000000000, so t0 fails once S has made it
  // #6000000000000000. Breakpoints are refused from #8000000000000000 on.
  struct {
    const char* command;
  } cases[] = {{"t2000000000000000\n"}, {"bx8000000000000000\n"}, {"S\n"},
               {"t0\n"},                {"T\n"},                   {"brwxfffffffffffffffc\n"}};
  for (const auto& c : cases) EXPECT_EQ(obey(c.command), "") << c.command;
  // Ignored means that no chunk is made for the address either.
  EXPECT_EQ(count_chunks(memory_tree()), chunks);
  EXPECT_EQ(obey("B\n"), "");
}

// ---------------------------------------------------------------------------
// Segments, go-to, stepping, continuing, quitting.

TEST_F(debugger_test, segment_letters_then_the_end_check) {
  // The segment changes before the end of the line is checked, so unwanted text is reported but
  // does not undo the change.
  struct {
    const char* command;
    octabyte segment;
    const char* shown;
  } cases[] = {
      {"D\n", data_segment, ""},
      {"P\n", pool_segment, ""},
      {"S\n", stack_segment, ""},
      {"T\n", text_segment, ""},
      {"T junk\n", text_segment, "Syntax error; I'm ignoring ` junk'!\n"},
      {"Dx\n", data_segment, "Syntax error; I'm ignoring `x'!\n"},
      {"P", pool_segment, "Syntax error: Incomplete command!\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
    EXPECT_EQ(debugger.current_segment, c.segment) << c.command;
  }
}

TEST_F(debugger_test, go_to_clears_halted_and_is_relative_to_the_segment) {
  // Set by hand to show that a go-to makes a halted program ready to run again.
  cycle.halted = true;
  cycle.next_address = 0x200;
  EXPECT_EQ(obey("@100\n"), "");
  EXPECT_FALSE(cycle.halted);
  EXPECT_EQ(cycle.next_address, 0x100u);
  obey("D\n");
  cycle.halted = true;
  EXPECT_EQ(obey("@8\n"), "");
  EXPECT_EQ(cycle.next_address, 0x2000000000000008u);
  EXPECT_FALSE(cycle.halted);
  // The go-to only moves the next instruction; it does not start the run.
  EXPECT_EQ(outcome, keep_prompting);
}

// An address command that reports text after its address does nothing:
// the address was not what the user meant.
TEST_F(debugger_test, address_commands_with_trailing_text_change_nothing) {
  struct {
    const char* command;
    const char* shown;
  } cases[] = {
      {"@8 x\n", "Syntax error; I'm ignoring ` x'!\n"},
      {"@#\n", "Syntax error; I'm ignoring `#'!\n"},
      {"t10x\n", "Syntax error; I'm ignoring `x'!\n"},
      {"u10 \n", "Syntax error; I'm ignoring ` '!\n"},
      {"bx10,\n", "Syntax error; I'm ignoring `,'!\n"},
      {"b:\n", "Syntax error; I'm ignoring `:'!\n"},
  };
  // A tracepoint that "u10 " would remove if it acted in spite of the blank after the address.
  find_tetra(0x10)->flags = trace_point;
  for (const auto& c : cases) {
    cycle.halted = true;
    cycle.next_address = 0x200;
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
    EXPECT_EQ(cycle.next_address, 0x200u) << c.command;
    EXPECT_TRUE(cycle.halted) << c.command;
    EXPECT_EQ(find_tetra(0x10)->flags, trace_point) << c.command;
    // Address 0 is what a command without digits would mean here, as the text segment's base is 0,
    // so it must stay without flags.
    EXPECT_EQ(find_tetra(0)->flags, 0) << c.command;
  }
}

TEST_F(debugger_test, commands_that_let_the_simulation_go_on) {
  // An empty line steps just as n does, and these one-letter commands need no newline. A step sets
  // both tracing and break_requested, so the one column traced stands for the two; c sets neither,
  // and the run goes on without a stop.
  struct {
    const char* command;
    command_outcome outcome;
    bool traced;
  } cases[] = {
      {"\n", let_run, true},       {"n\n", let_run, true},        {"n", let_run, true},
      {"c\n", let_run, false},     {"c", let_run, false},         {"q\n", end_the_run, false},
      {"q", end_the_run, false},   {"s\n", keep_prompting, false}, {"B\n", keep_prompting, false},
  };
  for (const auto& c : cases) {
    cycle.tracing = false;
    cycle.break_requested = false;
    obey(c.command);
    EXPECT_EQ(outcome, c.outcome) << c.command;
    EXPECT_EQ(cycle.tracing, c.traced) << c.command;
    EXPECT_EQ(cycle.break_requested, c.traced) << c.command;
  }
}

TEST_F(debugger_test, statistics_with_the_location_line) {
  g[rU] = 1;
  // rC holds two counts, mems in its high half and oops in its low half, hence 2 and 3 in the
  // text.
  g[rC] = make_octa(2, 3);
  cycle.good_guesses = 1;
  cycle.bad_guesses = 4;
  cycle.next_address = 0x2000000000000108;
  EXPECT_EQ(obey("s\n"),
            "  1 instruction, 2 mems, 3 oops; 1 good guess, 4 bad\n"
            "  (now at location #2000000000000108)\n");
  // Once halted, the line names the instruction that halted, one tetra before next_address: #108 -
  // 4 = #104.
  cycle.halted = true;
  EXPECT_EQ(obey("s\n"),
            "  1 instruction, 2 mems, 3 oops; 1 good guess, 4 bad\n"
            "  (halted at location #2000000000000104)\n");
}

TEST_F(debugger_test, help_lists_every_command) {
  string help = obey("h\n");
  EXPECT_EQ(help.substr(0, 31), "The interactive commands are:\n<");
  int lines = 0;
  for (char c : help) lines += c == '\n';
  // The count pins the size of this help, so a line added to it has to be counted here as well.
  EXPECT_EQ(lines, 26);
  EXPECT_NE(help.find("\n <t> is ! (decimal) or . (floating) or # (hex) or \" (string)\n"),
            string::npos);
  EXPECT_NE(help.find("\nb[rwx]<x> set or reset breakpoint at location x\n"), string::npos);
  const string last = "-?        show the tracing/listing/profile options  \n";
  EXPECT_EQ(help.substr(help.size() - last.size()), last);
}

TEST_F(debugger_test, options_change_from_the_prompt) {
  EXPECT_EQ(obey("-t5\n"), "");
  EXPECT_EQ(options.trace_count_limit, 5u);
  obey("-e\n");
  // Without digits after -e the mask covers all eight exception bits.
  EXPECT_EQ(options.trace_exception_mask, 0xFFu);
  obey("-s");  // without a newline
  EXPECT_TRUE(options.stats_after_trace);
  obey("-v\n");
  EXPECT_TRUE(listing.on);
  // -q takes back the tracing and listing switches: the trace count goes to 0 and the gap limit to
  // 10.
  obey("-q\n");
  EXPECT_EQ(options.trace_count_limit, 0u);
  EXPECT_EQ(options.list_gap_limit, 10);
  // The listing and the debugger obey the switches given at the prompt.
  EXPECT_FALSE(listing.on);
  EXPECT_EQ(listing.gap_limit, 10);
  // One switch does two things, turning the listing on and setting its gap limit.
  obey("-l2\n");
  EXPECT_TRUE(listing.on);
  EXPECT_EQ(listing.gap_limit, 2);
  EXPECT_FALSE(debugger.interactive_mode);
  obey("-i\n");
  EXPECT_TRUE(debugger.interactive_mode);
  string usage = obey("-?\n");
  EXPECT_EQ(usage.substr(0, 22), " with these options: (");
  const string last = "-I    interact, but only after the program halts\n";
  // Stops the test before the next line, where a shorter text would make the start of the
  // substring wrap below zero.
  ASSERT_GE(usage.size(), last.size());
  EXPECT_EQ(usage.substr(usage.size() - last.size()), last);
  // The options shown at the prompt leave out -b<n>.
  EXPECT_EQ(usage.find("-b<n>"), string::npos);
  EXPECT_EQ(outcome, keep_prompting);
}

TEST_F(debugger_test, unrecognised_commands_are_shown_short) {
  // Nine characters, the newline counted, is the most that is shown whole. A longer line is cut
  // after nine and gets three dots: "what is this" becomes "what is t...". Percent signs come back
  // as they were typed.
  struct {
    const char* command;
    const char* shown;
  } cases[] = {
      {"?\n", "?"},
      {"%\n", "%"},
      {" l5\n", " l5"},
      {"12345678\n", "12345678"},   // nine characters with the newline
      {"123456789\n", "123456789..."},
      {"what is this\n", "what is t..."},
      {"%s%n%p%x\n", "%s%n%p%x"},
      {"xyz", "xyz"},
      {"\x01\x7f\n", "\x01\x7f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(obey(c.command), eh_head + c.shown + eh_tail) << c.command;
    EXPECT_EQ(outcome, keep_prompting) << c.command;
  }
}

TEST_F(debugger_test, hostile_text_never_goes_beyond_the_line) {
  // Long runs of each kind of item, up to the longest line a command can be.
  const string fill(1000, '9');
  // Among these are items left open at the very end of the line, such as "l1='" and "l1='x", where
  // looking for a closing quote must stop at the terminating zero.
  const string lines[] = {
      "l" + fill + "\n",
      "M" + string(1000, 'f') + "\n",
      "l1=" + fill + "\n",
      "l1=" + fill + "." + fill + "e" + fill + "\n",
      "l1=" + string(500, ',') + "\n",
      "l1=\"" + string(1000, '%') + "\"\n",
      "l1=" + string(300, '\'') + "\n",
      "l1='",
      "l1='x",
      "l1=#" + string(1000, 'a') + ",#" + "\n",
      "+" + string(1000, '0') + "\n",
      "b" + string(1000, 'r') + "\n",
      "T" + string(1000, '%') + "\n",
      "-" + string(1000, 'x') + "\n",
      "-t" + fill + "\n",
      "=" + string(1000, '-') + "\n",
      "@" + string(1000, 'F'),
  };
  for (const string& line : lines) {
    // Kind and location are set again for each line, since an earlier line moves them, and the
    // lines starting with = or + need a location to act on.
    debugger.current_kind = 'l';
    debugger.current_location = 1;
    // A command buffer also holds a terminating zero, so one character less is the longest line. A
    // line cut here loses its newline and tries the incomplete-command path as well.
    obey(line.substr(0, command_buffer_size - 1));
    // Only the outcome is compared: whatever the text, none of these lines may start or end the
    // run. The message shows twenty characters to keep a failure readable.
    EXPECT_EQ(outcome, keep_prompting) << line.substr(0, 20);
  }
}

}  // namespace
