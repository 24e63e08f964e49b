// On a terminal, trace lines, the program's own output on StdOut and
// StdErr, and the trip warning all share one screen; they must appear in
// the order they were produced, and a read from the console must not
// leave trace lines waiting in a buffer.
#include <gtest/gtest.h>

#include "assemble.h"
#include "io_pty.h"
#include "run.h"
#include "trace_run.h"

namespace {

TEST(trace_terminal, traces_and_program_output_keep_their_order) {
  temp_dir dir;
  std::string program = assemble(dir, "order", R"(
        LOC     #10
        TRAP    0,Halt,1            ; divide check: warn on StdErr
        RESUME
        LOC     #200
Err     BYTE    "A",10,0
        LOC     #208
Out     BYTE    "B",0
        LOC     #210
Line    OCTA    Buf,5
Buf     OCTA    0
        LOC     #100
Main    SETL    $255,Err
        TRAP    0,Fputs,StdErr
        SETL    $255,Out
        TRAP    0,Fputs,StdOut
        SETL    $2,#8000
        PUT     rA,$2
        DIV     $3,$2,0
        SETL    $255,Line
        TRAP    0,Fgets,StdIn
        TRAP    0,Halt,0
)");
  pty_session s({RARIZAV_PATH, "-t1", program}, dir.path);
  const std::string before_read = lines({
      "         1. 0000000000000100: e3ff0200 (SETL) $255=g[255] = #200",
      "A",
      "         1. 0000000000000104: 00000702 (TRAP) $255 = Fputs(StdErr,#200) = 2",
      "         1. 0000000000000108: e3ff0208 (SETL) $255=g[255] = #208",
      "B         1. 000000000000010c: 00000701 (TRAP) $255 = Fputs(StdOut,#208) = 1",
      "         1. 0000000000000110: e3028000 (SETL) rL=3, $2=l[2] = #8000",
      "         1. 0000000000000114: f6150002 (PUT) rA = 32768 = #8000",
      "         1. 0000000000000118: 1d030200 (DIVI) rL=4, $3=l[3] = 32768 / 0 = 0, rR=32768, -> #10",
      "Warning: integer divide check at location 0000000000000118",
      "         1. 0000000000000010: 00000001 (TRAP) Halt(1)",
      "         1. 0000000000000014: f9000000 (RESUME) {#800000001d030200} -> #11c",
      "         1. 000000000000011c: e3ff0210 (SETL) $255=g[255] = #210",
  });
  // Everything before the read is on the screen while the program waits.
  ASSERT_TRUE(s.wait_for("(SETL) $255=g[255] = #210\n")) << s.out;
  EXPECT_EQ(s.out, before_read);
  s.type("hi\n");
  EXPECT_EQ(s.finish(), 0);
  EXPECT_EQ(s.out, before_read + lines({
      "         1. 0000000000000120: 00000400 (TRAP) $255 = Fgets(StdIn,M8[#210]=#220,M8[#218]=5) = 3",
      "         1. 0000000000000124: 00000000 (TRAP) Halt(0)",
      "  12 instructions, 0 mems, 95 oops; 0 good guesses, 0 bad",
      "  (halted at location #0000000000000124)",
  }));
}

}  // namespace
