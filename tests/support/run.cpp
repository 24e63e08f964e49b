/*
 * Runs a program with its three standard streams on pipes, and provides temporary folders and file
 * helpers for tests. run_process feeds the input and drains both outputs in a single poll loop, so
 * neither process waits for ever on a full pipe, and collects the exit status only after the loop.
 * A temp_dir owns its folder and removes it when destroyed.
 */
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

run_result run_process(const std::vector<std::string>& argv, const std::string& input,
                       const std::string& cwd) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // The pipe ends are copied onto 0, 1 and 2 before the originals are closed. A write end of
    // in_pipe left open here would keep the child from ever seeing the end of its input.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    // The change of folder comes before execv, so a relative argv[0] is looked up in `cwd`. _exit
    // leaves out the exit handlers and stream buffers inherited from the test program.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    // Runs never open a window on the developer's desktop, unless a test
    // chooses the window's environment itself.
    if (!getenv("RARIZAV_HEADLESS") && !getenv("SDL_VIDEODRIVER")) setenv("RARIZAV_HEADLESS", "1", 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: while it held a write end, read would
  // never return 0 and the loop would not finish.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a child that has stopped reading then fails with an error instead of killing the
  // test program. The setting holds for the whole process and is not undone.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a large input could stall here while the child is itself stuck on a full
  // output pipe.
  set_nonblocking(in_pipe[1]);
  run_result result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) { close(in_fd); in_fd = -1; }
  int open_outputs = 2;
  while (open_outputs > 0 || in_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    fds[n++] = {out_pipe[0], POLLIN, 0};
    fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    // A failed poll, for instance one interrupted by a signal, is simply tried again.
    if (poll(fds, n, -1) < 0) continue;
    for (int i = 0; i < 2; i++) {
      // A finished output keeps its slot with descriptor -1, which poll ignores, so the input
      // stays at index 2.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buf, size_t(got));
      } else if (got == 0) {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        open_outputs--;
      }
    }
    if (out_pipe[0] < 0 && err_pipe[0] < 0) open_outputs = 0;
    if (in_fd >= 0 && n == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // A write may take only part of the input; `written` marks where the next one goes on.
      ssize_t put = write(in_fd, input.data() + written, input.size() - written);
      if (put > 0) written += size_t(put);
      if (put < 0 || written == input.size()) { close(in_fd); in_fd = -1; }
    }
    // Once both outputs are closed, input not yet written is dropped.
    if (open_outputs == 0 && in_fd >= 0) { close(in_fd); in_fd = -1; }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal is reported as shells do: signal 6 gives 134.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rarizav-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (!mkdtemp(pattern.data())) std::abort();
  path = pattern;
}

temp_dir::~temp_dir() {
  // With an error_code remove_all reports a failed removal there and does not throw it out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Appends to `text`, so a match already there returns true without reading, and more than `until`
// may be taken in. An empty `until` means reading to the end, which then counts as success;
// otherwise an early end is false. The limit of 60 seconds applies to each wait, not to the whole
// call.
bool read_until(int fd, std::string& text, const std::string& until) {
  char buffer[4096];
  while (until.empty() || text.find(until) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return until.empty();
    text.append(buffer, size_t(n));
  }
  return true;
}
