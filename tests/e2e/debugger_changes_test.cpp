// The debugger changing a run that has already gone some way: an
// instruction rewritten at a breakpoint, breakpoints and tracepoints set
// on instructions that have run before, tracing switched on and off at the
// prompt, and rI reaching zero inside a loop. Everything the simulator
// remembers about instructions it has run must give way to what the
// debugger sets. Trace lines and statistics are written by hand from
// their formats:
//   "%10d. %08x%08x: %08x (%s) " + the opcode's format, then
//   "  %d instruction%s, %d mem%s, %d oop%s; %d good guess%s, %d bad\n"
//   "  (%s at location #%08x%08x)\n".
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "run.h"

using std::string;

namespace {

const string prompt = "qoxu> ";
const string separator = " ...............................................\n";

// Three passes of a loop, then the letter in $3 is printed. The start-up
// leaves rL = 2; SETL $6 raises it to 7, so no later line notes rL.
//   #100 SETL $3,'A'    e3030041
//   #104 SETL $6,3      e3060003
//   #108 loop ADDU $3,$3,1   23030301 (ADDUI)
//   #10c SUBU $6,$6,1   27060601 (SUBUI)
//   #110 PBNZ $6,loop   5b06fffe (PBNZB)
//   #114 GETA $255,text f4ff0004
//   #118 STB $3,$255,0  #11c TRAP 0,Fputs,StdOut  #120 TRAP 0,Halt,0
//   #124 text
// Untouched, it prints 'A' + 3 = 'D'. A full run: 15 instructions, 1 mem
// (the STB), 15 oops + 4 for each TRAP + 2 for the bad guess of the last
// PBNZ = 25, 2 good guesses.
const char* const loop_source = R"(
        LOC     #100
Main    SETL    $3,'A'
        SETL    $6,3
loop    ADDU    $3,$3,1
        SUBU    $6,$6,1
        PBNZ    $6,loop
        GETA    $255,text
        STB     $3,$255,0
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
text    BYTE    "?",10,0
)";

const string end_statistics =
    "  15 instructions, 1 mem, 25 oops; 2 good guesses, 1 bad\n"
    "  (halted at location #0000000000000120)\n";

run_result session(const string& input) {
  temp_dir dir;
  string program = assemble(dir, "loop", loop_source);
  return run_process({RARIZAV_PATH, "-i", program}, input, dir.path);
}

TEST(debugger_changes, an_instruction_changed_at_a_breakpoint_runs_as_changed) {
  // Stopped after the first SUBU, the octabyte at #108 becomes ADDU
  // $3,$3,10 and SUBU $6,$6,1: the two passes left add 10 each,
  // 'A' + 1 + 10 + 10 = 'V'. The breakpoint is then removed, and the
  // first untraced instruction after the stop prints the separator.
  run_result r = session("bx10c\nc\nM108=#2303030a27060601\nb10c\nc\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + prompt +
                       "         1. 000000000000010c: 27060601 (SUBUI) $6=l[6] = #3 - 1 = #2\n"
                       "  4 instructions, 0 mems, 4 oops; 0 good guesses, 0 bad\n"
                       "  (now at location #0000000000000110)\n" +
                       prompt + "M8[#108]=#2303030a27060601\n" + prompt + prompt + separator + "V\n" + prompt +
                       end_statistics);
}

TEST(debugger_changes, breakpoints_and_tracepoints_on_instructions_that_have_run) {
  // Stopped after the first PBNZ, a breakpoint goes on the SUBU and a
  // tracepoint on the ADDU, both run once already. The second pass traces
  // both and stops after the SUBU; the third, with the breakpoint gone,
  // traces only the ADDU, with a separator on either side.
  run_result r = session("bx110\nc\nb110\nbx10c\nt108\nc\nb10c\nc\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + prompt +
                       "         1. 0000000000000110: 5b06fffe (PBNZB) 2!=0?  Yes, -> #108\n"
                       "  5 instructions, 0 mems, 5 oops; 1 good guess, 0 bad\n"
                       "  (now at location #0000000000000108)\n" +
                       prompt + prompt + prompt + prompt +
                       "         2. 0000000000000108: 23030301 (ADDUI) $3=l[3] = #42 + 1 = #43\n"
                       "         2. 000000000000010c: 27060601 (SUBUI) $6=l[6] = #2 - 1 = #1\n"
                       "  7 instructions, 0 mems, 7 oops; 1 good guess, 0 bad\n"
                       "  (now at location #0000000000000110)\n" +
                       prompt + prompt + separator +
                       "         3. 0000000000000108: 23030301 (ADDUI) $3=l[3] = #43 + 1 = #44\n" +
                       separator + "D\n" + prompt + end_statistics);
}

