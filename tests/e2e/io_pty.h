// Running the simulator on a pseudo-terminal, so that its standard input
// is a terminal the way a user's console is. Echo and output newline
// translation are switched off, so `out` holds exactly what the simulator
// wrote; a session made `echoing` keeps the echo, as a person's terminal
// does. Waits are bounded only to turn a hang into a failure.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

struct pty_session {
  pid_t pid = -1;
  int master = -1;
  std::string out;
  bool closed = false;

  static void plain(int fd, bool echoing = false) {
    termios t;
    if (tcgetattr(fd, &t) == 0) {
      if (!echoing) t.c_lflag &= ~tcflag_t(ECHO | ECHONL);
      t.c_oflag &= ~tcflag_t(ONLCR | OCRNL);
      tcsetattr(fd, TCSANOW, &t);
    }
  }

  explicit pty_session(const std::vector<std::string>& argv, const std::string& cwd = "",
                       bool echoing = false) {
    pid = forkpty(&master, nullptr, nullptr, nullptr);
    // Both sides switch echo off, so nothing typed is echoed whichever
    // runs first.
    if (pid > 0) plain(master, echoing);
    if (pid == 0) {
      plain(0, echoing);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  pty_session(const pty_session&) = delete;
  pty_session& operator=(const pty_session&) = delete;
  ~pty_session() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Reads what is there, waiting at most `ms`; false once the other side
  // has gone.
  bool read_some(int ms) {
    if (closed) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char chunk[4096];
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) {
      closed = true;
      return false;
    }
    out.append(chunk, std::size_t(n));
    return true;
  }

  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      n++;
    return n;
  }

  // Waits until `what` has appeared `times` times in the output.
  bool wait_for(const std::string& what, std::size_t times = 1) {
    for (int i = 0; i < 600; i++) {
      if (count(out, what) >= times) return true;
      if (!read_some(50)) break;
    }
    return count(out, what) >= times;
  }

  void type(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(master, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += std::size_t(n);
    }
  }

  // Reads to the end and returns the exit status as a shell sees it, or
  // -1 when the simulator does not end.
  int finish() {
    for (int i = 0; i < 1200; i++) {
      if (!read_some(25)) usleep(25000);
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        while (read_some(25)) {
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
};
