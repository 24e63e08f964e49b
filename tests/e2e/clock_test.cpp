// rC counts oops in its low tetra and mems in its high tetra, and every
// oop is added to the whole octabyte: an oop that carries out of the low
// tetra reaches the mems, whichever engine performs it. Here the carry
// comes from the two oops of a bad guess, set up at the debugger's prompt
// so that rC's low tetra is #FFFFFFFF just before them.
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "run.h"

using std::string;

namespace {

// SETL 1 oop, three SUBU and three PBNZ 1 oop each, the last PBNZ not
// taken (a bad guess, 2 more oops), TRAP 5: from #FFFFFFF9, the low tetra
// is #FFFFFFFF after the sixth instruction, the bad guess makes rC
// #100000001, its own oop #100000002 and the TRAP #100000007.
const char* const countdown = R"(
        LOC     #100
Main    SETL    $0,3
loop    SUBU    $0,$0,1
        PBNZ    $0,loop
        TRAP    0,Halt,0
)";

const string session = "rC=#fffffff9\nc\nrC#\nq\n";
const string final_clock = "qoxu> g[8]=#100000007\n";
const string end_statistics =
    "  8 instructions, 1 mem, 7 oops; 2 good guesses, 1 bad\n"
    "  (halted at location #000000000000010c)\n";

bool ends_with(const string& s, const string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(clock, a_bad_guess_carries_into_the_mems_traced_and_untraced) {
  temp_dir dir;
  const string program = assemble(dir, "countdown", countdown);
  struct engine_case {
    const char* name;
    std::vector<string> options;
  } cases[] = {
      {"untraced", {"-i"}},
      {"traced", {"-i", "-t10"}},   // every instruction through the full cycle
  };
  for (const engine_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(program);
    const run_result r = run_process(argv, session, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("qoxu> g[8]=#fffffff9\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(final_clock), string::npos) << r.out;
    EXPECT_TRUE(ends_with(r.out, final_clock + "qoxu> " + end_statistics)) << r.out;
  }
}

}  // namespace
