// Line editing and the history at the debugger's prompt on a terminal
// that echoes what is typed, as a person's does, through the line-editing
// library; and the prompt read as plain lines when the console is no
// terminal, or a terminal without echo (one that a program drives).
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <string>

#include "assemble.h"
#include "io_pty.h"
#include "run.h"

using std::string;

namespace {

const string prompt = "qoxu> ";
const string up = "\x1b[A";
const string left = "\x1b[D";
const string start_of_line = "\x01";   // Ctrl-A

// Reads a line into a buffer, writes it back, halts: a program that reads
// the console's input itself.
const char* const echo_source = R"(
        LOC     #100
Main    GETA    $255,args
        TRAP    0,Fgets,StdIn
        GETA    $255,buffer
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
args    OCTA    buffer,32
buffer  OCTA    0,0,0,0
)";

struct editing : ::testing::Test {
  temp_dir dir;
  string program = assemble(dir, "echo", echo_source);

  void SetUp() override {
#ifndef RARIZAV_HAVE_LIBEDIT
    GTEST_SKIP() << "built without the line-editing library";
#endif
  }
};

// What the terminal shows, without the carriage returns that the line
// editor's modes add before each newline.
string shown(const pty_session& s) {
  string text;
  for (char c : s.out)
    if (c != '\r') text += c;
  return text;
}

// Types `line` once the prompt has been shown `prompts` times, and waits
// for the next prompt.
void command(pty_session& s, const string& line, std::size_t& prompts) {
  ASSERT_TRUE(s.wait_for(prompt, prompts)) << s.out;
  s.type(line);
  prompts++;
  ASSERT_TRUE(s.wait_for(prompt, prompts)) << s.out;
}

TEST_F(editing, arrow_keys_edit_the_line_and_recall_the_history) {
  pty_session s({RARIZAV_PATH, "-i", program}, dir.path, true);
  std::size_t prompts = 1;
  command(s, "l5=12\n", prompts);
  EXPECT_EQ(pty_session::count(shown(s), "l[5]=12\n"), 1u) << s.out;
  command(s, up + "\n", prompts);            // the last line again
  EXPECT_EQ(pty_session::count(shown(s), "l[5]=12\n"), 2u) << s.out;
  command(s, "l5" + left + "1\n", prompts);  // "1" put before the "5"
  EXPECT_EQ(pty_session::count(shown(s), "l[15]=0\n"), 1u) << s.out;
  command(s, up + up + "\n", prompts);       // two back: the repeat is kept once
  EXPECT_EQ(pty_session::count(shown(s), "l[5]=12\n"), 3u) << s.out;
  command(s, "6=7" + start_of_line + "l\n", prompts);
  EXPECT_EQ(pty_session::count(shown(s), "l[6]=7\n"), 1u) << s.out;
  EXPECT_EQ(s.out.find("Eh?"), string::npos) << s.out;
  EXPECT_EQ(s.out.find("understand"), string::npos) << s.out;
  s.type("q\n");
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(editing, the_program_reads_its_own_lines_at_its_prompt_as_before) {
  pty_session s({RARIZAV_PATH, "-i", program}, dir.path, true);
  ASSERT_TRUE(s.wait_for(prompt)) << s.out;
  s.type("c\n");
  ASSERT_TRUE(s.wait_for("StdIn> ")) << s.out;
  s.type("typed\n");
  // The program writes the line back; then the halt's prompt. The line it
  // read is no command: the history's last line is "c", which after the
  // halt ends the run.
  ASSERT_TRUE(s.wait_for(prompt, 2)) << s.out;
  EXPECT_NE(shown(s).find("typed\n" + prompt), string::npos) << s.out;
  s.type(up + "\n");
  EXPECT_EQ(s.finish(), 0);
  EXPECT_NE(s.out.find("(halted at location #0000000000000110)"), string::npos) << s.out;
}

TEST_F(editing, a_termination_during_an_edit_gives_the_terminal_back) {
  pty_session s({RARIZAV_PATH, "-i", program}, dir.path, true);
  ASSERT_TRUE(s.wait_for(prompt)) << s.out;
  s.type("l5");
  usleep(100000);
  termios editing_modes;
  ASSERT_EQ(tcgetattr(s.master, &editing_modes), 0);
  EXPECT_EQ(editing_modes.c_lflag & ICANON, 0u) << "the line editor has the terminal";
  kill(s.pid, SIGTERM);
  EXPECT_EQ(s.finish(), 128 + SIGTERM);
  termios after;
  ASSERT_EQ(tcgetattr(s.master, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
}

TEST(plain_lines, without_a_terminal_an_escape_is_a_command_as_before) {
  temp_dir dir;
  string program = assemble(dir, "echo", echo_source);
  run_result r = run_process({RARIZAV_PATH, "-i", program}, up + "\nq\n", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  const string expected =
      prompt + "Eh? Sorry, I don't understand `" + up + "'. (Type h for help)\n" + prompt;
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
}

}  // namespace
