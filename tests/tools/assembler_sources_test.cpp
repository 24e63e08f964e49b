// The assembler, called in-process, on what a program is made of beyond
// single lines: numeric local labels, included files (read through a
// reader that the test provides), the messages as shown with their line
// and caret, the symbol table and the listing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "memory/qxo_format.h"
#include "object_image.h"

namespace {

// Source files by name, with their times; every name asked for is noted.
struct fake_files {
  std::map<std::string, std::pair<std::string, tetra>> files;
  std::vector<std::string> asked;
};

included_file read_fake(void* context, const std::string& name) {
  fake_files& f = *static_cast<fake_files*>(context);
  f.asked.push_back(name);
  included_file r;
  auto it = f.files.find(name);
  if (it == f.files.end()) {
    r.reason = "No such file or directory";
    return r;
  }
  r.ok = true;
  r.bytes = it->second.first;
  r.time_stamp = it->second.second;
  return r;
}

assembly_result assemble(const std::string& source, fake_files* files = nullptr, bool resolve = false) {
  assembly_options options;
  options.source_name = "t.qxs";
  options.time_stamp = 0x12345678;
  options.resolve_forward = resolve;
  options.listing = true;
  if (files) {
    options.read_include = read_fake;
    options.include_context = files;
  }
  return assemble_text(source, options);
}

loaded_object loaded(const assembly_result& r) { return load_object_bytes(std::string(r.object.begin(), r.object.end())); }

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// 1B is the nearest 1H above the line, 1F the nearest below; a line that
// defines 1H and uses 1B reaches the one before it. Offsets by hand.
TEST(local_labels, backward_and_forward_to_the_nearest_definition) {
  const std::string source =
      "        LOC   #100\n"
      "Main    SETL  $0,3\n"          // #100
      "1H      SUB   $0,$0,1\n"       // #104
      "        PBP   $0,1B\n"         // #108: back 1
      "        BZ    $0,1F\n"         // #10c: to #114, 2 ahead
      "        JMP   2F\n"            // #110: to #118
      "1H      JMP   1B\n"            // #114: back to #104, 4 back
      "2H      JMP   1F\n"            // #118: to #11c
      "1H      TRAP  0,Halt,0\n"      // #11c
      "        OCTA  1B,2B,3F\n"      // #120: #11c, #118, #138
      "3H      SETL  $1,2B\n";        // #138: 2B, since 3B would be a 3H above
  for (bool resolve : {false, true}) {
    SCOPED_TRACE(resolve ? "resolved" : "fix-ups");
    assembly_result r = assemble(source, nullptr, resolve);
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    loaded_object o = loaded(r);
    ASSERT_TRUE(o.ok) << o.problem;
    const std::pair<std::uint64_t, std::uint32_t> expected[] = {
        {0x104, 0x25000001}, {0x108, 0x5500ffff}, {0x10c, 0x42000002}, {0x110, 0xf0000002},
        {0x114, 0xf1fffffc}, {0x118, 0xf0000001}, {0x11c, 0x00000000}, {0x124, 0x11c},
        {0x12c, 0x118},      {0x134, 0x138},      {0x138, 0xe3010118}};
    for (auto [address, tetra] : expected) EXPECT_EQ(o.at(address), tetra) << std::hex << address;
    EXPECT_EQ(o.item_count[item_fix_octa], resolve ? 0 : 1);  // OCTA 3F
  }
}

TEST(local_labels, what_they_may_be_and_the_errors) {
  // A local label on IS and GREG lines too; it is in no symbol table.
  assembly_result r = assemble("1H IS 5\n2H GREG 7\nMain SETL $0,1B\n  ADD $1,2B,1\n");
  ASSERT_TRUE(r.ok()) << joined(r.errors);
  loaded_object o = loaded(r);
  EXPECT_EQ(o.at(0), 0xe3000005u);
  EXPECT_EQ(o.at(4), 0x2101fe01u);
  symbol_table t = read_symbol_table(r.object.data() + o.end_offset, r.object.size() - size_t(o.end_offset), 0);
  ASSERT_EQ(t.symbols.size(), 1u);
  EXPECT_EQ(t.symbols[0].name, "Main");

  const std::pair<const char*, const char*> errors[] = {
      {"Main JMP 1B\n", "t.qxs:1: no label 1H before this line for '1B'"},
      {"Main JMP 1F\n1H SWYM\n  JMP 1F\n", "t.qxs:3: no label 1H after this line for '1F'"},
      {"1H JMP 1B\nMain SWYM\n", "t.qxs:1: no label 1H before this line for '1B'"},
      {"Main SWYM\n  LOC 1F\n1H SWYM\n", "t.qxs:2: '1F' is not defined yet; LOC needs a value known at this line"},
      {"Main SWYM\nx IS 1B\n", "t.qxs:2: no label 1H before this line for '1B'"},
      {"Main SETL $1,1H\n", "t.qxs:1: malformed number '1H'"},
      {"Main SETL $1,1Bx\n", "t.qxs:1: malformed number '1Bx'"},
      {"Main SWYM\n10H SWYM\n", "t.qxs:2: '10H' cannot be a label: a label starts with a letter or '_'"},
      {"Main SWYM\n0H SWYM\n", "t.qxs:2: '0H' cannot be a label: a label starts with a letter or '_'"},
      {"Main SWYM\n1h SWYM\n", "t.qxs:2: '1h' cannot be a label: a label starts with a letter or '_'"},
  };
  for (const auto& [source, message] : errors) {
    SCOPED_TRACE(source);
    assembly_result e = assemble(source);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.errors[0], message);
  }
}

