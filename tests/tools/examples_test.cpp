// The example programs assemble and, run by the simulator, print what
// they compute.
#include <gtest/gtest.h>

#include "assemble.h"
#include "run.h"

namespace {

struct example_case {
  const char* name;
  const char* output;
};

const example_case example_cases[] = {
    {"hello", "Hello, world!\n"},
    {"sum", "5050\n"},        // 1 + 2 + ... + 100
    {"calls", "3628800\n"},   // 10!
};

TEST(Examples, RunAndPrintTheirResults) {
  for (const example_case& c : example_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::string source = read_file(std::string(SOURCE_DIR) + "/examples/" + c.name + ".qxs");
    ASSERT_FALSE(source.empty());
    std::string object = assemble(dir, c.name, source);
    run_result r = run_process({RARIZAV_PATH, object});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.output);
  }
}

}  // namespace

#include "object_reader.h"

namespace {

// Every kind of fix-up the assembler writes, applied by the simulator's
// own loader: the program prints only if all of them landed.
TEST(Examples, FixupsAreAppliedByTheSimulatorsLoader) {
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
