// Register-stack programs run by the simulator: a deep recursion on the
// smallest ring, with and without the -r notes, and a SAVE/UNSAVE round
// trip of a whole register state.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "assemble.h"
#include "run.h"
#include "self_check.h"
#include "text_lines.h"
#include "trace_run.h"

namespace {

// f(n) = n + f(n-1) for n = 300, keeping n ^ #5A, n + #77 and rJ in the
// frame across each call and checking them after it returns. Every level
// hides five entries, so a 256-entry ring spills and fills over a thousand
// times; "ok" means every value came back unchanged.
const std::string recursion_source = R"(
        LOC     #100
Main    SETL    $1,300
        PUSHJ   $0,F
        SETL    $1,45150
        CMPU    $1,$1,$0
        BNZ     $1,Bad
)" + report_and_halt("Ok") + R"(F       BZ      $0,Base
        XORI    $1,$0,#5A
        ADDUI   $2,$0,#77
        GET     $3,rJ
        SUBUI   $5,$0,1
        PUSHJ   $4,F
        PUT     rJ,$3
        XORI    $6,$0,#5A
        CMPU    $6,$6,$1
        BNZ     $6,Bad
        ADDUI   $6,$0,#77
        CMPU    $6,$6,$2
        BNZ     $6,Bad
        ADDU    $0,$4,$0
        POP     1,0
Base    POP     1,0
)" + failed_check + R"(Ok      BYTE    "ok",10,0
)" + wrong_text;