// Included files are read relative to the file that includes them; each
// file's lines are recorded under its own file item, a file included
// twice keeps its number, and the time stamp is the newest source's.
TEST(include, files_are_read_relative_to_their_includer_and_recorded) {
  fake_files files;
  files.files["lib/a.qxs"] = {"        INCLUDE \"b.qxs\"\n        SETL  $1,2\n", 0x20000000};
  files.files["lib/b.qxs"] = {"        SWYM\n", 0x10000000};
  files.files["/abs/c.qxs"] = {"c       SETL  $3,c\n", 0};
  const std::string source =
      "        LOC   #100\n"
      "Main    SETL  $0,1\n"
      "        INCLUDE \"lib/a.qxs\"\n"
      "        SETL  $2,3\n"
      "        INCLUDE \"lib/a.qxs\"\n"
      "        INCLUDE \"/abs/c.qxs\"\n";
  assembly_result r = assemble(source, &files);
  ASSERT_TRUE(r.ok()) << joined(r.errors);
  EXPECT_EQ(files.asked, (std::vector<std::string>{"lib/a.qxs", "lib/b.qxs", "lib/a.qxs", "lib/b.qxs", "/abs/c.qxs"}));
  loaded_object o = loaded(r);
  ASSERT_TRUE(o.ok) << o.problem;
  EXPECT_EQ(o.file_names, (std::map<int, std::string>{{0, "t.qxs"}, {1, "lib/a.qxs"}, {2, "lib/b.qxs"}, {3, "/abs/c.qxs"}}));
  const struct {
    std::uint64_t address;
    std::uint32_t tetra;
    int file, line;
  } expected[] = {{0x100, 0xe3000001, 0, 2}, {0x104, 0xfd000000, 2, 1}, {0x108, 0xe3010002, 1, 2},
                  {0x10c, 0xe3020003, 0, 4}, {0x110, 0xfd000000, 2, 1}, {0x114, 0xe3010002, 1, 2},
                  {0x118, 0xe3030118, 3, 1}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.address);
    EXPECT_EQ(o.at(e.address), e.tetra);
    EXPECT_EQ(o.file.at(e.address), e.file);
    EXPECT_EQ(o.line.at(e.address), e.line);
  }
  // The main file's item, then one at each change of file: to 2, 1, 0, 2, 1, 3.
  EXPECT_EQ(o.item_count[item_file], 7);
  EXPECT_EQ(o.time_stamp, 0x20000000u);
}

