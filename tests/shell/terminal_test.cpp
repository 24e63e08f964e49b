// With an empty command line on a terminal, the shell asks for the object
// file and the options. Driven through a pseudo-terminal.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "qxo_writer.h"
#include "run.h"

namespace {

struct terminal_run {
  int status = -1;
  std::string shown;  // everything the terminal showed, echo included
};

terminal_run run_on_terminal(const std::string& cwd, const std::string& typed) {
  terminal_run result;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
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
  return result;
}

TEST(terminal, asks_for_the_file_and_opens_what_was_typed) {
  temp_dir dir;
  terminal_run r = run_on_terminal(dir.path, "nope\nn\nn\nn\nn\nn\nn\nn\n");
  EXPECT_EQ(r.status, 253);
  EXPECT_NE(r.shown.find("Object file to run: "), std::string::npos) << r.shown;
  EXPECT_NE(r.shown.find("Interact, but only after the program halts? [y/N] "), std::string::npos) << r.shown;
  EXPECT_NE(r.shown.find("Can't open the object file nope or nope.qxo!"), std::string::npos) << r.shown;
}

// Answering yes to the statistics question gives -s: the statistics are
// printed at the end of the run.
TEST(terminal, chosen_options_take_effect) {
  temp_dir dir;
  write_file(dir.file("halt.qxo"), halt_program());
  terminal_run r = run_on_terminal(dir.path, "halt\nn\ny\nn\nn\nn\nn\nn\n");
  EXPECT_EQ(r.status, 0) << r.shown;
  EXPECT_NE(r.shown.find("  1 instruction, 0 mems, 5 oops; 0 good guesses, 0 bad\r\n"
                         "  (halted at location #0000000000000100)\r\n"),
            std::string::npos)
      << r.shown;
}

}  // namespace
