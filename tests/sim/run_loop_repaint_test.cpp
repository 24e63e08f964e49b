// Frame-buffer accesses of a program run at full speed still ask for
// repaints: the start-up and the run loop as the shell calls them, in a
// child process (the run ends the process), with the repaint hook
// counting the requests. Every load or store whose address has the high
// tetra #50000000 looks its tetra up, and every such lookup asks; other
// addresses never ask.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assemble.h"
#include "memory/memory.h"
#include "run.h"
#include "sim/run_loop.h"
#include "sim/simulator.h"
#include "startup_setup.h"

namespace {

int request_pipe = -1;
void note_request(memory_state&) {
  const char mark = 'R';
  if (write(request_pipe, &mark, 1) != 1) _exit(3);
}

struct counted_run {
  int status = -1;
  long requests = 0;
};

// Runs the object file to its end with the repaint hook set; standard
// output goes to /dev/null.
counted_run run_counting_requests(const std::string& program) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(fds[0]);
    request_pipe = fds[1];
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    alarm(60);  // only keeps a broken run from hanging the suite
    std::vector<std::string> words = {program};
    simulator s;
    startup_setup::start_with(s, words);
    s.memory.repaint_request = note_request;
    run_loop(s);   // its end ends this process
    _exit(125);
  }
  close(fds[1]);
  counted_run result;
  std::string marks;
  read_until(fds[0], marks, "");
  close(fds[0]);
  result.requests = long(marks.size());
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

struct access_case {
  const char* name;
  const char* base;  // the high wyde of the first address
  const char* op;    // the access, of $2 at $1
  bool asks;
};

const access_case access_cases[] = {
    {"octabyte_stores_in_the_frame_buffer", "#5000", "STO", true},
    {"byte_stores_in_the_frame_buffer", "#5000", "STB", true},
    {"loads_from_the_frame_buffer", "#5000", "LDO", true},
    {"stores_in_the_data_segment", "#2000", "STO", false},
    {"loads_from_the_data_segment", "#2000", "LDO", false},
};

// 1000 accesses, 8 bytes apart, in a loop.
std::string access_program(const access_case& c) {
  return std::string(R"(
        LOC     #100
Main    SETH    $1,)") + c.base + R"(
        SETL    $3,1000
loop    )" + c.op + R"(     $2,$1,0
        ADDU    $1,$1,8
        SUBU    $3,$3,1
        PBNZ    $3,loop
        TRAP    0,Halt,0
)";
}

TEST(run_loop_repaint, every_frame_buffer_access_of_a_run_asks_for_a_repaint) {
  for (const access_case& c : access_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::string program = assemble(dir, "access", access_program(c));
    counted_run r = run_counting_requests(program);
    EXPECT_EQ(r.status, 0);
    if (c.asks)
      EXPECT_GE(r.requests, 1000) << "requests";
    else
      EXPECT_EQ(r.requests, 0) << "requests";
  }
}

}  // namespace
