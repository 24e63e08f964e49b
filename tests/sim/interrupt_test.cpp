// The interrupt key during a run: the program prints "ready" and waits for
// a line; SIGINT arrives after "ready" is seen; the run stops after the
// instruction in progress, one more instruction is performed and traced,
// and the debugger is entered. Without the interrupt the program would
// loop forever.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <string>

#include "qxo_writer.h"
#include "run.h"

namespace {

// Whether a thread of process `pid` is inside a read of its standard
// input, as /proc shows the system call a thread is blocked in.
bool reading_standard_input(pid_t pid) {
#if defined(__x86_64__)
  const char* read_call = "0 0x0 ";
#elif defined(__aarch64__)
  const char* read_call = "63 0x0 ";
#else
  const char* read_call = nullptr;
#endif
  if (read_call == nullptr) return true;  // cannot tell here: go on at once
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (d == nullptr) return true;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(tasks + "/" + e->d_name + "/syscall");
    std::string text;
    std::getline(f, text);
    if (text.rfind(read_call, 0) == 0) found = true;
  }
  closedir(d);
  return found;
}

// Waits until the simulator sits in the program's Fgets, so that the
// signal cannot arrive before it and let the debugger take the line that
// is meant for the program. The bound only keeps a broken run from
// hanging the suite.
void wait_for_the_read(pid_t pid) {
  for (int k = 0; k < 20000 && !reading_standard_input(pid); k++) usleep(500);
}

TEST(interrupt, stops_after_one_more_instruction_and_enters_the_debugger) {
  temp_dir dir;
  qxo_writer b;
  b.preamble_plain();
  b.loc(0x100).data({
      0xF4FF0006,  // #100 GETA $255,#118
      0x00000701,  // #104 TRAP 0,Fputs,StdOut
      0xF4FF0006,  // #108 GETA $255,#120
      0x00000400,  // #10C TRAP 0,Fgets,StdIn
      0xF0000000,  // #110 JMP #110 (forever)
      0,
      0x72656164, 0x790A0000,  // #118 "ready\n"
      0, 0x130, 0, 0x10,       // #120 buffer #130, size 16
  });
  write_file(dir.file("wait.qxo"), b.postamble(255, {0x100}).bytes());

  int in[2], out[2], err[2];
  ASSERT_EQ(pipe(in) | pipe(out) | pipe(err), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    execl(RARIZAV_PATH, RARIZAV_PATH, "wait", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::string shown, errors;
  bool ready = read_until(out[0], shown, "ready\n");
  EXPECT_TRUE(ready) << shown;
  if (ready) wait_for_the_read(pid);
  kill(pid, SIGINT);
  if (write(in[1], "line\n", 5) != 5) ADD_FAILURE() << "could not write the line";
  close(in[1]);
  if (!ready) kill(pid, SIGKILL);
  EXPECT_TRUE(read_until(out[0], shown, ""));
  EXPECT_TRUE(read_until(err[0], errors, ""));
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  close(err[0]);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(shown.substr(0, 6), "ready\n");
  // The signal is noticed after the instruction in progress when it
  // arrives: the Fputs (its output is flushed before it ends), the GETA
  // after it, or the Fgets, which cannot end before the line is written.
  // Exactly one more instruction follows, traced with the statistics;
  // then the prompt, where the end of input ends the run.
  const std::string outcomes[] = {
      "  3 instructions, 0 mems, 7 oops; 0 good guesses, 0 bad\n"
      "  (now at location #000000000000010c)\n",
      "  4 instructions, 0 mems, 12 oops; 0 good guesses, 0 bad\n"
      "  (now at location #0000000000000110)\n",
      "  5 instructions, 0 mems, 13 oops; 0 good guesses, 0 bad\n"
      "  (now at location #0000000000000110)\n",
  };
  bool matched = false;
  for (const std::string& statistics : outcomes) {
    const std::string end = statistics + "qoxu> " + statistics;
    if (shown.size() > 6 + end.size() && shown.compare(shown.size() - end.size(), end.size(), end) == 0)
      matched = true;
  }
  EXPECT_TRUE(matched) << shown;
}

}  // namespace