TEST(debugger_changes, tracing_switched_on_and_off_at_the_prompt) {
  // -t100 at the first stop traces everything up to the breakpoint on the
  // GETA; -t0 there leaves the rest untraced, after one separator.
  run_result r = session("bx10c\nc\n-t100\nb10c\nbx114\nc\n-t0\nc\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + prompt +
                       "         1. 000000000000010c: 27060601 (SUBUI) $6=l[6] = #3 - 1 = #2\n"
                       "  4 instructions, 0 mems, 4 oops; 0 good guesses, 0 bad\n"
                       "  (now at location #0000000000000110)\n" +
                       prompt + prompt + prompt + prompt +
                       "         1. 0000000000000110: 5b06fffe (PBNZB) 2!=0?  Yes, -> #108\n"
                       "         2. 0000000000000108: 23030301 (ADDUI) $3=l[3] = #42 + 1 = #43\n"
                       "         2. 000000000000010c: 27060601 (SUBUI) $6=l[6] = #2 - 1 = #1\n"
                       "         2. 0000000000000110: 5b06fffe (PBNZB) 1!=0?  Yes, -> #108\n"
                       "         3. 0000000000000108: 23030301 (ADDUI) $3=l[3] = #43 + 1 = #44\n"
                       "         3. 000000000000010c: 27060601 (SUBUI) $6=l[6] = #1 - 1 = #0\n"
                       "         3. 0000000000000110: 5b06fffe (PBNZB) 0!=0?  No (bad guess)\n"
                       "         1. 0000000000000114: f4ff0004 (GETA) $255=g[255] = #124\n"
                       "  12 instructions, 0 mems, 14 oops; 2 good guesses, 1 bad\n"
                       "  (now at location #0000000000000118)\n" +
                       prompt + prompt + separator + "D\n" + prompt + end_statistics);
}

// SETL $6,n, then n passes of SUBU and PBNZ, then Halt; rI is set at the
// first prompt. The UNSAVE of the start-up is not counted, so the k-th
// instruction of the program is the one that brings rI from k to zero;
// it is traced and the run stops after it. Counting on, the run ends
// after 2n + 2 instructions with 2n + 1 + 5 + 2 oops (the TRAP, the bad
// guess of the last PBNZ).
//   #100 SETL $6,n   #104 SUBU $6,$6,1 (27060601)   #108 PBNZ $6,#104
//   (5b06ffff)   #10c TRAP 0,Halt,0
struct interval_case {
  const char* name;
  int n;
  const char* rI;
  string stop;
  string end;
};

const interval_case interval_cases[] = {
    {"at_a_branch",
     5,
     "9",
     "         4. 0000000000000108: 5b06ffff (PBNZB) 1!=0?  Yes, -> #104\n"
     "  9 instructions, 0 mems, 9 oops; 4 good guesses, 0 bad\n"
     "  (now at location #0000000000000104)\n",
     "  12 instructions, 0 mems, 18 oops; 4 good guesses, 1 bad\n"
     "  (halted at location #000000000000010c)\n"},
    {"at_the_subtraction",
     5,
     "10",
     "         5. 0000000000000104: 27060601 (SUBUI) $6=l[6] = #1 - 1 = #0\n"
     "  10 instructions, 0 mems, 10 oops; 4 good guesses, 0 bad\n"
     "  (now at location #0000000000000108)\n",
     "  12 instructions, 0 mems, 18 oops; 4 good guesses, 1 bad\n"
     "  (halted at location #000000000000010c)\n"},
    // 100001 = the SETL and 50000 passes; $6 is then 60000 - 50000.
    {"after_a_long_stretch",
     60000,
     "100001",
     "     50000. 0000000000000108: 5b06ffff (PBNZB) 10000!=0?  Yes, -> #104\n"
     "  100001 instructions, 0 mems, 100001 oops; 50000 good guesses, 0 bad\n"
     "  (now at location #0000000000000104)\n",
     "  120002 instructions, 0 mems, 120008 oops; 59999 good guesses, 1 bad\n"
     "  (halted at location #000000000000010c)\n"},
};

TEST(debugger_changes, rI_reaching_zero_inside_a_loop_stops_after_that_instruction) {
  for (const interval_case& c : interval_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    string program = assemble(dir, "count", R"(
        LOC     #100
Main    SETL    $6,)" + std::to_string(c.n) + R"(
loop    SUBU    $6,$6,1
        PBNZ    $6,loop
        TRAP    0,Halt,0
)");
    run_result r = run_process({RARIZAV_PATH, "-i", program}, string("rI=") + c.rI + "\nc\nc\n", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The first untraced instruction after the stop prints the separator.
    EXPECT_EQ(r.out, prompt + "g[12]=" + c.rI + "\n" + prompt + c.stop + prompt + separator + prompt + c.end);
  }
}

}  // namespace
