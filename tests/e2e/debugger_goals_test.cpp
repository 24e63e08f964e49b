// Stepping over a call ("o") and finishing a subroutine ("f") from end to
// end, on programs whose counts are worked out by hand below: recursion
// (the same subroutine deeper on the stack), a breakpoint inside, a trip
// and a halt on the way, the interrupt key; and symbols from the source to
// a breakpoint.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "assemble.h"
#include "fact_program.h"
#include "io_pty.h"
#include "run.h"

using std::string;

namespace {

const string prompt = "qoxu> ";


string location_line(const string& where) { return "  (now at location #" + where + ")\n"; }

// The statistics line's first words: "  <n> instructions,".
string count_head(int n) { return "  " + std::to_string(n) + " instructions,"; }

struct fact_run : ::testing::Test {
  temp_dir dir;
  string program = assemble(dir, "fact", fact_source);
  run_result run(const string& input) {
    return run_process({RARIZAV_PATH, "-i", program}, input, dir.path);
  }
};

TEST_F(fact_run, step_over_runs_the_whole_call_and_stops_after_its_return) {
  run_result r = run("n\nn\no\n$0\nq\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The last of the five returns through #128, traced as a stop.
  const string stop = " ...............................................\n"
                      "         5. 0000000000000128: f8010000 (POP) ";
  std::size_t at = r.out.find(stop);
  ASSERT_NE(at, string::npos) << r.out;
  EXPECT_EQ(r.out.find(count_head(40), at), r.out.find('\n', at + stop.size()) + 1) << r.out;
  EXPECT_NE(r.out.find(location_line("0000000000000108") + prompt + "$0=l[0]=120\n", at), string::npos)
      << r.out;
}

TEST_F(fact_run, step_over_a_recursive_call_stops_only_when_that_call_returns) {
  // Stop before the PUSHJ of Fact(5) (5 instructions), then step over it:
  // Fact(4) returns after 5 + 1 + 4*4 + 3 + 4*3 = 37, with $2 = 4! = 24.
  // Its inner returns to the same #120 come earlier (28, 31, 34) and
  // deeper on the stack, and must not stop the run.
  run_result r = run("bx118\nc\nb118\no\n$2\nq\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(count_head(5)), string::npos) << r.out;
  const string stop = "         4. 0000000000000128: f8010000 (POP) ";
  std::size_t at = r.out.find(stop);
  ASSERT_NE(at, string::npos) << r.out;
  EXPECT_EQ(r.out.find("(POP)"), at + stop.find("(POP)")) << "an earlier stop\n" << r.out;
  EXPECT_NE(r.out.find(count_head(37), at), string::npos) << r.out;
  EXPECT_NE(r.out.find(location_line("0000000000000120") + prompt + "$2=l[3]=24\n", at), string::npos)
      << r.out;
}

TEST_F(fact_run, a_breakpoint_inside_stops_first_and_finish_climbs_one_frame_at_a_time) {
  // One is reached after 2 + 5*4 + 1 = 23 instructions; its SETL is the
  // 24th. Each f then returns from one frame: Fact(0) at 25, Fact(1) at
  // 28, Fact(2) at 31 (then $2 = 2! in Fact(3), whose frame starts at
  // ring entry 7: Main's hole is entry 0, and each frame above it takes
  // three entries, $0, $1 and the hole $2).
  run_result r = run("n\nbx:One\nc\nf\nf\nf\n$2\nq\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t at = r.out.find("         1. 000000000000012c: e3000001 (SETL) ");
  ASSERT_NE(at, string::npos) << r.out;
  const struct {
    int count;
    const char* trace;
  } stops[] = {
      {25, "         1. 0000000000000130: f8010000 (POP) "},
      {28, "         1. 0000000000000128: f8010000 (POP) "},
      {31, "         2. 0000000000000128: f8010000 (POP) "},
  };
  EXPECT_NE(r.out.find(count_head(24), at), string::npos) << r.out;
  for (const auto& stop : stops) {
    at = r.out.find(stop.trace, at);
    ASSERT_NE(at, string::npos) << stop.count << "\n" << r.out;
    at = r.out.find('\n', at) + 1;
    EXPECT_EQ(r.out.find(count_head(stop.count), at), at) << r.out;
    EXPECT_EQ(r.out.find(location_line("0000000000000120"), at), r.out.find('\n', at) + 1) << r.out;
  }
  EXPECT_NE(r.out.find(prompt + "$2=l[9]=2\n", at), string::npos) << r.out;
}

TEST_F(fact_run, step_over_an_instruction_that_is_no_call_is_a_step) {
  run_result r = run("n\no\no\nq\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(prompt + "         1. 0000000000000100: e3010005 (SETL) $1=l[1] = #5\n" +
                       "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad\n" +
                       location_line("0000000000000104")),
            string::npos)
      << r.out;
}

TEST_F(fact_run, finish_at_the_outermost_level_runs_to_the_halt) {
  run_result r = run("n\nf\ns\nq\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // 40 instructions, then SET and the Halt.
  EXPECT_NE(r.out.find(prompt + "  42 instructions, 0 mems, 105 oops; 5 good guesses, 1 bad\n"
                                "  (halted at location #000000000000010c)\n"),
            string::npos)
      << r.out;
}

TEST_F(fact_run, symbols_from_the_source_to_a_breakpoint_and_back) {
  // :Fact+18 is #128, the POP of Fact(n > 0), reached first by Fact(1)'s
  // return after 2 + 5*4 + 3 + 3 = 28 instructions; @:Main goes back.
  run_result r = run("bx:Fact+18\nB\nc\n@:Main\ns\nbx:Nothing\nM:Fact#\nq\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(prompt + "  0000000000000128 ---x\n"), string::npos) << r.out;
  std::size_t at = r.out.find(prompt + count_head(28));
  ASSERT_NE(at, string::npos) << r.out;
  EXPECT_EQ(r.out.find(location_line("0000000000000100"), at), r.out.find('\n', at) + 1) << r.out;
  EXPECT_NE(r.out.find(prompt + "There is no symbol `Nothing'!\n"), string::npos) << r.out;
  // BZ $0,One: #42 $0 and a forward offset of 7 tetras.
  EXPECT_NE(r.out.find("M8[#110]=#42000007fe010004\n"), string::npos) << r.out;
}

TEST_F(fact_run, a_program_without_a_sound_symbol_table_loads_and_runs_as_before) {
  // Without a table (-n), and with the table cut short: the program runs
  // exactly as it does with its table, and only a name says why it is
  // not known.
  const string bare = dir.file("bare.qxo");
  run_result made = run_process({QXOAS_PATH, "-n", "-o", bare, dir.file("fact.qxs")});
  ASSERT_EQ(made.status, 0) << made.err;
  string whole = read_file(program);
  ASSERT_GT(whole.size(), read_file(bare).size());
  const string cut = dir.file("cut.qxo");
  write_file(cut, whole.substr(0, whole.size() - 4));
  // With its table, the run halts and the prompt shows nothing more than
  // the statistics that q prints.
  run_result intact = run_process({RARIZAV_PATH, "-I", program}, "B\nq\n", dir.path);
  ASSERT_EQ(intact.status, 0) << intact.err;
  ASSERT_EQ(intact.out.substr(0, 2 * prompt.size()), prompt + prompt);
  const string statistics = intact.out.substr(2 * prompt.size());
  EXPECT_NE(statistics.find("  42 instructions, "), string::npos) << intact.out;
  const struct {
    const string& file;
    const char* why;
  } cases[] = {{bare, "the object file has no symbol table"},
               {cut, "the object file's symbol table is damaged"}};
  for (const auto& c : cases) {
    run_result r = run_process({RARIZAV_PATH, "-I", c.file}, "@:Main\nbx:One\nB\nq\n", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const string why = string(": ") + c.why + "!\n";
    // The same halt and statistics; no breakpoint was set, nothing moved.
    EXPECT_EQ(r.out, prompt + "There is no symbol `Main'" + why + prompt + "There is no symbol `One'" + why +
                         prompt + prompt + statistics);
  }
}

TEST(debugger_goals, a_trip_on_the_way_is_handled_and_a_halt_ends_the_step) {
  // Div divides by zero with the divide-check trip enabled: the handler at
  // #10 resumes after the DIV. Main: PUT, SETL, PUSHJ; Div: SETL, DIV, the
  // handler's RESUME (the trip itself is no instruction), POP: the call
  // returns after 3 + 4 = 7 instructions. Then Stop halts inside its call.
  const char* const source = R"(
        LOC     #10
        RESUME  0
        LOC     #100
Main    SETL    $0,#8000
        PUT     rA,$0
        PUSHJ   $1,Div          ; #108
        PUSHJ   $1,Stop         ; #10c
        TRAP    0,Halt,0
Div     SETL    $1,7            ; #114
        DIV     $0,$1,$0
        POP     1,0             ; #11c
Stop    TRAP    0,Halt,0        ; #120
)";
  temp_dir dir;
  string program = assemble(dir, "trip", source);
  run_result r = run_process({RARIZAV_PATH, "-i", program}, "n\nn\nn\no\no\ns\nq\n", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t at = r.out.find("         1. 000000000000011c: f8010000 (POP) ");
  ASSERT_NE(at, string::npos) << r.out;
  EXPECT_NE(r.out.find(count_head(7), at), string::npos) << r.out;
  EXPECT_NE(r.out.find(location_line("000000000000010c"), at), string::npos) << r.out;
  EXPECT_NE(r.out.find(prompt + "  9 instructions, 0 mems, ", at), string::npos) << r.out;
  EXPECT_NE(r.out.find("(halted at location #0000000000000120)\n", at), string::npos) << r.out;
}

TEST(debugger_goals, the_interrupt_key_stops_a_step_over_that_never_returns) {
  const char* const source = R"(
        LOC     #100
Main    PUSHJ   $0,Spin
        TRAP    0,Halt,0
Spin    GETA    $255,ready
        TRAP    0,Fputs,StdOut
loop    JMP     loop            ; #110
ready   BYTE    "ready",10,0
)";
  temp_dir dir;
  string program = assemble(dir, "spin", source);
  pty_session s({RARIZAV_PATH, "-i", program}, dir.path);
  ASSERT_TRUE(s.wait_for(prompt)) << s.out;
  s.type("n\n");
  ASSERT_TRUE(s.wait_for(prompt, 2)) << s.out;
  s.type("o\n");
  ASSERT_TRUE(s.wait_for("ready\n")) << s.out;
  kill(s.pid, SIGINT);
  // One more instruction, the JMP, traced as a stop.
  ASSERT_TRUE(s.wait_for(location_line("0000000000000110") + prompt)) << s.out;
  EXPECT_NE(s.out.find(": f0000000 (JMP) -> #110\n"), string::npos) << s.out;
  s.type("q\n");
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
