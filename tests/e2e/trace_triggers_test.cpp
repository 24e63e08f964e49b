// What makes an instruction traced besides -t: the debugger's single
// step, execute, read and write breakpoints, tracepoints and rI running
// out, each seen end to end through the prompt of -i. Every stop is
// traced with the statistics and the location line; the first untraced
// instruction after it prints the separator.
#include "trace_run.h"

namespace {

// The cases below rest on these addresses: the five instructions sit at #100, #104, #108, #10c and
// #110, the load reads #200 and the store writes #208. Adding or moving a line changes the
// breakpoint commands and every expected text.
const char program[] = R"(
        LOC     #200
Data    OCTA    5
        LOC     #100
Main    SETL    $2,#200
        LDO     $3,$2,0
        ADD     $4,$3,1
        STO     $4,$2,8
        TRAP    0,Halt,0
)";

const char prompt[] = "qoxu> ";
const char separator[] = " ...............................................\n";
const std::string ldo_line = "         1. 0000000000000104: 8d030200 (LDOI) rL=4, $3=l[3] = M8[#200] = 5\n";
const std::string add_line = "         1. 0000000000000108: 21040301 (ADDI) rL=5, $4=l[4] = 5 + 1 = 6\n";
const std::string sto_line = "         1. 000000000000010c: ad040208 (STOI) M8[#200+8] = 6\n";
// The end of the run after "c" at the prompt that follows the halt.
const std::string end_of_run = lines({
    "  5 instructions, 2 mems, 9 oops; 0 good guesses, 0 bad",
    "  (halted at location #0000000000000110)",
});

// One session: the commands are typed one per line at the prompt, and expected is the whole
// standard output, prompts included.
struct trigger_case {
  const char* what;
  const char* commands;
  std::string expected;
};

TEST(trace_triggers, stops_and_tracepoints_through_the_debugger) {
  // Shared by the execute and read breakpoints, since both single out the LDO. The location is
  // that of the next instruction, #108, not of the one just traced.
  const std::string after_ldo = lines({
      "  2 instructions, 1 mem, 2 oops; 0 good guesses, 0 bad",
      "  (now at location #0000000000000108)",
  });
  // A command that prints nothing leaves two prompts side by side. For "bx104", the first c traces
  // the LDO and stops, the second prints the separator and runs to the halt, and the third ends
  // the run with the totals. The tracepoint case needs one c fewer, because its separator follows
  // the traced line without a stop. With rI=3 the third instruction, the ADD, is the one traced.
  const trigger_case cases[] = {
      {"single steps: the start-up UNSAVE, then the first instruction", "n\nn\nq\n",
       std::string(prompt) +
           lines({
               "           (00000000000000fc: fb0000ff (UNSAVE)) #6000000000000080: rG=255, ..., rL=2",
               "  0 instructions, 0 mems, 0 oops; 0 good guesses, 0 bad",
               "  (now at location #0000000000000100)",
           }) +
           prompt +
           lines({
               "         1. 0000000000000100: e3020200 (SETL) rL=3, $2=l[2] = #200",
               "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad",
               "  (now at location #0000000000000104)",
           }) +
           prompt +
           lines({
               "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad",
               "  (now at location #0000000000000104)",
           })},
      {"execute breakpoint", "bx104\nc\nc\nc\n",
       std::string(prompt) + prompt + ldo_line + after_ldo + prompt + separator + prompt + end_of_run},
      {"read breakpoint", "br200\nc\nc\nc\n",
       std::string(prompt) + prompt + ldo_line + after_ldo + prompt + separator + prompt + end_of_run},
      {"write breakpoint", "bw208\nc\nc\nc\n",
       std::string(prompt) + prompt + sto_line +
           lines({
               "  4 instructions, 2 mems, 4 oops; 0 good guesses, 0 bad",
               "  (now at location #0000000000000110)",
           }) +
           prompt + separator + prompt + end_of_run},
      {"tracepoint: traced, no stop", "t108\nc\nc\n",
       std::string(prompt) + prompt + add_line + separator + prompt + end_of_run},
      {"rI reaching zero after three counted instructions", "rI=3\nc\nc\nc\n",
       std::string(prompt) + "g[12]=3\n" + prompt + add_line +
           lines({
               "  3 instructions, 1 mem, 3 oops; 0 good guesses, 0 bad",
               "  (now at location #000000000000010c)",
           }) +
           prompt + separator + prompt + end_of_run},
  };
  for (const trigger_case& c : cases) {
    run_result r = run_program(program, {"-i"}, c.commands);
    EXPECT_EQ(r.status, 0) << c.what;
    // The comparison is exact, so a missing stop, an extra separator or a second traced line fails
    // the case.
    EXPECT_EQ(r.out, c.expected) << c.what;
  }
}

}  // namespace

namespace {

// The refused PUT still counts as one instruction and one oop, and the location has already moved
// past it to #104.
TEST(trace_triggers, a_refusal_under_i_stops_at_the_prompt_without_halting) {
  run_result r = run_program(R"(
        LOC     #100
Main    PUT     rC,5
        TRAP    0,Halt,0
)",
                             {"-i"}, "c\nq\n");
  EXPECT_EQ(r.status, 0);
  const std::string stop = lines({
      "  1 instruction, 0 mems, 1 oop; 0 good guesses, 0 bad",
      "  (now at location #0000000000000104)",
  });
  // The same statistics are expected twice: once at the stop after the refusal, and once when q
  // ends the session with nothing more executed.
  EXPECT_EQ(r.out, std::string(prompt) + "         1. 0000000000000100: f7080005 (PUTI) illegal instruction!\n" +
                       stop + prompt + stop);
}

}  // namespace
