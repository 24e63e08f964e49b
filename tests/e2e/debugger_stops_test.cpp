// Ways into the debugger from end to end: a read breakpoint on a file
// name met inside a TRAP, the interrupt key during a run started without
// -i, the first stop under -I, and the interrupt key cutting a long
// display short.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "assemble.h"
#include "io_pty.h"
#include "run.h"

using std::string;

namespace {

const string prompt = "qoxu> ";

// Opens in.txt (its name at #200, the arguments at #210), closes it, halts.
//   #100 GETA $255,args   #104 TRAP 0,Fopen,3   #108 TRAP 0,Fclose,3
//   #10C TRAP 0,Halt,0
const char* const open_source = R"(
        LOC     #100
Main    GETA    $255,args
        TRAP    0,Fopen,3
        TRAP    0,Fclose,3
        TRAP    0,Halt,0
        LOC     #200
name    BYTE    "in.txt",0
        LOC     #210
args    OCTA    name,OpenRead
)";

TEST(debugger_stops, a_read_breakpoint_on_a_file_name_stops_after_the_trap_that_reads_it) {
  temp_dir dir;
  string program = assemble(dir, "open", open_source);
  write_file(dir.file("in.txt"), "text\n");
  const string fopen_head = "         1. 0000000000000104: 00000103 (TRAP) ";
  const string stop = "  (now at location #0000000000000108)\n" + prompt;
  // The name's two tetras and the two argument octabytes are all read.
  for (const char* set : {"br200", "br204", "br210", "br21c"}) {
    run_result r = run_process({RARIZAV_PATH, "-i", program}, string(set) + "\nc\nc\nq\n", dir.path);
    EXPECT_EQ(r.status, 0) << set << r.err;
    std::size_t head = r.out.find(prompt + prompt + fopen_head);
    ASSERT_NE(head, string::npos) << set << "\n" << r.out;
    std::size_t at = r.out.find(stop, head);
    EXPECT_NE(at, string::npos) << set << "\n" << r.out;
    // One line of trace, one of statistics, then the location line.
    EXPECT_EQ(std::count(r.out.begin() + std::ptrdiff_t(head), r.out.begin() + std::ptrdiff_t(at), '\n'),
              2)
        << set << "\n" << r.out;
    // Nothing else stopped: the second c ran to the Halt.
    EXPECT_EQ(r.out.find("(TRAP)", head + prompt.size() * 2 + fopen_head.size()), string::npos)
        << set << "\n" << r.out;
  }
  // Just past the name's end: the name is never read there.
  run_result r = run_process({RARIZAV_PATH, "-i", program}, "br208\nc\nq\n", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("(TRAP)"), string::npos) << r.out;
  EXPECT_NE(r.out.find("(halted at location #000000000000010c)"), string::npos) << r.out;
}

// Prints "ready", then jumps to itself forever.
//   #100 GETA $255,ready   #104 TRAP 0,Fputs,StdOut   #108 JMP #108
const char* const loop_source = R"(
        LOC     #100
Main    GETA    $255,ready
        TRAP    0,Fputs,StdOut
loop    JMP     loop
ready   BYTE    "ready",10,0
)";

TEST(debugger_stops, the_interrupt_key_traces_one_more_instruction_then_prompts) {
  temp_dir dir;
  string program = assemble(dir, "loop", loop_source);
  pty_session s({RARIZAV_PATH, program}, dir.path);
  ASSERT_TRUE(s.wait_for("ready\n")) << s.out;
  kill(s.pid, SIGINT);
  ASSERT_TRUE(s.wait_for(prompt)) << s.out;
  const string jump = ": f0000000 (JMP) -> #108\n";
  const string where = "  (now at location #0000000000000108)\n";
  EXPECT_EQ(pty_session::count(s.out, jump), 1u) << s.out;
  EXPECT_EQ(pty_session::count(s.out, " instructions, 0 mems, "), 1u) << s.out;
  std::size_t line = s.out.find(jump);
  ASSERT_NE(line, string::npos) << s.out;
  // The line head names the jump's address, and the statistics with the
  // location line come right before the prompt.
  EXPECT_EQ(s.out.substr(line - 16, 16), "0000000000000108") << s.out;
  std::size_t statistics_end = s.out.size() - prompt.size();
  EXPECT_EQ(s.out.substr(statistics_end - where.size()), where + prompt) << s.out;
  EXPECT_EQ(s.out.substr(0, 6), "ready\n");
  // The prompt stays for the rest of the run.
  s.type("n\n");
  ASSERT_TRUE(s.wait_for(prompt, 2)) << s.out;
  EXPECT_EQ(pty_session::count(s.out, jump), 2u) << s.out;
  s.type("q\n");
  EXPECT_EQ(s.finish(), 0) << s.out;
}

