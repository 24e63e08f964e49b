// The example programs assemble and, run by the simulator, print what
// they compute.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assemble.h"
#include "run.h"

namespace {

struct example_case {
  const char* name;
  std::vector<std::string> args;  // the program's own arguments
  std::string input;              // its standard input
  std::string output;             // what it must print on standard output ...
  std::string errors;             // ... and on standard error
};

// The expected texts are worked out from the programs' sources: the
// values they compute by hand (and, for the floats, with Python's
// correctly rounded arithmetic), the trap results from the primitives'
// definitions.
const example_case example_cases[] = {
    {"hello", {}, "", "Hello, world!\n", ""},
    {"sum", {}, "", "5050\n", ""},        // 1 + 2 + ... + 100
    {"calls", {}, "", "3628800\n", ""},   // 10!
    {"reverse", {}, "one\ntwo\n\nthree\n", "three\n\ntwo\none\n", ""},
    {"reverse", {}, "last line without a newline\nfirst", "first\nlast line without a newline\n", ""},
    {"reverse", {}, "", "", ""},
    {"reverse", {}, std::string(300, 'x') + "\nshort\n", "short\n" + std::string(300, 'x') + "\n", ""},
    {"copy", {}, "", "", "usage: copy from to\n"},
    {"copy", {"only-one"}, "", "", "usage: copy from to\n"},
    {"copy", {"no-such-file", "out"}, "", "", "copy: cannot open the file to copy\n"},
    {"seek",
     {},
     "",
     "written, position 14\n"        // Fwrite of 14 bytes, then Ftell
     "read at 7: world\n"            // Fseek 7, Fread 5
     "position 12\n"                 // 7 + 5
     "end of the file at 14\n"       // Fseek -1
     "6 before the end: position 8\n"  // Fseek -1-6: 14 - 6
     "Fseek on StdOut: -1\n",        // the console is not binary
     ""},
    {"trip",
     {},
     "",
     "100/5 = 20\n"
     "(trip: division by zero) 100/0 = -1\n"  // the handler's note, and the -1 it puts in place of the quotient
     "100/4 = 25\n"
     "2^62 + 2^62 = -9223372036854775808\n",  // the wrapped sum is kept
     // The ADD is the 21st instruction from Main at #100: #100 + 4 * 20.
     "Warning: integer overflow at location 0000000000000150\n"},
    {"float",
     {},
     "",
     "sqrt(2) by Newton's iteration: 1.414214\n"
     "sqrt(2) by FSQRT: 1.414214\n"
     "mean of the list: 1.750000\n"       // (1.5 + 2.25 - 0.75 + 4) / 4
     "area of a circle of radius 2.5: 19.634954\n"  // 3.141592653589793 * 6.25
     "-2.5e-3 times 1000: -2.500000\n",
     ""},
};

TEST(examples, run_and_print_their_results) {
  for (const example_case& c : example_cases) {
    SCOPED_TRACE(std::string(c.name) + " with input '" + c.input.substr(0, 40) + "'");
    temp_dir dir;
    std::string source = read_file(std::string(SOURCE_DIR) + "/examples/" + c.name + ".qxs");
    ASSERT_FALSE(source.empty());
    std::string object = assemble(dir, c.name, source);
    std::vector<std::string> argv = {RARIZAV_PATH, object};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    run_result r = run_process(argv, c.input, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(r.err, c.errors);
  }
}

// The file seek.qxs works on holds what it wrote.
TEST(examples, seek_leaves_its_file_behind) {
  temp_dir dir;
  std::string object = assemble(dir, "seek", read_file(std::string(SOURCE_DIR) + "/examples/seek.qxs"));
  ASSERT_EQ(run_process({RARIZAV_PATH, object}, "", dir.path).status, 0);
  EXPECT_EQ(read_file(dir.file("seek.dat")), "Hello, world!\n");
}

// copy.qxs moves 256 bytes per Fread: files shorter than a block, of
// exactly two blocks (the last read then finds nothing), and longer, with
// every byte value in them.
TEST(examples, copy_reproduces_files_of_every_size) {
  temp_dir dir;
  std::string object = assemble(dir, "copy", read_file(std::string(SOURCE_DIR) + "/examples/copy.qxs"));
  std::string all_bytes;
  for (int i = 0; i < 256; i++) all_bytes += char(i);
  const std::string contents[] = {"", "x", "short text\n", all_bytes + all_bytes, all_bytes + all_bytes + "tail" + all_bytes};
  for (const std::string& text : contents) {
    SCOPED_TRACE(text.size());
    write_file(dir.file("from"), text);
    std::remove(dir.file("to").c_str());
    run_result r = run_process({RARIZAV_PATH, object, "from", "to"}, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("to")), text);
  }
}

// With -f the lines come from a file, not the console.
TEST(examples, reverse_reads_a_file_given_with_f) {
  temp_dir dir;
  std::string object = assemble(dir, "reverse", read_file(std::string(SOURCE_DIR) + "/examples/reverse.qxs"));
  write_file(dir.file("lines"), "a\nbb\nccc\n");
  run_result r = run_process({RARIZAV_PATH, "-flines", object}, "not this\n", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ccc\nbb\na\n");
}

}  // namespace

#include "object_image.h"

namespace {

// Every kind of fix-up the assembler writes, applied by the simulator's
// own loader: the program prints only if all of them landed.
TEST(examples, fixups_are_applied_by_the_simulators_loader) {
  const std::string source =
      "        LOC   Data_Segment\n"
      "ptr     OCTA  text             ; octabyte fix-up\n"
      "base    GREG  ptr\n"
      "        LOC   #100\n"
      "Main    PBNN  $0,go            ; relative fix-up ($0 = argc >= 0)\n"
      "        TRAP  0,Halt,0\n"
      "go      JMP   far              ; long form, 24 bits forward\n"
      "back    LDO   $255,base,0\n"
      "        TRAP  0,Fputs,StdOut\n"
      "        TRAP  0,Halt,0\n"
      "        LOC   #100+4*70000\n"
      "far     BNN   $0,low           ; long form, 16 bits, target behind\n"
      "        TRAP  0,Halt,0\n"
      "        LOC   #100+4*70000-16\n"
      "low     JMP   back\n"
      "text    BYTE  \"fix-ups\",10,0\n";
  temp_dir dir;
  std::string object = assemble(dir, "fixups", source);
  loaded_object o = load_object_bytes(read_file(object));
  ASSERT_TRUE(o.ok) << o.problem;
  EXPECT_EQ(o.item_count[3], 1);
  EXPECT_EQ(o.item_count[4], 1);
  EXPECT_EQ(o.item_count[5], 2);
  run_result r = run_process({RARIZAV_PATH, object});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "fix-ups\n");

  std::string resolved = dir.file("resolved.qxo");
  ASSERT_EQ(run_process({QXOAS_PATH, "-r", "-o", resolved, dir.file("fixups.qxs")}).status, 0);
  run_result again = run_process({RARIZAV_PATH, resolved});
  EXPECT_EQ(again.out, "fix-ups\n");
}

}  // namespace
