// The commands beyond those that "h" lists, and symbols and absolute
// addresses in the commands that take an address. Expected texts are
// written by hand from the command formats and the instruction words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger_fixture.h"
#include "memory/qxo_format.h"
#include "run.h"

using std::string;

namespace {

// Feeds the debugger one command line at a time through obey and compares the text that comes
// back, then the state left in debugger and cycle. The fixture installs a small symbol table on
// top of the ordinary debugger set-up, so an address can be written as :name or as # with digits.
// Since a command leaves its format and segment behind for the next one, the order of the calls
// inside a test matters. The tests that step or disassemble first place instruction words in
// simulated memory, because the commands read them from there.
const string ignoring_x = "Syntax error; I'm ignoring `x'!\n";

class added_commands : public debugger_test {
 protected:
  void SetUp() override {
    debugger_test::SetUp();
    symbol_table t;
    t.present = true;
    // The last field tells a register from a location. count stands for register 254, so a command
    // that wants an address must refuse it instead of going to address 254.
    t.symbols = {{"Main", 0x100, false},
                 {"Loop", 0x104, false},
                 {"Buffer", data_segment, false},
                 {"count", 254, true}};
    set_symbols(debugger.symbols, t);
  }
};

TEST_F(added_commands, symbols_and_absolute_addresses_in_every_address_command) {
  obey("D\n");   // neither form is relative to the segment
  set_octa(data_segment + 0x10, 0x1234);
  // The offset is hexadecimal: Buffer is the base of the data segment, so Buffer+10 is
  // #2000000000000010. The closing # is the display format, not part of the address.
  EXPECT_EQ(obey("M:Buffer+10#\n"), "M8[#2000000000000010]=#1234\n");
  // An address inside an octabyte is rounded down to a multiple of 8, so ...14 shows the octabyte
  // at ...10. The hex format is left over from the command before.
  EXPECT_EQ(obey("M#2000000000000014\n"), "M8[#2000000000000010]=#1234\n");
  EXPECT_EQ(obey("@:Loop\n"), "");
  EXPECT_EQ(cycle.next_address, 0x104u);
  EXPECT_EQ(obey("@#108\n"), "");
  EXPECT_EQ(cycle.next_address, 0x108u);
  EXPECT_EQ(obey("bx:Main\n"), "");
  EXPECT_EQ(obey("brw#104\n"), "");
  EXPECT_EQ(obey("t#104\n"), "");
  // Loop+4 is #108. The t of the line above joined the r and w already set at #104 and did not
  // replace them.
  EXPECT_EQ(obey("t:Loop+4\n"), "");
  EXPECT_EQ(obey("B\n"),
            "  0000000000000100 ---x\n"
            "  0000000000000104 trw-\n"
            "  0000000000000108 t---\n");
  EXPECT_EQ(obey("u:Main+8\n"), "");
  // A b without letters takes the break flags away but leaves the tracepoint, so #104 goes from
  // trw- to t---.
  EXPECT_EQ(obey("b:Loop\n"), "");
  EXPECT_EQ(obey("B\n"), "  0000000000000100 ---x\n  0000000000000104 t---\n");
}

TEST_F(added_commands, a_name_that_is_no_location_says_so_and_changes_nothing) {
  const string no_symbol = "There is no symbol `Nowhere'!\n";
  const string a_register = "`count' is a register, not a location!\n";
  // A go-to that went through would replace #200, and a location command that went through would
  // replace the kind 'l' set below.
  cycle.next_address = 0x200;
  debugger.current_kind = 'l';
  struct {
    const char* command;
    const string& shown;
  } cases[] = {{"@:Nowhere\n", no_symbol}, {"t:Nowhere\n", no_symbol}, {"bx:Nowhere\n", no_symbol},
               {"M:Nowhere=5\n", no_symbol}, {"d:Nowhere\n", no_symbol}, {"@:count\n", a_register},
               {"M:count\n", a_register}};
  for (const auto& c : cases) {
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
    EXPECT_EQ(cycle.next_address, 0x200u) << c.command;
    EXPECT_EQ(debugger.current_kind, 'l') << c.command;
  }
  // An empty listing shows that the refused t and bx commands set no flag anywhere.
  EXPECT_EQ(obey("B\n"), "");
  // Main was defined until here. With no table, or with a damaged one, the message adds why the
  // name cannot be found.
  set_symbols(debugger.symbols, symbol_table{});
  EXPECT_EQ(obey("@:Main\n"), "There is no symbol `Main': the object file has no symbol table!\n");
  symbol_table damaged;
  damaged.present = true;
  damaged.defect = symbol_defect::ends_early;
  set_symbols(debugger.symbols, damaged);
  EXPECT_EQ(obey("@:Main\n"),
            "There is no symbol `Main': the object file's symbol table is damaged!\n");
  EXPECT_EQ(cycle.next_address, 0x200u);
}

TEST_F(added_commands, step_over_sets_a_goal_only_for_a_call) {
  const tetra pushj = instr(0xf2, 3, 0, 4), pushgo = instr(0xbf, 3, 0, 0), pop = instr(0xf8, 1, 0, 0);
  // The goal's depth is taken from rO, so rO is moved off the segment base to make the copied
  // value recognisable.
  g[rO] = stack_segment + 0x40;
  struct {
    tetra instruction;
    bool goal;
  } cases[] = {{pushj, true}, {pushj | 0x01000000, true}, {pushgo, true}, {pop, false},
               {instr(0x20, 1, 2, 3), false}};
  for (const auto& c : cases) {
    place(0x100, {c.instruction});
    cycle.next_address = 0x100;
    // Each case starts clean, since the one before left either a goal or a break request behind.
    cycle.tracing = cycle.break_requested = false;
    debugger.goal = {};
    EXPECT_EQ(obey("o\n"), "");
    EXPECT_EQ(outcome, let_run);
    EXPECT_EQ(debugger.goal.active, c.goal) << std::hex << c.instruction;
    // Without a goal, a step as "n" makes it.
    EXPECT_EQ(cycle.break_requested, !c.goal) << std::hex << c.instruction;
    if (c.goal) {
      // Being back at the starting depth is enough to end a step over a call, hence or_equal.
      EXPECT_TRUE(debugger.goal.or_equal);
      EXPECT_EQ(debugger.goal.depth, stack_segment + 0x40);
    }
  }
  // The instruction at #100 is now the plain arithmetic one, so f sets its goal whatever comes
  // next. Its goal is not met at the present depth, so or_equal stays false.
  EXPECT_EQ(obey("f\n"), "");
  EXPECT_EQ(outcome, let_run);
  EXPECT_TRUE(debugger.goal.active);
  EXPECT_FALSE(debugger.goal.or_equal);
  EXPECT_EQ(debugger.goal.depth, stack_segment + 0x40);
}

TEST_F(added_commands, text_after_a_command_that_runs_is_reported_and_nothing_runs) {
  // Only the first letter names the command: "continue" is c followed by the unwanted text
  // "ontinue", and that text keeps c from starting the run.
  struct {
    const char* command;
    const char* shown;
  } cases[] = {{"continue\n", "Syntax error; I'm ignoring `ontinue'!\n"},
               {"n 5\n", "Syntax error; I'm ignoring ` 5'!\n"},
               {"ox\n", "Syntax error; I'm ignoring `x'!\n"},
               {"f1\n", "Syntax error; I'm ignoring `1'!\n"}};
  for (const auto& c : cases) {
    cycle.tracing = cycle.break_requested = false;
    debugger.goal = {};
    EXPECT_EQ(obey(c.command), c.shown) << c.command;
    EXPECT_EQ(outcome, keep_prompting) << c.command;
    EXPECT_FALSE(cycle.break_requested) << c.command;
    EXPECT_FALSE(cycle.tracing) << c.command;
    EXPECT_FALSE(debugger.goal.active) << c.command;
  }
}

TEST_F(added_commands, all_registers_in_the_current_format) {
  // With rG = 253 and two locals, $2 to $252 are marginal, and the expected listing passes over
  // them.
  set_rG(253);
  frame({5, 6});
  g[253] = 7;
  g[254] = 0x10;
  g[255] = ~octabyte(0);
  // The ring index in the text depends on where the frame starts, so it is read from the machine.
  const int origin = int(machine.ring_origin);
  const string l0 = "$0=l[" + std::to_string(origin) + "]=", l1 = "$1=l[" + std::to_string(origin + 1) + "]=";
  EXPECT_EQ(obey("R\n"), l0 + "5\n" + l1 + "6\n$253=g[253]=7\n$254=g[254]=16\n$255=g[255]=-1\n");
  obey("#\n");
  EXPECT_EQ(obey("R\n"),
            l0 + "#5\n" + l1 + "#6\n$253=g[253]=#7\n$254=g[254]=#10\n$255=g[255]=#ffffffffffffffff\n");
  EXPECT_EQ(obey("Rx\n"), ignoring_x);
}

TEST_F(added_commands, the_disassembly_shows_labels_targets_and_source_lines) {
  temp_dir dir;
  // The first line ends in a carriage return and a newline. The expected listing has neither
  // doubled, so the return must be dropped.
  write_file(dir.file("prog.qxs"), "Main    SETL $1,5\r\nLoop    SUB  $1,$1,1\n        PBP  $1,Loop\n");
  // One byte more than the name's length leaves room for the zero that strcpy adds.
  loader.source_files[0].name = static_cast<char*>(std::calloc(dir.file("prog.qxs").size() + 1, 1));
  std::strcpy(loader.source_files[0].name, dir.file("prog.qxs").c_str());
  // SETL $1,5; SUB $1,$1,1 (SUBI); PBP $1,Loop (backward, one tetra); TRAP 0,0,0
  place(0x100, {0xe3010005, 0x25010101, 0x5501ffff, 0x00000000});
  // Source line numbers count from 1. The fourth tetra is given no position, and its expected line
  // ends after the instruction.
  for (int k = 0; k < 3; k++) {
    find_tetra(0x100 + 4 * k)->file = 0;
    find_tetra(0x100 + 4 * k)->line = wyde(k + 1);
  }
  cycle.next_address = 0x104;
  // The instruction text is padded to 32 columns before the source line: "SETL $1,#0005" has 13
  // characters and gets 19 blanks, while the branch with its label has exactly 32 and gets none.
  // The arrow marks next_address, #104.
  const string expected =
      "\"" + dir.file("prog.qxs") + "\"\n"
      "Main:\n"
      "  0000000000000100: e3010005  SETL $1,#0005" + string(32 - 13, ' ') + "  1: Main    SETL $1,5\n"
      "Loop:\n"
      "=>0000000000000104: 25010101  SUBI $1,$1,1" + string(32 - 12, ' ') + "  2: Loop    SUB  $1,$1,1\n"
      "  0000000000000108: 5501ffff  PBPB $1,#0000000000000104 <Loop>" + string(32 - 32, ' ') +
      "  3:         PBP  $1,Loop\n"
      "  000000000000010c: 00000000  TRAP 0,0,0\n";
  EXPECT_EQ(obey("d:Main,4\n"), expected);
  // From the next instruction, eight of them by default; a count of 0.
  const string from_next = obey("d\n");
  const string file_line = "\"" + dir.file("prog.qxs") + "\"\n";
  EXPECT_EQ(from_next.substr(0, file_line.size() + 6), file_line + "Loop:\n");
  int lines = 0;
  for (char c : from_next) lines += c == '\n';
  EXPECT_EQ(lines, 1 + 1 + 8);   // the label, the file name, eight instructions
  EXPECT_EQ(obey("d100,0\n"), "");
  EXPECT_EQ(obey("d100,2x\n"), ignoring_x);
  // Five are asked for but one is shown, because #7ffffffffffffffc is the last tetra below the
  // privileged addresses.
  EXPECT_EQ(obey("d#7ffffffffffffffc,5\n"), "  7ffffffffffffffc: 00000000  TRAP 0,0,0\n");
  // Looking at memory never touched shows zeros and makes no memory.
  const int chunks = count_chunks(memory_tree());
  string zeros = obey("d#100000,1000\n");
  EXPECT_EQ(zeros.substr(0, 41), "  0000000000100000: 00000000  TRAP 0,0,0\n");
  EXPECT_EQ(count_chunks(memory_tree()), chunks);
}

TEST_F(added_commands, help_for_the_added_commands_leaves_h_as_it_was) {
  const string h = obey("h\n");
  const string added = obey("H\n");
  EXPECT_EQ(added.substr(0, 44), "The commands beyond those that h lists are:\n");
  // The leading newline in each pattern makes the match start a line of the help text.
  for (const char* command : {"\no ", "\nf ", "\nd<x>,<n> ", "\nR ", "\nH "})
    EXPECT_NE(added.find(command), string::npos) << command;
  EXPECT_EQ(h.find("\no "), string::npos);
  EXPECT_EQ(obey("Hx\n"), ignoring_x);
}

}  // namespace