TEST(include, errors_name_the_file_and_the_chain) {
  fake_files files;
  files.files["a.qxs"] = {"        INCLUDE \"./t.qxs\"\n", 0};
  files.files["self.qxs"] = {"        SWYM\n        INCLUDE \"self.qxs\"\n", 0};
  files.files["sub/bad.qxs"] = {"        SWYM\n        FROB  $1\n", 0};
  files.files["sub/label.qxs"] = {"x       SWYM\n", 0};
  for (int k = 1; k <= 20; k++)
    files.files["d" + std::to_string(k) + ".qxs"] = {"  INCLUDE \"d" + std::to_string(k + 1) + ".qxs\"\n", 0};
  std::string deep = "t.qxs";
  for (int k = 1; k <= 16; k++) deep += " includes d" + std::to_string(k) + ".qxs";

  const std::pair<const char*, std::string> cases[] = {
      {"Main SWYM\n  INCLUDE \"a.qxs\"\n", "a.qxs:1: including './t.qxs' again makes a cycle: t.qxs includes a.qxs includes ./t.qxs"},
      {"Main SWYM\n  INCLUDE \"self.qxs\"\n",
       "self.qxs:2: including 'self.qxs' again makes a cycle: t.qxs includes self.qxs includes self.qxs"},
      {"Main SWYM\n  INCLUDE \"d1.qxs\"\n", "d15.qxs:1: files included more than 16 deep: " + deep},
      {"Main SWYM\n  INCLUDE \"none.qxs\"\n", "t.qxs:2: cannot read 'none.qxs': No such file or directory"},
      {"Main SWYM\n  INCLUDE \"sub/bad.qxs\"\n", "sub/bad.qxs:2: unknown operation 'FROB'"},
      {"x SWYM\nMain SWYM\n  INCLUDE \"sub/label.qxs\"\n", "sub/label.qxs:1: label 'x' is already defined on line 1 of t.qxs"},
      {"Main SWYM\nx INCLUDE \"a.qxs\"\n", "t.qxs:2: INCLUDE takes no label"},
      {"Main SWYM\n  INCLUDE a.qxs\n", "t.qxs:2: INCLUDE takes one file name in double quotes"},
      {"Main SWYM\n  INCLUDE \"a.qxs\",\"b.qxs\"\n", "t.qxs:2: INCLUDE takes one file name in double quotes"},
      {"Main SWYM\n  INCLUDE\n", "t.qxs:2: INCLUDE takes one file name in double quotes"},
      {"Main SWYM\n  INCLUDE \"\"\n", "t.qxs:2: the file name of INCLUDE must be printable characters"},
      {"Main SWYM\n  INCLUDE \"a\\x7f\"\n", "t.qxs:2: the file name of INCLUDE must be printable characters"},
  };
  for (const auto& [source, message] : cases) {
    SCOPED_TRACE(source);
    assembly_result r = assemble(source, &files);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.errors[0], message) << joined(r.errors);
  }
  // Without a reader, nothing is included.
  assembly_result none = assemble("Main SWYM\n  INCLUDE \"a.qxs\"\n");
  ASSERT_EQ(none.errors.size(), 1u);
  EXPECT_EQ(none.errors[0], "t.qxs:2: cannot read 'a.qxs': no other file can be read here");
  // An error in an included file shows that file's line.
  assembly_result bad = assemble("Main SWYM\n  INCLUDE \"sub/bad.qxs\"\n", &files);
  ASSERT_EQ(bad.shown_errors.size(), 1u);
  EXPECT_EQ(bad.shown_errors[0], "sub/bad.qxs:2: unknown operation 'FROB'\n        FROB  $1\n        ^");
}

// Each error is shown with its line and a caret under what caused it: the
// spot inside an expression, the operand, the operation or the label. Tabs
// of the line are kept in the caret's line, a character of several bytes
// counts once, and bytes a terminal would act on are shown as '?'.
TEST(error_display, a_caret_under_the_cause) {
  const std::pair<const char*, const char*> cases[] = {
      {"Main SWYM\n  ADD $1,$2,nowhere\n", "t.qxs:2: undefined symbol 'nowhere'\n  ADD $1,$2,nowhere\n            ^"},
      {"Main\tADD\t$1,$2,zz\n", "t.qxs:1: undefined symbol 'zz'\nMain\tADD\t$1,$2,zz\n    \t   \t      ^"},
      {"Main BYTE \"\xc3\xa9\",300\n",
       "t.qxs:1: BYTE value 300 does not fit in 8 bits\nMain BYTE \"\xc3\xa9\",300\n              ^"},
      {"Main FROB ; \x1b[2J\n", "t.qxs:1: unknown operation 'FROB'\nMain FROB ; ?[2J\n     ^"},
      {"Main SETL $1\n", "t.qxs:1: SETL takes two operands, not 1\nMain SETL $1\n     ^"},
      {"Main SWYM\nMain SWYM\n", "t.qxs:2: label 'Main' is already defined on line 1\nMain SWYM\n^"},
      {"Main SWYM\n  x: y: SWYM\n", "t.qxs:2: unknown operation 'y'\n  x: y: SWYM\n     ^"},
      {"Main SETL $1,(2+3\n", "t.qxs:1: missing ')' in '(2+3'\nMain SETL $1,(2+3\n             ^"},
      {"Main SETL $1,1/0\n", "t.qxs:1: division by zero\nMain SETL $1,1/0\n              ^"},
      {"Main SETL $1,2+\n", "t.qxs:1: expected a number, symbol, register or '(' in '2+'\nMain SETL $1,2+\n               ^"},
      {"Main ADD $1,$2*2,0\n",
       "t.qxs:1: only a constant may be added to or subtracted from a register\nMain ADD $1,$2*2,0\n              ^"},
      {"Main ADD $1,,$2\n", "t.qxs:1: empty operand\nMain ADD $1,,$2\n            ^"},
      {"Main BYTE \"\\q\"\n", "t.qxs:1: unknown escape '\\q'\nMain BYTE \"\\q\"\n           ^"},
      {"Main BYTE \"abc\n", "t.qxs:1: string has no closing '\"'\nMain BYTE \"abc\n          ^"},
      {"Main ADD $1,$2, 256\n",
       "t.qxs:1: operand 3 of ADD is 256, outside 0..255: an immediate is one byte; put the value in a register and "
       "write ADD $1,$2,$Z\nMain ADD $1,$2, 256\n                ^"},
      {"Main GET $1,rQQ\n", "t.qxs:1: unknown special register 'rQQ'\nMain GET $1,rQQ\n            ^"},
      {"Main SWYM\n  LOC later\nlater SWYM\n",
       "t.qxs:2: 'later' is not defined yet; LOC needs a value known at this line\n  LOC later\n      ^"},
      {"Main IS $3\n", "t.qxs:1: Main must be an address, not a register\nMain IS $3\n^"},
      // An error of the whole program has no line to show.
      {"  SWYM\n", "t.qxs:1: no label Main marks the program's entry point"},
  };
  for (const auto& [source, shown] : cases) {
    SCOPED_TRACE(source);
    assembly_result r = assemble(source);
    ASSERT_EQ(r.shown_errors.size(), r.errors.size());
    ASSERT_FALSE(r.shown_errors.empty());
    EXPECT_EQ(r.shown_errors[0], shown);
  }
}

