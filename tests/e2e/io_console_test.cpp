// The simulated program's standard input from end to end: a pipe, a
// terminal (with the "StdIn> " prompt when interactive) and -f files.
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "io_pty.h"
#include "run.h"

using std::string;

namespace {

// Copies standard input to standard output a line at a time until Fgets
// reports the end, then halts.
const char* const echo_source = R"(
        LOC     #100
Main    GETA    $255,args
        TRAP    0,Fgets,StdIn
        BN      $255,done
        GETA    $255,buffer
        TRAP    0,Fputs,StdOut
        JMP     Main
done    TRAP    0,Halt,0
args    OCTA    buffer,1000
buffer  BYTE    0
)";

// Asks for a name, then greets; the question must reach the terminal
// before the simulator waits for input.
const char* const greet_source = R"(
        LOC     #100
Main    GETA    $255,question
        TRAP    0,Fputs,StdOut
        GETA    $255,args
        TRAP    0,Fgets,StdIn
        GETA    $255,hello
        TRAP    0,Fputs,StdOut
        GETA    $255,buffer
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
        LOC     #200
question BYTE   "Name? ",0
        LOC     #210
hello   BYTE    "Hello, ",0
        LOC     #220
args    OCTA    buffer,100
buffer  BYTE    0
)";

// Echoes until the end of the input, says so, then echoes until the end
// once more.
const char* const echo_twice_source = R"(
        LOC     #100
Main    GETA    $255,args
        TRAP    0,Fgets,StdIn
        BN      $255,end1
        GETA    $255,buffer
        TRAP    0,Fputs,StdOut
        JMP     Main
end1    GETA    $255,ended
        TRAP    0,Fputs,StdOut
again   GETA    $255,args
        TRAP    0,Fgets,StdIn
        BN      $255,end2
        GETA    $255,buffer
        TRAP    0,Fputs,StdOut
        JMP     again
end2    GETA    $255,ended
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
        LOC     #200
ended   BYTE    "[end]",10,0
        LOC     #210
args    OCTA    buffer,1000
buffer  BYTE    0
)";

// Members are initialized in the order they are declared, so dir has to stay above echo, whose
// initializer assembles into it. Googletest builds a new fixture for each test, so no test sees
// another's files.
struct console_test : ::testing::Test {
  temp_dir dir;
  string echo = assemble(dir, "echo", echo_source);
};

TEST_F(console_test, a_pipe_is_read_line_by_line_to_its_end) {
  string long_line(700, '-');
  // Cycling through the alphabet (index 25 gives z, 26 gives a again) makes a dropped or shifted
  // piece of the line show up in the comparison, which 700 equal characters would hide. With its
  // newline the line still fits the 1000 bytes that echo_source passes to Fgets.
  for (std::size_t i = 0; i < long_line.size(); i++) long_line[i] = char('a' + i % 26);
  struct {
    const char* what;
    string input;
  } cases[] = {
      {"lines", "one\ntwo\n\nthree\n"},
      {"last line without newline", "one\nlast"},
      {"nothing at all", ""},
      {"a line longer than the host buffer", long_line + "\nshort\n"},
  };
  for (const auto& c : cases) {
    run_result r = run_process({RARIZAV_PATH, echo}, c.input);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, c.input) << c.what;
    // None of the inputs contains this text, so finding it would mean the simulator prompted
    // although its input is a pipe.
    EXPECT_EQ(r.out.find("StdIn> "), string::npos) << c.what;
  }
}

TEST_F(console_test, the_end_of_a_pipe_is_seen_again_and_nothing_repeats) {
  string program = assemble(dir, "twice", echo_twice_source);
  // The first loop echoes "a" and the unfinished "last", then meets the end and prints [end]. The
  // second loop asks the exhausted pipe again and must fail at once; a stale buffer would show as
  // a second "last" between the two [end] lines.
  run_result r = run_process({RARIZAV_PATH, program}, "a\nlast");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a\nlast[end]\n[end]\n");
}

TEST_F(console_test, a_terminal_can_be_read_after_its_end_of_file_key) {
  string program = assemble(dir, "twice", echo_twice_source);
  pty_session s({RARIZAV_PATH, program}, dir.path);
  s.type("a\n");
  ASSERT_TRUE(s.wait_for("a\n")) << s.out;
  // Control-D at the start of a line makes the terminal's read return no bytes but leaves the
  // terminal open, which is why "b" can still be delivered to the second loop.
  s.type("\x04");
  ASSERT_TRUE(s.wait_for("[end]\n")) << s.out;
  s.type("b\n");
  ASSERT_TRUE(s.wait_for("b\n")) << s.out;
  // This second end leads the program to its Halt, and without -i the simulator then exits by
  // itself, so finish() needs no q.
  s.type("\x04");
  EXPECT_EQ(s.finish(), 0) << s.out;
  EXPECT_EQ(s.out, "a\n[end]\nb\n[end]\n");
}

