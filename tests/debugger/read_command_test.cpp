// Reading commands: the prompt, the console's end, long lines, and
// command files inserted with "i<file>".
#include <gtest/gtest.h>

#include "sim/run_loop.h"

#include <cstdio>
#include <string>

#include "debugger_fixture.h"
#include "run.h"

using std::string;

namespace {

const string prompt = "qoxu> ";

class read_command_test : public debugger_test {
 protected:
  temp_dir dir;
  std::FILE* console = nullptr;

  void TearDown() override {
    // A test that closes the console itself must set the pointer to null, or the stream would be
    // closed twice here.
    if (console) std::fclose(console);
    debugger_test::TearDown();
  }

  // The console gives `text`, then its end.
  void type(const string& text) {
    write_file(dir.file("console"), text);
    console = std::fopen(dir.file("console").c_str(), "r");
    ASSERT_NE(console, nullptr);
    sim.streams.in = console;
  }

  // Reads one command; returns it, and what was printed meanwhile in `shown`.
  string next(string& shown) {
    ::testing::internal::CaptureStdout();
    read_command();
    // Text still held in the stdio buffer would miss the capture, so it is flushed before the
    // capture ends.
    std::fflush(stdout);
    shown = ::testing::internal::GetCapturedStdout();
    return debugger.command_buffer;
  }
};

TEST_F(read_command_test, prompt_before_each_line_and_quit_at_the_end) {
  type("l5\n\nc");
  string shown;
  EXPECT_EQ(next(shown), "l5\n");
  EXPECT_EQ(shown, prompt);
  EXPECT_EQ(next(shown), "\n");
  EXPECT_EQ(shown, prompt);
  EXPECT_EQ(next(shown), "c");  // the last line without its newline
  // At the end of the console a q is made up, so a run whose input is finished ends instead of
  // asking for ever.
  EXPECT_EQ(next(shown), "q");
  EXPECT_EQ(shown, prompt);
  EXPECT_EQ(next(shown), "q");  // and again, should it be asked
}

TEST_F(read_command_test, a_long_line_is_cut_and_its_rest_is_never_a_command) {
  // The part after the cut would continue the run if it were obeyed.
  type("l1=" + string(2000, '7') + "c\n" + "s\n");
  string shown;
  string first = next(shown);
  EXPECT_EQ(first.size(), std::size_t(command_buffer_size - 1));
  EXPECT_EQ(first.substr(0, 5), "l1=77");
  EXPECT_EQ(first.back(), '7');
  EXPECT_EQ(next(shown), "s\n");
}

TEST_F(read_command_test, command_files_skip_comments_print_blank_lines_and_insert_nothing) {
  // An i line within a command file is passed over. If it were followed, the c in here would come
  // back as the first command.
  write_file(dir.file("inner"), "c\n");
  write_file(dir.file("cmds"),
             "% a comment\n"
             "\n"
             "i" + dir.file("inner") + "\n"
             " shown as it stands: %s %n %d\n"
             "l5\n"
             "  second\n"
             "n\n");
  type("i" + dir.file("cmds") + "\nrA\n");
  string shown;
  EXPECT_EQ(next(shown), "l5\n");
  // The one prompt belongs to the i line typed at the console. Lines that start with a blank are
  // printed with that blank, and their percent signs are not taken as formats.
  EXPECT_EQ(shown, prompt + " shown as it stands: %s %n %d\n");
  EXPECT_NE(debugger.command_file, nullptr);
  EXPECT_EQ(next(shown), "n\n");
  EXPECT_EQ(shown, "  second\n");  // no prompt, no echo
  // The file's end gives the console back.
  EXPECT_EQ(next(shown), "rA\n");
  EXPECT_EQ(shown, prompt);
  EXPECT_EQ(debugger.command_file, nullptr);
}

TEST_F(read_command_test, file_names_after_i_with_or_without_a_blank) {
  // The two files hold different commands, so the command that comes back tells which file was
  // opened.
  write_file(dir.file("a"), "s\n");
  write_file(dir.file(" b"), "h\n");
  type("i " + dir.file("a") + "\n" + "i" + dir.file(" b") + "\n" + "i" + dir.file("a"));
  string shown;
  EXPECT_EQ(next(shown), "s\n");
  EXPECT_EQ(next(shown), "h\n");  // the name with its blank comes first
  EXPECT_EQ(next(shown), "s\n");  // a last line without newline keeps its name whole
  EXPECT_EQ(next(shown), "q");
}

TEST_F(read_command_test, files_that_cannot_be_opened_are_named_and_the_prompt_comes_back) {
  const string missing = dir.file("missing");
  // A directory is tried as well, since on some systems fopen can open one for reading; it must
  // still be reported. A bare i gives an empty name. Each of the five console lines gets its own
  // prompt.
  type("i" + missing + "\n" + "i" + dir.path + "\n" + "i\n" + "i%s%n\n" + "B\n");
  string shown;
  EXPECT_EQ(next(shown), "B\n");
  EXPECT_EQ(shown, prompt + "Can't open file `" + missing + "'!\n" + prompt + "Can't open file `" +
                       dir.path + "'!\n" + prompt + "Can't open file `'!\n" + prompt +
                       "Can't open file `%s%n'!\n" + prompt);
}

TEST_F(read_command_test, a_command_file_is_read_on_across_stops) {
  write_file(dir.file("steps"), "n\n\nn\ns\n");
  type("i" + dir.file("steps") + "\n");
  string shown;
  // The empty line in the file is skipped, so it does not count as a step here, though at the
  // console it would. After the file ends, the console has nothing left and gives q.
  const char* expected[] = {"n\n", "n\n", "s\n", "q"};
  for (const char* e : expected) EXPECT_EQ(next(shown), e);
}

TEST_F(read_command_test, interact_returns_when_a_command_lets_the_run_go_on) {
  type("rB=5\nc\nl0\n");
  ::testing::internal::CaptureStdout();
  // The result is true when the run is to go on and false when it is to end. The c is the second
  // command, so two prompts appear and l0 is left unread.
  EXPECT_TRUE(interact());
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), prompt + "g[0]=5\n" + prompt);
  EXPECT_EQ(g[rB], 5u);
  EXPECT_FALSE(cycle.break_requested);
  string shown;
  EXPECT_EQ(next(shown), "l0\n");  // the rest stays for the next stop
}

TEST_F(read_command_test, quit_ends_the_process_with_the_statistics) {
  debugger.interactive_mode = true;
  g[rU] = 3;
  g[rC] = make_octa(1, 12);
  cycle.next_address = 0x118;
  const string shown = dir.file("shown");
  struct {
    const char* input;
    const char* what;
  } cases[] = {{"s\nq\n", "q"}, {"s\n", "the end of input"}, {"s\nquit now\n", "any q line"}};
  const string statistics =
      "  3 instructions, 1 mem, 12 oops; 0 good guesses, 0 bad\n"
      "  (now at location #0000000000000118)\n";
  for (const auto& c : cases) {
    type(c.input);
    // The statement runs in a child process, so the exit does not end the test program. The child
    // sends its output to a file, which the parent reads afterwards.
    EXPECT_EXIT(
        {
          if (!std::freopen(shown.c_str(), "w", stdout)) std::abort();
          if (!interact()) end_of_run();
        },
        ::testing::ExitedWithCode(0), "")
        << c.what;
    // The statistics appear twice: once for the s command and once from the end of the run.
    EXPECT_EQ(read_file(shown), prompt + statistics + prompt + statistics) << c.what;
    std::fclose(console);
    console = nullptr;
  }
}

}  // namespace