// The table holds the labels, equates and global registers, by name;
// each register as one.
TEST(symbols, the_table_after_the_postamble) {
  const std::string source =
      "count   IS    5\n"
      "ptr     IS    $3\n"
      "base    GREG  table\n"
      "        LOC   #100\n"
      "Main    SETL  $0,count\n"
      "1H      SWYM\n"
      "        LOC   Data_Segment\n"
      "table   OCTA  1\n";
  assembly_result with = assemble(source);
  ASSERT_TRUE(with.ok()) << joined(with.errors);
  loaded_object o = loaded(with);
  ASSERT_TRUE(o.ok);
  symbol_table t = read_symbol_table(with.object.data() + o.end_offset, with.object.size() - size_t(o.end_offset), 0);
  EXPECT_EQ(t.defect, symbol_defect::none);
  const struct {
    const char* name;
    octabyte value;
    bool is_register;
  } expected[] = {{"Main", 0x100, false}, {"base", 254, true}, {"count", 5, false}, {"ptr", 3, true},
                  {"table", 0x2000000000000000, false}};
  ASSERT_EQ(t.symbols.size(), std::size(expected));
  for (size_t k = 0; k < t.symbols.size(); k++) {
    EXPECT_EQ(t.symbols[k].name, expected[k].name);
    EXPECT_EQ(t.symbols[k].value, expected[k].value) << expected[k].name;
    EXPECT_EQ(t.symbols[k].is_register, expected[k].is_register) << expected[k].name;
  }

  assembly_options options;
  options.source_name = "t.qxs";
  options.symbol_table = false;
  assembly_result without = assemble_text(source, options);
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(long(without.object.size()), load_object_bytes(std::string(without.object.begin(), without.object.end())).end_offset);
}

// The listing: each line with the address and the bytes it placed (as
// loaded, forward references filled in), then its number and text; bytes
// beyond a tetra go on in lines of their own; a file's lines follow its
// name in quotes.
TEST(listing, lines_with_their_addresses_and_contents) {
  fake_files files;
  files.files["inc.qxs"] = {"        SWYM\n", 0};
  const std::string source =
      "; listing\n"
      "        LOC   #1001\n"
      "b       BYTE  1,2,3,4,5\n"
      "        LOC   #100\n"
      "Main    JMP   fin\n"
      "        OCTA  fin\n"
      "        INCLUDE \"inc.qxs\"\n"
      "fin     TRAP  0,Halt,0\n";
  const std::string expected =
      "\"t.qxs\"\n"
      "                               1  ; listing\n"
      "                               2          LOC   #1001\n"
      "0000000000001001: 010203       3  b       BYTE  1,2,3,4,5\n"
      "0000000000001004: 0405\n"
      "                               4          LOC   #100\n"
      "0000000000000100: f0000005     5  Main    JMP   fin\n"
      "0000000000000108: 00000000     6          OCTA  fin\n"
      "000000000000010c: 00000114\n"
      "                               7          INCLUDE \"inc.qxs\"\n"
      "\"inc.qxs\"\n"
      "0000000000000110: fd000000     1          SWYM\n"
      "\"t.qxs\"\n"
      "0000000000000114: 00000000     8  fin     TRAP  0,Halt,0\n";
  for (bool resolve : {false, true}) {
    assembly_result r = assemble(source, &files, resolve);
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    EXPECT_EQ(r.listing, expected);
  }
}

}  // namespace