TEST_F(console_test, terminal_input_is_prompted_once_per_line_when_interactive) {
  pty_session s({RARIZAV_PATH, "-i", echo}, dir.path);
  // Skips only when the prompt is missing and the output holds that message; a prompt missing for
  // another reason fails the assertion below.
  if (!s.wait_for("qoxu> ") && s.out.find("debugger is not built yet") != string::npos)
    GTEST_SKIP() << "needs the interactive debugger: " << s.out;
  ASSERT_NE(s.out.find("qoxu> "), string::npos) << s.out;
  s.type("c\n");
  const char* lines[] = {"first\n", "second line\n", "3\n"};
  // Counts the prompts expected so far. It is passed to wait_for as the occurrence to wait for,
  // since s.out keeps earlier output and a plain search would be satisfied by an old prompt.
  std::size_t prompts = 0;
  for (const char* line : lines) {
    ASSERT_TRUE(s.wait_for("StdIn> ", ++prompts)) << s.out;
    s.type(line);
    ASSERT_TRUE(s.wait_for(line)) << s.out;
  }
  ASSERT_TRUE(s.wait_for("StdIn> ", ++prompts)) << s.out;
  s.type("\x04");  // end of input: Fgets fails and the program halts
  // The first debugger prompt came before the run, the second comes after the Halt.
  ASSERT_TRUE(s.wait_for("qoxu> ", 2)) << s.out;
  s.type("q\n");
  EXPECT_EQ(s.finish(), 0) << s.out;
  // Four in total: one for each of the three lines and one answered by the end of input.
  EXPECT_EQ(pty_session::count(s.out, "StdIn> "), prompts) << s.out;
  // Each prompt is followed by the echoed line (no echo of the typing).
  EXPECT_NE(s.out.find("StdIn> first\nStdIn> second line\nStdIn> 3\nStdIn> "), string::npos)
      << s.out;
}

TEST_F(console_test, program_output_reaches_the_terminal_before_the_prompt) {
  string greet = assemble(dir, "greet", greet_source);
  pty_session s({RARIZAV_PATH, "-i", greet}, dir.path);
  if (!s.wait_for("qoxu> ") && s.out.find("debugger is not built yet") != string::npos)
    GTEST_SKIP() << "needs the interactive debugger: " << s.out;
  ASSERT_NE(s.out.find("qoxu> "), string::npos) << s.out;
  s.type("c\n");
  // The question ends without a newline, so it could linger in an output buffer; matching both
  // texts as one string proves that it came out first, with nothing between.
  ASSERT_TRUE(s.wait_for("Name? StdIn> ")) << s.out;
  s.type("Ada\n");
  ASSERT_TRUE(s.wait_for("Hello, Ada\n")) << s.out;
  ASSERT_TRUE(s.wait_for("qoxu> ", 2)) << s.out;
  s.type("q\n");
  EXPECT_EQ(s.finish(), 0) << s.out;
}

TEST_F(console_test, a_terminal_without_interaction_gets_no_prompt) {
  string greet = assemble(dir, "greet", greet_source);
  pty_session s({RARIZAV_PATH, greet}, dir.path);
  ASSERT_TRUE(s.wait_for("Name? ")) << s.out;
  s.type("Bo\n");
  EXPECT_EQ(s.finish(), 0) << s.out;
  // Comparing the whole output shows that no prompt was printed. Fgets stores the newline typed
  // after the name, and that is what ends the greeting.
  EXPECT_EQ(s.out, "Name? Hello, Bo\n");
}

TEST_F(console_test, f_option_substitutes_a_file_for_standard_input) {
  write_file(dir.file("a.txt"), "from a\n");
  write_file(dir.file("b.txt"), "from b\nno newline");
  // Every case also gets this text on its real standard input, so the output tells which source
  // was read: the file's text, or this one when the last -f could not be opened.
  const string console = "from the console\n";
  const string sorry = "Sorry, I can't open file ";
  // The last -f decides, even when it fails: a missing file after a good one falls back to the
  // console and not to the earlier file.
  struct {
    const char* what;
    std::vector<string> options;
    string out;
    string err;
  } cases[] = {
      {"one file", {"-f" + dir.file("a.txt")}, "from a\n", ""},
      {"the later of two files", {"-f" + dir.file("a.txt"), "-f" + dir.file("b.txt")},
       "from b\nno newline", ""},
      {"a missing file", {"-f" + dir.file("none")}, console, sorry + dir.file("none") + "!\n"},
      {"a missing file after a good one",
       {"-f" + dir.file("a.txt"), "-f" + dir.file("none")},
       console,
       sorry + dir.file("none") + "!\n"},
      {"a good file after a missing one",
       {"-f" + dir.file("none"), "-f" + dir.file("b.txt")},
       "from b\nno newline",
       sorry + dir.file("none") + "!\n"},
  };
  for (const auto& c : cases) {
    std::vector<string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(echo);
    run_result r = run_process(argv, console);
    // A file that cannot be opened is reported on standard error but does not stop the run, so the
    // status stays 0 in all five cases.
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

}  // namespace
