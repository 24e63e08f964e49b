// Stepping back ("<", "<n") from end to end, with piped commands: after
// "n", after "c" to a breakpoint, over spills and fills, SAVE and UNSAVE,
// a store into code that then runs again, a trip and its handler, TRAPs
// that wrote output, an Fread into memory; the bound of the history, a
// request longer than the history, and a change by hand that forgets it.
//
// Where a step back must restore the machine, the same views are asked
// for before the instructions and after "<": every special and global
// register (g0 and 255 more), the whole ring (l0 and 255 more), the
// statistics with the location, and the memory the program touches. The
// answers must be equal, and the answer in between must differ (so that
// the instructions did change what is compared).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble.h"
#include "fact_program.h"
#include "run.h"

using std::string;

namespace {

const string prompt = "qoxu> ";

// What the run printed after each prompt, in order: element k is the
// answer to the k-th command (element 0 what came before the first prompt).
std::vector<string> answers(const string& out) {
  std::vector<string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = out.find(prompt, at);
    parts.push_back(out.substr(at, next == string::npos ? string::npos : next - at));
    if (next == string::npos) return parts;
    at = next + prompt.size();
  }
}

std::size_t occurrences(const string& text, const string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != string::npos; at = text.find(piece, at + 1)) n++;
  return n;
}

// The views compared: all registers, the ring, the statistics and the
// location, and `memory` (commands that show memory, each a line).
string views(const string& memory) { return "g0\n+255\nl0\n+255\ns\n" + memory; }

// The commands of `views(memory)` count this many answers.
std::size_t view_count(const string& memory) { return 5 + std::size_t(occurrences(memory, "\n")); }

string joined(const std::vector<string>& parts, std::size_t from, std::size_t count) {
  string text;
  for (std::size_t k = from; k < from + count; k++) text += parts.at(k);
  return text;
}

