// The simulated program's view of its start, through the real executable:
// the inserted UNSAVE restores $0 = argc, $1 = the argument pointers and
// the global registers from the start context. The program prints the
// string that $32 points to, then its last argument, argv[argc-1].
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qxo_writer.h"
#include "run.h"

namespace {

struct start_case {
  std::vector<std::string> words;  // after the executable
  std::string out;
};

const start_case start_cases[] = {
    {{"show"}, "global\nshow"},
    {{"show.qxo"}, "global\nshow.qxo"},
    {{"show", "a", "-b", "last-of-the-arguments"}, "global\nlast-of-the-arguments"},
    {{"-t0", "show", "-s"}, "global\n-s"},
};

TEST(program_start, registers_and_arguments_reach_the_program) {
  temp_dir dir;
  std::vector<std::uint64_t> globals(256 - 32, 0);
  globals[0] = 0x200;      // $32: the string
  globals.back() = 0x100;  // $255: the entry
  qxo_writer w;
  w.preamble_plain()
      .loc(0x100)
      .data({
          0xC1FF2000,  // ORI $255,$32,0
          0x00000701,  // TRAP 0,Fputs,StdOut
          0x25020001,  // SUBI $2,$0,1
          0x39020203,  // SLI $2,$2,3
          0x8CFF0102,  // LDO $255,$1,$2
          0x00000701,  // TRAP 0,Fputs,StdOut
          0x00000000,  // TRAP 0,Halt,0
      })
      .loc(0x200)
      .data({0x676C6F62, 0x616C0A00})  // "global\n"
      .postamble(32, globals);
  write_file(dir.file("show.qxo"), w.bytes());
  // A folder named like the program does not stop the suffixed name.
  ASSERT_EQ(mkdir(dir.file("show").c_str(), 0755), 0);
  for (const start_case& c : start_cases) {
    SCOPED_TRACE(c.words.back());
    std::vector<std::string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    run_result r = run_process(argv, "", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
