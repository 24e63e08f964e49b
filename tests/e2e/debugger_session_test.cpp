// The debugger from end to end: the real simulator with -i (or -I), the
// commands on standard input, and the exact lines it must print. Trace
// lines and statistics are written by hand from their formats:
//   "%10d. %08x%08x: %08x (%s) " + the opcode's format, then
//   "  %d instruction%s, %d mem%s, %d oop%s; %d good guess%s, %d bad\n"
//   "  (%s at location #%08x%08x)\n".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble.h"
#include "run.h"

using std::string;

namespace {

// Seven instructions at #100; the start-up leaves rL = 2 ($0 = argc,
// $1 = the argument pointers), rG = 255 and $255 = Main.
//   #100 SETL $2,7      e3020007   1 oop
//   #104 ADDI $3,$2,1   21030201   1 oop
//   #108 GETA $4,data   f404003e   1 oop
//   #10C LDOI $5,$4,0   8d050400   1 oop, 1 mem  (reads #200)
//   #110 STOI $3,$4,8   ad030408   1 oop, 1 mem  (writes #208)
//   #114 TRAP 0,Halt,0  00000000   5 oops
const char* const steps_source = R"(
        LOC     #100
Main    SETL    $2,7
        ADD     $3,$2,1
        GETA    $4,data
        LDO     $5,$4,0
        STO     $3,$4,8
        TRAP    0,Halt,0
        LOC     #200
data    OCTA    #1234
)";

// Commands on standard input are not echoed, so commands that print no answer leave their prompts
// back to back in the expected text.
const string prompt = "qoxu> ";

// The start-up's UNSAVE $255, performed from rX at #FC; it restores the
// start context whose top (G = 255) is #6000000000000080.
const string unsave_line =
    "           (00000000000000fc: fb0000ff (UNSAVE)) #6000000000000080: rG=255, ..., rL=2\n";
// rL=3 is noted because $2 lies just beyond the start-up's rL = 2; each of the next three
// instructions likewise writes one register further on, up to rL=6.
const string setl_line = "         1. 0000000000000100: e3020007 (SETL) rL=3, $2=l[2] = #7\n";
const string addi_line = "         1. 0000000000000104: 21030201 (ADDI) rL=4, $3=l[3] = 7 + 1 = 8\n";
// The YZ field #003e counts tetras from the instruction itself: #108 + 4 * #3e = #108 + #f8 =
// #200.
const string geta_line = "         1. 0000000000000108: f404003e (GETA) rL=5, $4=l[4] = #200\n";
const string ldoi_line =
    "         1. 000000000000010c: 8d050400 (LDOI) rL=6, $5=l[5] = M8[#200] = 4660\n";
// A store writes no register, so this line notes no rL, and rL stays at 6.
const string stoi_line = "         1. 0000000000000110: ad030408 (STOI) M8[#200+8] = 8\n";
// Printed when an untraced instruction follows a traced one. A run that has traced nothing, such
// as a plain c to the halt, shows no separator.
const string separator = " ...............................................\n";

// Builds the two statistics lines. `where` is bare hex, so "10c" becomes #000000000000010c; it
// passes through an unsigned, so it must fit in that type. The guesses can stay fixed at zero
// because steps_source has no branches.
string statistics(int instructions, int mems, int oops, const string& where, bool halted = false) {
  // Empty for exactly 1, so zero takes the plural: "0 mems", "1 mem", "2 mems".
  auto s = [](int n, const char* plural) { return n == 1 ? string() : string(plural); };
  char address[40];
  std::snprintf(address, sizeof address, "%016x", unsigned(std::stoul(where, nullptr, 16)));
  return "  " + std::to_string(instructions) + " instruction" + s(instructions, "s") + ", " +
         std::to_string(mems) + " mem" + s(mems, "s") + ", " + std::to_string(oops) + " oop" +
         s(oops, "s") + "; 0 good guesses, 0 bad\n" + "  (" + (halted ? "halted" : "now") +
         " at location #" + address + ")\n";
}

// Gives each test its own directory with steps_source already assembled in it. Each call of
// session starts a new simulator process, so breakpoints, registers and counters do not carry over
// from one call to the next, while files written into dir do.
struct debugger_session : ::testing::Test {
  // Must be declared before steps: members are initialised in order, and assembling needs the
  // directory.
  temp_dir dir;
  string steps = assemble(dir, "steps", steps_source);

  // Feeds input to the debugger as its whole standard input. The process runs in dir, so a command
  // such as icmds finds a file there by its bare name.
  run_result session(const string& input, const std::vector<string>& options = {"-i"}) {
    std::vector<string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(steps);
    return run_process(argv, input, dir.path);
  }
};

