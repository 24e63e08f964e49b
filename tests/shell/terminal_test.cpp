// With an empty command line on a terminal, the shell asks for the object
// file, the options and the program's arguments. Driven through a
// pseudo-terminal, with standard output (and in one case standard error)
// sent to files, so that what the questions show and what the program
// prints can be told apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "assemble.h"
#include "qxo_writer.h"
#include "run.h"

namespace {

struct terminal_run {
  int status = -1;
  std::string shown;  // everything the terminal showed, echo included
  std::string out;    // standard output
  std::string err;    // standard error, when it was sent to a file
};

// Runs the simulator without arguments, standard input on a terminal on
// which `typed` is typed, standard output in a file, and standard error on
// the terminal or, with `err_to_file`, in a file too.
terminal_run run_on_terminal(const temp_dir& dir, const std::string& typed, bool err_to_file = false) {
  terminal_run result;
  const std::string out_path = dir.file("stdout.txt"), err_path = dir.file("stderr.txt");
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0) _exit(127);
    if (err_to_file) {
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0) _exit(127);
    }
    execl(RARIZAV_PATH, RARIZAV_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The terminal keeps typed lines until the program reads them; ^D at the
  // end makes any further read see the end of input instead of waiting.
  std::string all = typed + "\x04";
  if (write(master, all.data(), all.size()) != ssize_t(all.size())) {}
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) result.shown.append(buffer, size_t(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  if (err_to_file) result.err = read_file(err_path);
  return result;
}

bool shows(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Prints its arguments, argv[0] first, each between brackets on a line.
const char* const arguments_source = R"(        LOC     #100
Main    SETL    $2,0                ; the argument's number
next    CMP     $3,$2,$0
        BNN     $3,done
        GETA    $255,open
        TRAP    0,Fputs,StdOut
        SLI     $4,$2,3
        LDO     $255,$1,$4          ; argv[i]
        TRAP    0,Fputs,StdOut
        GETA    $255,close
        TRAP    0,Fputs,StdOut
        ADD     $2,$2,1
        JMP     next
done    TRAP    0,Halt,0
open    BYTE    "[",0,0,0           ; four bytes each, so that both
close   BYTE    "]",10,0,0          ; lie on tetras, as GETA needs
)";

const std::string no_boxes = "n\nn\nn\nn\nn\nn\nn\n";

TEST(terminal, questions_stay_off_standard_output_and_arguments_reach_the_program) {
  temp_dir dir;
  assemble(dir, "args", arguments_source);
  terminal_run r = run_on_terminal(dir, "args\n" + no_boxes + "one 'two words' \"\" -x\n");
  EXPECT_EQ(r.status, 0) << r.shown;
  // $0 = 5 arguments, argument 0 the name as typed.
  EXPECT_EQ(r.out, "[args]\n[one]\n[two words]\n[]\n[-x]\n");
  EXPECT_TRUE(shows(r.shown, "Object file to run: ")) << r.shown;
  EXPECT_TRUE(shows(r.shown, "Interact, but only after the program halts? [y/N] ")) << r.shown;
  EXPECT_TRUE(shows(r.shown, "Arguments for the program: ")) << r.shown;
  EXPECT_FALSE(shows(r.shown, "[one]")) << r.shown;
}

TEST(terminal, without_standard_error_on_the_terminal_the_questions_use_the_terminal_itself) {
  temp_dir dir;
  assemble(dir, "args", arguments_source);
  terminal_run r = run_on_terminal(dir, "args\n" + no_boxes + "a\n", true);
  EXPECT_EQ(r.status, 0) << r.shown;
  EXPECT_EQ(r.out, "[args]\n[a]\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(shows(r.shown, "Object file to run: ")) << r.shown;
  EXPECT_TRUE(shows(r.shown, "Arguments for the program: ")) << r.shown;
}

TEST(terminal, a_name_with_blanks_and_a_missing_file_then_a_bad_answer) {
  temp_dir dir;
  assemble(dir, "args", arguments_source);
  terminal_run r = run_on_terminal(dir, "nope\n   args  \nmaybe\n" + no_boxes + "\n");
  EXPECT_EQ(r.status, 0) << r.shown;
  EXPECT_EQ(r.out, "[args]\n");
  // Asked again at once, before any option question.
  std::size_t refused = r.shown.find("Can't open the object file nope or nope.qxo!");
  std::size_t asked_again = r.shown.find("Object file to run: ", refused);
  std::size_t first_box = r.shown.find("Trace hidden details of the register stack? [y/N] ");
  ASSERT_NE(refused, std::string::npos) << r.shown;
  EXPECT_LT(refused, first_box);
  EXPECT_LT(asked_again, first_box);
  EXPECT_TRUE(shows(r.shown, "Please answer y or n.")) << r.shown;
}

// A NUL typed inside an answer would cut the word short: the line is
// refused and the question asked again.
TEST(terminal, an_answer_with_a_nul_is_asked_again) {
  temp_dir dir;
  assemble(dir, "args", arguments_source);
  terminal_run r = run_on_terminal(dir, std::string("args\0x\nargs\n", 12) + no_boxes + std::string("a\0b\nc\n", 6));
  EXPECT_EQ(r.status, 0) << r.shown;
  EXPECT_EQ(r.out, "[args]\n[c]\n");
  std::size_t first = r.shown.find("An answer cannot hold a NUL character; type it again.");
  ASSERT_NE(first, std::string::npos) << r.shown;
  EXPECT_NE(r.shown.find("An answer cannot hold a NUL character; type it again.", first + 1), std::string::npos)
      << r.shown;
}

// Answering yes to the statistics question gives -s: the statistics are
// printed at the end of the run.
TEST(terminal, chosen_options_take_effect) {
  temp_dir dir;
  write_file(dir.file("halt.qxo"), halt_program());
  terminal_run r = run_on_terminal(dir, "halt\nn\ny\nn\nn\nn\nn\nn\n\n");
  EXPECT_EQ(r.status, 0) << r.shown;
  EXPECT_EQ(r.out,
            "  1 instruction, 0 mems, 5 oops; 0 good guesses, 0 bad\n"
            "  (halted at location #0000000000000100)\n");
}

// Ctrl-D or an empty name is the file dialog's Cancel: no more questions,
// and the empty program file cannot be opened.
TEST(terminal, the_end_of_input_or_an_empty_name_cancels) {
  for (const char* typed : {"", "\n"}) {
    SCOPED_TRACE(typed);
    temp_dir dir;
    terminal_run r = run_on_terminal(dir, typed);
    EXPECT_EQ(r.status, 253) << r.shown;
    EXPECT_TRUE(shows(r.shown, "Can't open the object file  or .qxo!")) << r.shown;
    EXPECT_FALSE(shows(r.shown, "[y/N]")) << r.shown;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