// A privileged TRAP (X is not 0), then the Halt.
//   #100 TRAP 1,0,0   #104 TRAP 0,Halt,0
const char* const refused_source = R"(
        LOC     #100
Main    TRAP    1,0,0
        TRAP    0,Halt,0
)";

TEST(debugger_stops, capital_I_prompts_at_the_first_stop_and_at_every_later_one) {
  temp_dir dir;
  string program = assemble(dir, "refused", refused_source);
  run_result r = run_process({RARIZAV_PATH, "-I", program}, "c\nq\n", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "         1. 0000000000000100: 00010000 (TRAP) privileged instruction!\n"
            "  1 instruction, 0 mems, 5 oops; 0 good guesses, 0 bad\n"
            "  (now at location #0000000000000104)\n" +
                prompt +  // the refusal did not halt: c goes on to the untraced Halt
                " ...............................................\n" +
                prompt + "  2 instructions, 0 mems, 10 oops; 0 good guesses, 0 bad\n" +
                "  (halted at location #0000000000000104)\n");
  // Without -I or -i the refusal ends the program.
  run_result batch = run_process({RARIZAV_PATH, program}, "", dir.path);
  EXPECT_EQ(batch.status, 0);
  EXPECT_EQ(batch.out,
            "         1. 0000000000000100: 00010000 (TRAP) privileged instruction!\n"
            "  1 instruction, 0 mems, 5 oops; 0 good guesses, 0 bad\n"
            "  (halted at location #0000000000000100)\n");
}

// The interrupt key while the prompt waits for a line is no end of input:
// the line typed after it is still read and obeyed, and the run goes on.
TEST(debugger_stops, the_interrupt_key_at_the_prompt_does_not_end_the_run) {
  temp_dir dir;
  string program = assemble(dir, "refused", refused_source);
  pty_session s({RARIZAV_PATH, "-i", program}, dir.path);
  ASSERT_TRUE(s.wait_for(prompt)) << s.out;
  kill(s.pid, SIGINT);
  // Nothing has run yet; the next instruction is the entry at #100.
  const string statistics =
      "  0 instructions, 0 mems, 0 oops; 0 good guesses, 0 bad\n"
      "  (now at location #0000000000000100)\n";
  s.type("s\n");
  ASSERT_TRUE(s.wait_for(prompt, 2)) << s.out;
  EXPECT_EQ(s.out, prompt + statistics + prompt);
  s.type("q\n");
  EXPECT_EQ(s.finish(), 0) << s.out;
  EXPECT_EQ(s.out, prompt + statistics + prompt + statistics);
}

TEST(debugger_stops, the_interrupt_key_cuts_a_long_display_short) {
  temp_dir dir;
  string program = assemble(dir, "refused", refused_source);
  pty_session s({RARIZAV_PATH, "-i", program}, dir.path);
  ASSERT_TRUE(s.wait_for(prompt)) << s.out;
  s.type("+2000000000\n");
  ASSERT_TRUE(s.wait_for("l[255]=")) << s.out.substr(0, 200);
  kill(s.pid, SIGINT);
  ASSERT_TRUE(s.wait_for(prompt, 2)) << s.out.substr(s.out.size() - 200);
  // The interrupt is spent: the next step is one instruction as usual.
  s.type("n\n");
  ASSERT_TRUE(s.wait_for(prompt, 3)) << s.out.substr(s.out.size() - 200);
  EXPECT_EQ(pty_session::count(s.out, "(UNSAVE)"), 1u);
  s.type("q\n");
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