struct history_run : ::testing::Test {
  temp_dir dir;
  run_result run(const string& program, const string& input, const std::vector<string>& options = {}) {
    std::vector<string> argv = {RARIZAV_PATH, "-i"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(program);
    return run_process(argv, input, dir.path);
  }

  // Runs `to_start` (commands), then the views, `instructions` (commands
  // that perform the instructions to step back over), the views, `back`
  // (the step back), the views again: the first and last views must be
  // equal, the middle ones not.
  void expect_restored(const string& program, const string& to_start, const string& instructions,
                       const string& back, const string& memory, const std::vector<string>& options = {}) {
    const string input = to_start + views(memory) + instructions + views(memory) + back + views(memory) + "q\n";
    const run_result r = run(program, input, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<string> parts = answers(r.out);
    const std::size_t n = view_count(memory);
    const std::size_t before = 1 + occurrences(to_start, "\n");
    const std::size_t between = before + n + occurrences(instructions, "\n");
    const std::size_t after = between + n + occurrences(back, "\n");
    ASSERT_GE(parts.size(), after + n) << r.out;
    const string first = joined(parts, before, n);
    EXPECT_EQ(joined(parts, after, n), first) << r.out;
    EXPECT_NE(joined(parts, between, n), first) << r.out;
  }
};

// 5! by recursion (fact_program.h): the first POP of Fact comes after 28
// instructions (Main's 2, four for each of Fact(5) to Fact(1) on the way
// down, Fact(0)'s 3, then PUT and MULU of Fact(1)).

string count_line(int n, int oops, int good, int bad) {
  return "  " + std::to_string(n) + " instruction" + (n == 1 ? "" : "s") + ", 0 mems, " + std::to_string(oops) +
         " oop" + (oops == 1 ? "" : "s") + "; " + std::to_string(good) + " good guess" + (good == 1 ? "" : "es") +
         ", " + std::to_string(bad) + " bad\n";
}

TEST_F(history_run, a_step_back_after_n_restores_the_registers_and_the_location) {
  const string program = assemble(dir, "fact", fact_source);
  // The UNSAVE and SETL first; then PUSHJ, taken back.
  expect_restored(program, "n\nn\n", "n\n", "<\n", "");
  const run_result r = run(program, "n\nn\nn\n<\n<\n$1\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 7u) << r.out;
  EXPECT_EQ(parts[4], "Stepped back 1 instruction; now at location #0000000000000104.\n");
  EXPECT_EQ(parts[5], "Stepped back 1 instruction; now at location #0000000000000100.\n");
  // $1 as the start-up's UNSAVE left it: the address of the arguments.
  EXPECT_EQ(parts[6], "$1=l[1]=4611686018427387912\n");
}

TEST_F(history_run, a_step_back_after_c_to_a_breakpoint_goes_back_into_the_run) {
  const string program = assemble(dir, "fact", fact_source);
  // The start-up's UNSAVE and 28 more.
  expect_restored(program, "bx128\n", "c\n", "<29\n", "");
  // Ten back from the first POP: after 18 instructions (Fact(2)'s PUSHJ),
  // before Fact(1)'s BZ; 18 oops, and the BZs of Fact(5) to Fact(2) were
  // good guesses. The POP then counts its first execution again.
  const run_result r = run(program, "bx128\nc\n<10\ns\nc\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 6u) << r.out;
  EXPECT_EQ(parts[3], "Stepped back 10 instructions; now at location #0000000000000110.\n");
  EXPECT_EQ(parts[4], count_line(18, 18, 4, 0) + "  (now at location #0000000000000110)\n");
  EXPECT_NE(parts[5].find("         1. 0000000000000128: f8010000 (POP) "), string::npos) << parts[5];
  EXPECT_NE(parts[5].find(count_line(28, 43, 5, 1)), string::npos) << parts[5];
}

TEST_F(history_run, a_request_longer_than_the_history_goes_back_to_its_start_and_says_so) {
  const string program = assemble(dir, "fact", fact_source);
  const run_result r = run(program, "<\nn\nn\n<5\n<\nn\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 7u) << r.out;
  EXPECT_EQ(parts[1], "No instruction to step back over.\n");
  EXPECT_EQ(parts[4],
            "Stepped back 2 instructions; now at location #0000000000000100.\n"
            "No older instruction to step back over.\n");
  EXPECT_EQ(parts[5], "No instruction to step back over.\n");
  // Back before the start-up's UNSAVE, which is performed again.
  EXPECT_EQ(parts[6].rfind("           (00000000000000fc: fb0000ff (UNSAVE)) ", 0), 0u) << parts[6];
}

TEST_F(history_run, a_change_by_hand_forgets_the_history) {
  const string program = assemble(dir, "fact", fact_source);
  const run_result r = run(program, "n\nn\n$1=7\n<\nn\n@104\n<\n<\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 9u) << r.out;
  EXPECT_EQ(parts[4], "No instruction to step back over.\n");
  EXPECT_EQ(parts[7], "No instruction to step back over.\n");
  EXPECT_EQ(parts[8], "No instruction to step back over.\n");
}

TEST_F(history_run, text_after_the_count_is_ignored_and_nothing_is_stepped_back) {
  const string program = assemble(dir, "fact", fact_source);
  const run_result r = run(program, "n\nn\n<1x\ns\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 5u) << r.out;
  EXPECT_EQ(parts[3], "Syntax error; I'm ignoring `x'!\n");
  EXPECT_EQ(parts[4], count_line(1, 1, 0, 0) + "  (now at location #0000000000000104)\n");
}

// A frame of 202 registers calls one that makes 101 more local: 47 of the
// caller's go to the memory stack, and the POP brings them back.
const char* const spill_source = R"(
        LOC     #100
Main    SETL    $200,7          ; #100 rL = 201
        PUSHJ   $201,Sub        ; #104 the caller keeps 202
        TRAP    0,Halt,0        ; #108
Sub     SETL    $100,1          ; #10c 202 + 101 > 256: spills
        POP     0,0             ; #110 fills
)";

// The octabytes of the memory stack that the spills reach.
const string stack_memory = "S\nM0\n+127\n";

TEST_F(history_run, a_step_back_over_spills_restores_the_ring_rs_and_the_memory_stack) {
  const string program = assemble(dir, "spill", spill_source);
  expect_restored(program, "n\nn\nn\n", "n\n", "<\n", stack_memory);
}

TEST_F(history_run, a_step_back_over_fills_restores_the_ring_and_rs) {
  const string program = assemble(dir, "spill", spill_source);
  expect_restored(program, "n\nn\nn\nn\n", "n\n", "<\n", stack_memory);
}

const char* const save_source = R"(
        LOC     #100
Main    SETL    $3,3            ; #100
        SAVE    $255,0          ; #104
        SETL    $3,9            ; #108
        UNSAVE  $255            ; #10c
        TRAP    0,Halt,0        ; #110
)";

TEST_F(history_run, a_step_back_over_save_restores_the_registers_and_the_stack) {
  const string program = assemble(dir, "save", save_source);
  expect_restored(program, "n\nn\n", "n\n", "<\n", stack_memory);
}

TEST_F(history_run, a_step_back_over_unsave_restores_the_registers_it_loaded) {
  const string program = assemble(dir, "save", save_source);
  expect_restored(program, "n\nn\nn\nn\n", "n\n", "<\n", stack_memory);
  // And over all three at once, with -r printing the stack's notes.
  expect_restored(program, "n\nn\n", "n\nn\nn\n", "<3\n", stack_memory, {"-r"});
}

// Target runs twice; between the two, the program adds 1 to its Z.
const char* const store_source = R"(
        LOC     #100
Main    GETA    $2,Target       ; #100
        SETL    $5,2            ; #104 two rounds
Target  ADDU    $6,$6,1         ; #108
        LDT     $4,$2,0         ; #10c
        ADDU    $4,$4,1         ; #110
        STT     $4,$2,0         ; #114 Target now adds 2
        SUB     $5,$5,1         ; #118
        PBP     $5,Target       ; #11c
        TRAP    0,Halt,0        ; #120
)";

TEST_F(history_run, a_step_back_over_a_store_restores_memory) {
  const string program = assemble(dir, "store", store_source);
  expect_restored(program, "n\nn\nn\nn\nn\nn\n", "n\n", "<\n", "M108\n");
}

TEST_F(history_run, code_a_step_back_restored_runs_as_it_was) {
  const string program = assemble(dir, "store", store_source);
  // To the second run of Target (it adds 2), then back over it and the
  // first round: Target runs again as first written, counted once.
  const run_result r = run(program, "bx108\nc\nc\n$6\n<7\n$6\nn\n$6\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 9u) << r.out;
  EXPECT_NE(parts[3].find("         2. 0000000000000108: 23060602 (ADDUI) $6=l[6] = #1 + 2 = #3\n"), string::npos)
      << parts[3];
  EXPECT_EQ(parts[4], "$6=l[6]=3\n");
  EXPECT_EQ(parts[5], "Stepped back 7 instructions; now at location #0000000000000108.\n");
  EXPECT_EQ(parts[6], "$6=0\n");
  EXPECT_NE(parts[7].find("         1. 0000000000000108: 23060601 (ADDUI) rL=7, $6=l[6] = #0 + 1 = #1\n"), string::npos)
      << parts[7];
  EXPECT_EQ(parts[8], "$6=l[6]=1\n");
}

// An integer overflow trips to #20, whose handler marks $5 and resumes.
const char* const trip_source = R"(
        LOC     #20
        SETL    $5,1            ; #20
        RESUME                  ; #24
        LOC     #100
Main    SETL    $0,#4000        ; #100 integer overflow enabled
        PUT     rA,$0           ; #104
        SETH    $2,#4000        ; #108
        ADD     $3,$2,$2        ; #10c trips
        TRAP    0,Halt,0        ; #110
)";

TEST_F(history_run, a_step_back_over_a_trip_and_its_handler_restores_the_state_before_it) {
  const string program = assemble(dir, "trip", trip_source);
  expect_restored(program, "n\nn\nn\nn\n", "n\n", "<\n", "");
  expect_restored(program, "n\nn\nn\nn\n", "n\nn\nn\n", "<3\n", "");
}

// Two lines of output and a halt.
const char* const output_source = R"(
        LOC     #100
Main    GETA    $255,One        ; #100
        TRAP    0,Fputs,StdOut  ; #104
        GETA    $255,Two        ; #108
        TRAP    0,Fputs,StdOut  ; #10c
        TRAP    0,Halt,0        ; #110
One     BYTE    "one",10,0
        LOC     #120
Two     BYTE    "two",10,0
)";

TEST_F(history_run, stepping_back_over_traps_that_wrote_says_once_that_the_output_stays) {
  const string program = assemble(dir, "output", output_source);
  const run_result r = run(program, "bx10c\nc\n<\n<\n<3\nc\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 7u) << r.out;
  EXPECT_EQ(parts[3],
            "Stepped back 1 instruction; now at location #000000000000010c.\n"
            "Not undone: what 1 TRAP wrote or changed on the host (output, files) stays as it is.\n");
  EXPECT_EQ(parts[4], "Stepped back 1 instruction; now at location #0000000000000108.\n");
  EXPECT_EQ(parts[5],
            "Stepped back 3 instructions; now at location #0000000000000100.\n"
            "Not undone: what 1 TRAP wrote or changed on the host (output, files) stays as it is.\n");
  // Both TRAPs at once, and the halt, which is not the host's.
  const run_result both = run(program, "c\n<5\nq\n");
  const std::vector<string> back = answers(both.out);
  ASSERT_GE(back.size(), 3u) << both.out;
  EXPECT_EQ(back[2],
            "Stepped back 5 instructions; now at location #0000000000000100.\n"
            "Not undone: what 2 TRAPs wrote or changed on the host (output, files) stays as it is.\n");
  EXPECT_EQ(occurrences(both.out, "one\n"), 1u) << both.out;
  EXPECT_EQ(occurrences(both.out, "Not undone"), 1u) << both.out;
}

const char* const read_source = R"(
        LOC     Data_Segment
buffer  OCTA    0               ; Data_Segment+0
opening OCTA    name,OpenReadBinary
reading OCTA    buffer,5
name    BYTE    "in.dat",0
        LOC     #100
Main    SETH    $255,#2000      ; #100
        ORL     $255,opening-buffer
        TRAP    0,Fopen,3       ; #108
        SETH    $255,#2000      ; #10c
        ORL     $255,reading-buffer
        TRAP    0,Fread,3       ; #114
        TRAP    0,Halt,0        ; #118
)";

TEST_F(history_run, a_step_back_over_fread_restores_memory_but_not_the_file) {
  write_file(dir.file("in.dat"), "ABCDEFGHIJ");
  const string program = assemble(dir, "read", read_source);
  expect_restored(program, "n\nn\nn\nn\nn\nn\n", "n\n", "<\n", "D\nM0\n");
  // Read again after the step back: the file has gone on to its next
  // five bytes.
  const run_result r = run(program, "n\nn\nn\nn\nn\nn\nn\nD\nM0\"\n<\nM0\"\nn\nM0\"\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 14u) << r.out;
  EXPECT_EQ(parts[9], "M8[#2000000000000000]=\"ABCDE\",0,0,0\n");
  EXPECT_EQ(parts[10],
            "Stepped back 1 instruction; now at location #0000000000000114.\n"
            "Not undone: what 1 TRAP wrote or changed on the host (output, files) stays as it is.\n");
  EXPECT_EQ(parts[11], "M8[#2000000000000000]=0\n");
  EXPECT_EQ(parts[13], "M8[#2000000000000000]=\"FGHIJ\",0,0,0\n");
  EXPECT_EQ(read_file(dir.file("in.dat")), "ABCDEFGHIJ");
}

// 40,000 rounds of two instructions: 80,002 in all, more than the
// history keeps.
const char* const long_source = R"(
        LOC     #100
Main    SETL    $0,40000        ; #100
Loop    SUB     $0,$0,1         ; #104
        PBP     $0,Loop         ; #108
        TRAP    0,Halt,0        ; #10c
)";

TEST_F(history_run, the_history_keeps_the_last_65536_instructions) {
  const string program = assemble(dir, "long", long_source);
  const run_result r = run(program, "c\n<100000\ns\n<\nq\n");
  const std::vector<string> parts = answers(r.out);
  ASSERT_GE(parts.size(), 5u) << r.out;
  // 80,003 recorded with the start-up's UNSAVE; 14,467 of them stay done:
  // the UNSAVE, SETL and 7,232 rounds and a half, so PBP comes next.
  EXPECT_EQ(parts[2],
            "Stepped back 65536 instructions; now at location #0000000000000108.\n"
            "No older instruction to step back over: the history was full, and the older ones are gone.\n");
  EXPECT_EQ(parts[3].substr(0, parts[3].find(',')), "  14466 instructions") << parts[3];
  EXPECT_EQ(parts[4], "No instruction to step back over: the history was full, and the older ones are gone.\n");
}

TEST_F(history_run, the_added_help_lists_step_back) {
  const string program = assemble(dir, "fact", fact_source);
  const run_result r = run(program, "H\nq\n");
  EXPECT_NE(r.out.find("\n<<n>      step back n instructions (one without n; the last 65536 at most)\n"),
            string::npos)
      << r.out;
}

}  // namespace