TEST_F(debugger_session, each_step_traces_one_instruction_and_quit_shows_the_statistics) {
  // The empty line after the first n steps again, which is why the SETL line appears without an n
  // of its own.
  run_result r = session("n\n\nn\nq\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, prompt + unsave_line + statistics(0, 0, 0, "100") +  // not counted
                       prompt + setl_line + statistics(1, 0, 1, "104") +  //
                       prompt + addi_line + statistics(2, 0, 2, "108") +  //
                       prompt + statistics(2, 0, 2, "108"));
}

// The last line needs no newline: "n" alone is still obeyed. The "s\n" case shows the statistics
// twice, once for the command and once for the end of input.
TEST_F(debugger_session, the_end_of_input_quits_like_q) {
  struct {
    const char* input;
    string out;
  } cases[] = {
      {"", prompt + statistics(0, 0, 0, "100")},
      {"n", prompt + unsave_line + statistics(0, 0, 0, "100") + prompt +
                statistics(0, 0, 0, "100")},
      {"s\n", prompt + statistics(0, 0, 0, "100") + prompt + statistics(0, 0, 0, "100")},
  };
  for (const auto& c : cases) {
    run_result r = session(c.input);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
}

TEST_F(debugger_session, continuing_runs_to_the_halt_and_continuing_after_it_ends_the_run) {
  // The first c prints nothing on reaching the halt; s shows the statistics. The second c finds
  // the program halted and ends the run, so l0 is never answered. The 10 oops are five
  // instructions at 1 plus 5 for the TRAP.
  run_result r = session("c\ns\nc\nl0\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + prompt + statistics(6, 2, 10, "114", true) + prompt +
                       statistics(6, 2, 10, "114", true));
}

TEST_F(debugger_session, registers_and_memory_are_shown_and_changed) {
  // A format mark outlives its command: after $1# the plain g255 is also shown in hex, and after
  // rL! the plain rG is in decimal. The + shows the octabyte after the last one, #208, still in
  // hex. The values assigned later are decimal, and $5 then comes out in decimal too.
  run_result r = session(
      "n\nl0\n$1#\ng255\nrL!\nrG\nM200#\n+\n"  // after the start-up
      "n\nl2=41\nn\n"                           // SETL, then ADD sees 41
      "M200=99\nn\nn\n"                         // GETA, LDO reads 99
      "$5\n$6\nrL=3\n$5\nq\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Special registers are answered by their global numbers: rL is g[20], rG is g[19]. With rL = 6
  // the locals end at $5, so $6 reads as 0; setting rL to 3 makes $5 read as 0 as well. Showing
  // and changing values adds nothing to the counts: the last statistics still say 4 instructions
  // and 1 mem.
  EXPECT_EQ(r.out,
            prompt + unsave_line + statistics(0, 0, 0, "100") +  //
                prompt + "l[0]=1\n" +                            // argc
                prompt + "$1=l[1]=#4000000000000008\n" +         //
                prompt + "g[255]=#100\n" +                       // Main
                prompt + "g[20]=2\n" +                           //
                prompt + "g[19]=255\n" +                         //
                prompt + "M8[#200]=#1234\n" +                    //
                prompt + "M8[#208]=#0\n" +                       //
                prompt + setl_line + statistics(1, 0, 1, "104") +  //
                prompt + "l[2]=41\n" +                           //
                prompt + "         1. 0000000000000104: 21030201 (ADDI) rL=4, $3=l[3] = 41 + 1 = 42\n" +
                statistics(2, 0, 2, "108") +  //
                prompt + "M8[#200]=99\n" +    //
                prompt + geta_line + statistics(3, 0, 3, "10c") +  //
                prompt + "         1. 000000000000010c: 8d050400 (LDOI) rL=6, $5=l[5] = M8[#200] = 99\n" +
                statistics(4, 1, 4, "110") +  //
                prompt + "$5=l[5]=99\n" +     //
                prompt + "$6=0\n" +           // marginal: between rL and rG
                prompt + "g[20]=3\n" +        // rL lowered
                prompt + "$5=0\n" +           // no longer local
                prompt + statistics(4, 1, 4, "110"));
}

// A breakpoint covers a tetra, but LDO and STO touch a whole octabyte, so br204 is met by the load
// from #200 and bw20c by the store to #208. For rI=3 the start-up's UNSAVE does not count: SETL,
// ADDI and GETA take rI from 3 to 0.
TEST_F(debugger_session, breakpoints_stop_after_the_instruction_that_meets_them) {
  struct {
    const char* set;
    string line;
    string statistics;
  } cases[] = {
      {"bx10c", ldoi_line, statistics(4, 1, 4, "110")},
      {"br200", ldoi_line, statistics(4, 1, 4, "110")},
      {"br204", ldoi_line, statistics(4, 1, 4, "110")},
      {"bw208", stoi_line, statistics(5, 2, 5, "114")},
      {"bw20c", stoi_line, statistics(5, 2, 5, "114")},
      {"bx100", setl_line, statistics(1, 0, 1, "104")},
      {"brwx104", addi_line, statistics(2, 0, 2, "108")},
      // rI counts the instructions down; reaching zero stops and traces.
      {"rI=3", geta_line, statistics(3, 0, 3, "10c")},
  };
  for (const auto& c : cases) {
    run_result r = session(string(c.set) + "\nc\nq\n");
    EXPECT_EQ(r.status, 0) << c.set;
    // Setting rI echoes its new value as g[12]; the breakpoint commands, which start with b,
    // answer nothing.
    string answer = c.set[0] == 'r' ? "g[12]=3\n" : "";
    EXPECT_EQ(r.out, prompt + answer + prompt + c.line + c.statistics + prompt + c.statistics) << c.set;
  }
}

// Compares just the end of the output, with the program halted after all 6 instructions, then
// checks that nothing earlier shows a stop or a traced LDO. The b10c without any kind letters
// clears what bx10c set.
TEST_F(debugger_session, breakpoints_that_are_never_met_or_were_removed_do_not_stop) {
  const char* sets[] = {
      "bw200\n",        // only read
      "br208\n",        // only written
      "bx200\n",        // never executed
      "bx10c\nb10c\n",  // removed again
      "D\nbx10c\n",     // in the data segment
      "bx8000000000000000\n",
  };
  const string end = prompt + statistics(6, 2, 10, "114", true);
  for (const char* set : sets) {
    run_result r = session(string(set) + "c\nq\n");
    EXPECT_EQ(r.status, 0) << set;
    // Without this check a shorter output would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(r.out.size(), end.size()) << set;
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << set << r.out;
    EXPECT_EQ(r.out.find("(LDOI)"), string::npos) << set << r.out;
    // Statistics say "now at" when the run has stopped short of the halt, so finding it would mean
    // that the breakpoint was met after all.
    EXPECT_EQ(r.out.find("now at"), string::npos) << set << r.out;
  }
}

TEST_F(debugger_session, a_tracepoint_traces_without_stopping_and_the_listing_shows_it) {
  // The listing has a column for each of t, r, w and x, with a dash where the mark is not set.
  // Once b10c clears its only mark, #10c drops out of the second listing.
  run_result r = session("t104\nbx10c\nB\nb10c\nB\nc\nq\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + prompt + prompt +                                       //
                       "  0000000000000104 t---\n  000000000000010c ---x\n" +  //
                       prompt + prompt + "  0000000000000104 t---\n" +        //
                       prompt + addi_line + separator +                       //
                       prompt + statistics(6, 2, 10, "114", true));
}

TEST_F(debugger_session, go_to_clears_the_halt_and_continues_there) {
  run_result r = session("c\n@10c\nc\nn\ns\n");
  // The counters go on from the first halt: 6 + 3 = 9 instructions, 2 + 2 = 4 mems and 10 + 1 + 1
  // + 5 = 17 oops. The n at the second halt ends the run as c would, so the final s is not read.
  EXPECT_EQ(r.status, 0) << r.err;
  // Three more instructions from #10C: LDO, STO and the Halt again.
  EXPECT_EQ(r.out, prompt + prompt + prompt + prompt + statistics(9, 4, 17, "114", true));
  // A go-to before a step sets where the step fetches.
  run_result s = session("n\n@104\nn\nq\n");
  EXPECT_EQ(s.status, 0) << s.err;
  // SETL was skipped, so $2 is still beyond rL = 2 and reads as 0, giving 0 + 1 = 1. Writing $3
  // raises rL from 2 straight to 4.
  EXPECT_EQ(s.out, prompt + unsave_line + statistics(0, 0, 0, "100") + prompt + prompt +
                       "         1. 0000000000000104: 21030201 (ADDI) rL=4, $3=l[3] = 0 + 1 = 1\n" +
                       statistics(1, 0, 1, "108") + prompt + statistics(1, 0, 1, "108"));
}

TEST_F(debugger_session, a_command_file_is_obeyed_without_prompts) {
  // The % line is a comment, and the line with a leading blank is copied to the output as it
  // stands, %s and %n included. Neither iothers nor the empty line has any effect here: no
  // complaint about a missing file, and no step as an empty line can cause at the prompt.
  write_file(dir.file("cmds"),
             "% set a breakpoint and run to it\n"
             " running to %s the LDO %n\n"
             "bx10c\n"
             "iothers\n"
             "\n"
             "c\n"
             "$5\n");
  run_result r = session("icmds\nq\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + " running to %s the LDO %n\n" + ldoi_line + statistics(4, 1, 4, "110") +
                       "$5=l[5]=4660\n" + prompt + statistics(4, 1, 4, "110"));
  // The file name is everything after the i, leading blank included, as the message shows. Failing
  // to open it leaves the debugger at its prompt.
  run_result missing = session("i nothing here\nq\n");
  EXPECT_EQ(missing.out, prompt + "Can't open file ` nothing here'!\n" + prompt +
                             statistics(0, 0, 0, "100"));
}

TEST_F(debugger_session, options_from_the_prompt_change_tracing) {
  // Each instruction runs once, so a trace count of 1 is enough to show them all. The first search
  // also pins that c does not trace the start-up's UNSAVE: the SETL line follows the prompts
  // directly.
  run_result r = session("-t1\nc\n-?\nq\n");
  EXPECT_EQ(r.status, 0) << r.err;
  string traced = setl_line + addi_line + geta_line + ldoi_line + stoi_line;
  EXPECT_NE(r.out.find(prompt + prompt + traced), string::npos) << r.out;
  EXPECT_NE(r.out.find(prompt + " with these options: (<n>=decimal number, <x>=hex number)\n"),
            string::npos)
      << r.out;
  // The prompt after the last help line shows that -? at the prompt does not end the run.
  EXPECT_NE(r.out.find("-I    interact, but only after the program halts\n" + prompt), string::npos)
      << r.out;
}

// The program runs to its halt before any command is read, so the output starts with the prompt
// that s answers.
TEST_F(debugger_session, interaction_after_the_halt_only_with_capital_I) {
  run_result r = session("s\nq\n", {"-I"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prompt + statistics(6, 2, 10, "114", true) + prompt +
                       statistics(6, 2, 10, "114", true));
}

TEST_F(debugger_session, hostile_command_lines_never_crash_the_debugger) {
  // Far longer than a command line may be. If the cut-off rest were read as a new command, its
  // closing c could run the program, and the checks on the statistics and on "halted" would fail.
  string long_line(5000, 'x');
  string long_location = "l1=" + string(3000, '9') + "\n";
  // The lines mix overlong input, printf conversions, malformed or overflowing numbers, and raw
  // bytes. The length 5 is given for the literal holding a NUL because a string built from the
  // bare pointer would stop at "l1=". The closing s and q show what state all this left behind.
  string input = long_line + "c\n" +                // cut: its tail is no "c"
                 long_location +                    //
                 "%s%s%n%n%p\n" +                   //
                 "l99999999999999999999999\n" +     //
                 "M" + string(40, 'f') + "\n" +     //
                 "rA=#zz\n" + "l1=1e99999\n" +      //
                 "l1=--5\n" + "+-5\n" + "b%n%s\n" +  //
                 "l1=\"%s%n\"\n" +                   //
                 "-t%s%n\n" + "-" + string(2000, '%') + "\n" + "T%s%n\n" +
                 string("l1=\0\n", 5) + "\x80\xff\x01\n" + "s\n" + "q\n";
  run_result r = session(input);
  EXPECT_EQ(r.status, 0) << r.err;
  // The 5000 x's once, cut to nine characters; nothing from their tail.
  EXPECT_NE(r.out.find("Eh? Sorry, I don't understand `xxxxxxxxx...'. (Type h for help)\n"),
            string::npos);
  // Searches from just past the first "Eh?", so a second report of the same long line would be
  // found.
  EXPECT_EQ(r.out.find("Eh? Sorry, I don't understand `xxxxxxxxx...'", r.out.find("Eh?") + 1),
            string::npos);
  // Nine characters of the line are quoted, "%s%s%n%n%", and they come out literally instead of
  // being taken as a format.
  EXPECT_NE(r.out.find("Eh? Sorry, I don't understand `%s%s%n%n%...'. (Type h for help)\n"),
            string::npos);
  EXPECT_NE(r.out.find("Syntax error; I'm ignoring `%s%n'!\n"), string::npos);
  EXPECT_NE(r.out.find("l[1]=\"%s%n\"\n"), string::npos);
  EXPECT_NE(r.out.find("l[1]=Inf\n"), string::npos);
  // Forty f's keep their last 16 digits, #ffffffffffffffff, which is then rounded down to a
  // multiple of 8 for the octabyte.
  EXPECT_NE(r.out.find("M8[#fffffffffffffff8]=0\n"), string::npos);  // the last 16 digits
  // The line of 5000 x's did not let the program run: it never halted.
  string tail = prompt + statistics(0, 0, 0, "100") + prompt + statistics(0, 0, 0, "100");
  ASSERT_GE(r.out.size(), tail.size());
  // Zero instructions at #100 for both s and q: none of the lines above ran or stepped the
  // program.
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.out.find("halted"), string::npos);
}

}  // namespace
