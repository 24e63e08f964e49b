// The platform layer on this host, checked against what the host itself
// reports by other routes (/proc, utime, fork and wait).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "run.h"

namespace {

// Neither a regular file nor a pipe counts as a terminal, and a null stream gives false too.
TEST(platform, files_and_pipes_are_not_terminals) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(stream_is_terminal(f));
  std::fclose(f);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* r = fdopen(fds[0], "r");
  EXPECT_FALSE(stream_is_terminal(r));
  // Closing the stream also closes fds[0], which fdopen took over; only the write end is left to
  // close by hand.
  std::fclose(r);
  close(fds[1]);
  EXPECT_FALSE(stream_is_terminal(nullptr));
}

TEST(platform, physical_memory_is_what_the_kernel_reports) {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  std::size_t total_kib = 0;
  // The label "MemTotal:" has nine characters, so the number is read from position 9. The total
  // stays 0 when the file or the line is missing, and the test is then skipped.
  while (std::getline(meminfo, line))
    if (line.rfind("MemTotal:", 0) == 0) std::istringstream(line.substr(9)) >> total_kib;
  if (total_kib == 0) GTEST_SKIP() << "no /proc/meminfo here";
  std::size_t page = std::size_t(getpagesize());
  std::size_t bytes = physical_memory_bytes();
  // Both count whole pages of the same total.
  EXPECT_LE(bytes, total_kib * 1024 + page);
  // The page is added on this side because subtracting it from the total could wrap around in
  // unsigned arithmetic.
  EXPECT_GE(bytes + page, total_kib * 1024);
}

TEST(platform, stream_status_tells_folders_and_modification_times) {
  temp_dir dir;
  std::string path = dir.file("f.txt");
  write_file(path, "x\n");
  // The access time comes first, the modification time second. They differ, so returning the wrong
  // one would be noticed.
  utimbuf times{1000000000, 1234567890};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  stream_status s = status_of_stream(f);
  EXPECT_TRUE(s.known);
  EXPECT_FALSE(s.is_directory);
  EXPECT_EQ(s.modification_time, 1234567890);
  std::fclose(f);

  std::FILE* d = std::fopen(dir.path.c_str(), "r");  // glibc opens a folder for reading
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(status_of_stream(d).is_directory);
  std::fclose(d);

  EXPECT_FALSE(status_of_stream(nullptr).known);
}

// Volatile sig_atomic_t is the type that a signal handler may write and the interrupted code may
// read.
volatile sig_atomic_t interrupts = 0;
extern "C" void count_interrupt(int sig) {
  if (sig == SIGINT) interrupts = interrupts + 1;
}

TEST(platform, the_interrupt_key_reaches_the_handler_each_time) {
  interrupts = 0;
  install_interrupt_handler(count_interrupt);
  // raise returns only after the handler has run in this thread, so the count can be checked on
  // the next line.
  raise(SIGINT);
  EXPECT_EQ(interrupts, 1);
  install_interrupt_handler(count_interrupt);  // a second time changes nothing
  raise(SIGINT);
  EXPECT_EQ(interrupts, 2);
  // Puts back the default action, so that a real interrupt during later tests ends the run.
  signal(SIGINT, SIG_DFL);
}

// "held" is still in the stream's buffer while this thread owns the lock. A thread may lock a
// stream again that it already holds, so the attempt must come from another thread. That join
// returns shows the call does not wait for the lock, and the empty file shows that it wrote
// nothing.
TEST(platform, a_stream_held_by_another_thread_is_left_alone) {
  temp_dir dir;
  std::string path = dir.file("out");
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("held", f);
  flockfile(f);
  std::thread other([f] { flush_stream_if_free(f); });
  other.join();
  EXPECT_EQ(read_file(path), "");
  funlockfile(f);
  flush_stream_if_free(f);
  EXPECT_EQ(read_file(path), "held");
  std::fclose(f);
}

void mark_exit_handler() { std::fputs("exit handler ran", stdout); }

TEST(platform, ending_at_once_skips_the_exit_handlers_and_keeps_the_code) {
  // The parent sees only the low eight bits of the code: -3 becomes 256 - 3 = 253.
  struct { int code; int seen; } cases[] = {{0, 0}, {1, 1}, {-1, 255}, {-3, 253}, {-4, 252}};
  for (auto c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child's standard output becomes the pipe, so text from the exit handler would reach
      // the parent.
      dup2(fds[1], STDOUT_FILENO);
      std::atexit(mark_exit_handler);
      std::fflush(stdout);
      end_process_at_once(c.code);
    }
    // The parent must give up its own write end, or reading the pipe would never meet the end of
    // file.
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out;
    EXPECT_TRUE(read_until(fds[0], out, ""));
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.seen) << c.code;
    EXPECT_EQ(out, "") << c.code;
  }
}

}  // namespace