TEST(stack_programs, deep_recursion_on_the_smallest_ring_with_notes) {
  run_result r = run_program(recursion_source, {"-c256", "-r"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::regex spill(R"( {13}M8\[#([0-9a-f]{16})\]=l\[(\d+)\]=#([0-9a-f]{16}), rS\+=8)");
  const std::regex fill(R"( {13}rS-=8, l\[(\d+)\]=M8\[#([0-9a-f]{16})\]=#([0-9a-f]{16}))");
  // What each spill left in memory, by address: the ring index and value.
  std::map<std::string, std::pair<std::string, std::string>> stack;
  int spills = 0, fills = 0, start_fills = 0;
  bool ok_seen = false;
  std::smatch m;
  for (const std::string& line : lines_of(r.out)) {
    if (line == "ok") ok_seen = true;
    EXPECT_NE(line, "wrong");
    if (std::regex_match(line, m, spill)) {
      spills++;
      stack[m[1]] = {m[2], m[3]};
    } else if (std::regex_match(line, m, fill)) {
      fills++;
      auto at = stack.find(m[2]);
      if (at == stack.end()) {
        start_fills++;   // the start context, restored by the first UNSAVE
        continue;
      }
      EXPECT_EQ(at->second.first, std::string(m[1])) << line;
      EXPECT_EQ(at->second.second, std::string(m[3])) << line;
      stack.erase(at);
    } else {
      EXPECT_NE(line.rfind("             rS-=8, l[", 0), 0u) << "malformed note: " << line;
      EXPECT_NE(line.rfind("             M8[", 0), 0u) << "malformed note: " << line;
    }
  }
  EXPECT_TRUE(ok_seen) << r.out.substr(0, 2000);
  EXPECT_GT(spills, 1000);
  EXPECT_EQ(fills, spills + start_fills);
  EXPECT_EQ(start_fills, 3) << "$0 = argc, $1 = argv and the count of locals";
  EXPECT_TRUE(stack.empty()) << "every spilled entry came back";
}

TEST(stack_programs, deep_recursion_without_notes) {
  run_result r = run_program(recursion_source, {"-c256"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

// SAVE $201 of a state with globals from $200, four locals, rB, rJ and a
// rounding mode in rA; everything is then changed and UNSAVE restores it.
// The program reports "ok" only when every value it checks is back.
const std::string save_source = R"(
        LOC     #100
Main    PUT     rG,200
        SETL    $200,#1234
        SETL    $0,11
        SETL    $1,22
        SETL    $2,33
        SETL    $3,#7777
        PUT     rB,$3
        PUT     rJ,$2
        SETML   $3,2
        PUT     rA,$3
        SAVE    $201,0
        SETL    $200,0
        PUTI    rB,0
        PUTI    rJ,0
        PUTI    rA,0
        SETL    $0,99
        SETL    $9,99
        PUTI    rL,0
        UNSAVE  0,$201
        GET     $250,rL
        CMPU    $250,$250,4
        BNZ     $250,Bad
        SETL    $10,#1234
        CMPU    $10,$10,$200
        BNZ     $10,Bad
        CMPU    $10,$0,11
        BNZ     $10,Bad
        CMPU    $10,$1,22
        BNZ     $10,Bad
        CMPU    $10,$2,33
        BNZ     $10,Bad
        SETML   $10,2
        CMPU    $10,$10,$3
        BNZ     $10,Bad
        GET     $10,rB
        SETL    $11,#7777
        CMPU    $10,$10,$11
        BNZ     $10,Bad
        GET     $10,rJ
        CMPU    $10,$10,33
        BNZ     $10,Bad
        GET     $10,rA
        SETML   $11,2
        CMPU    $10,$10,$11
        BNZ     $10,Bad
        GET     $10,rG
        CMPU    $10,$10,200
        BNZ     $10,Bad
)" + report_and_halt("Ok") + failed_check + R"(Ok      BYTE    "ok",10,0
)" + wrong_text;

TEST(stack_programs, save_and_unsave_round_trip) {
  run_result r = run_program(save_source);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

TEST(stack_programs, the_first_unsave_restores_the_start_context) {
  // With two arguments: rL = 2, $0 = argc = 3 and $1 = #4000000000000008;
  // the start-up notes under -r read the context from the stack segment.
  temp_dir dir;
  std::string qxo = assemble(dir, "start", R"(
        LOC     #100
Main    GET     $255,rL
        CMPU    $255,$255,2
        BNZ     $255,Bad
        CMPU    $255,$0,3
        BNZ     $255,Bad
        SETH    $255,#4000
        ORL     $255,8
        CMPU    $255,$255,$1
        BNZ     $255,Bad
)" + report_and_halt("Ok") + failed_check + R"(Ok      BYTE    "ok",10,0
)" + wrong_text);
  run_result r = run_process({RARIZAV_PATH, qxo, "a", "b"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");

  r = run_process({RARIZAV_PATH, "-r", qxo, "a", "b"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> notes;
  for (const std::string& line : lines_of(r.out))
    if (line.rfind("             ", 0) == 0) notes.push_back(line);
  ASSERT_GE(notes.size(), 3u);
  // The last three notes of the start-up UNSAVE: the count and $1, $0.
  size_t n = notes.size();
  EXPECT_EQ(notes[n - 3], "             rS-=8, l[2]=M8[#6000000000000010]=#0000000000000002");
  EXPECT_EQ(notes[n - 2], "             rS-=8, l[1]=M8[#6000000000000008]=#4000000000000008");
  EXPECT_EQ(notes[n - 1], "             rS-=8, l[0]=M8[#6000000000000000]=#0000000000000003");
}

// The part of the trace line after "(NAME) " for the first line of that
// instruction, or "" when there is none.
std::string traced(const std::string& out, const std::string& name) {
  std::string key = "(" + name + ") ";
  for (const std::string& line : lines_of(out)) {
    size_t at = line.find(key);
    if (at != std::string::npos) return line.substr(at + key.size());
  }
  return "";
}

TEST(stack_programs, trace_lines_show_the_stack_changes) {
  // Start: rL = 2 ($0 = argc, $1 = argv), rO = rS = #6000000000000000.
  // SETL $3 makes rL = 4; PUSHJ $2 hides $0, $1 behind the hole $2 (= 2),
  // rO grows by 24 and the callee has $0 = 7; POP 1,0 puts it in $2.
  run_result r = run_program(R"(
        LOC     #100
Main    SETL    $3,7
        PUSHJ   $2,F
        PUTI    rL,5
        PUTI    rL,1
        TRAP    0,Halt,0
F       POP     1,0
)",
                             {"-t10"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(traced(r.out, "PUSHJ"), "l[2]=2, rO=#6000000000000018, rL=1, rJ=#108, -> #114");
  EXPECT_EQ(traced(r.out, "POP"), "l[2]=#7, rL=3, rO=#6000000000000000, -> #108");
  EXPECT_NE(r.out.find("(PUTI) rL = min(rL,5) = 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(PUTI) rL = min(rL,1) = 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(traced(r.out, "TRAP"), "Halt(0)");
}

}  // namespace
