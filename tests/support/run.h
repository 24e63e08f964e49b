// Running the project's executables from tests: capture both output
// streams and the exit status as a POSIX shell sees it.
#pragma once
#include <string>
#include <vector>

struct run_result {
  int status = -1;        // exit code 0..255, or 128 + signal number
  std::string out;        // standard output
  std::string err;        // standard error
};

// Runs `argv` (argv[0] is the path) with `input` on standard input and
// `cwd` as working directory when not empty. Never uses a shell. The run
// is headless (RARIZAV_HEADLESS=1) unless the environment already says
// RARIZAV_HEADLESS or SDL_VIDEODRIVER.
run_result run_process(const std::vector<std::string>& argv,
                       const std::string& input = "",
                       const std::string& cwd = "");

// A fresh temporary folder, removed with everything in it at destruction.
struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// Reads the pipe `fd` into `text` until `until` appears in it, or with an
// empty `until` to the end of the stream. False when a read waited a
// minute in vain (a limit that only keeps a broken run from hanging the
// suite) or, with a non-empty `until`, the stream ended first.
bool read_until(int fd, std::string& text, const std::string& until);
