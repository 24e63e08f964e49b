// Running a small assembled program through the simulator with options,
// for the end-to-end trace, trip and register-stack tests. The program is
// assembled as prog.qxs in a fresh folder and run there as prog.qxo, so
// that its argument 0 is always the same. The folder's path is taken out
// of the output, so that a listed source file shows as "prog.qxs".
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble.h"
#include "run.h"

inline run_result run_program(const std::string& source,
                              const std::vector<std::string>& options = {},
                              const std::string& input = "") {
  temp_dir dir;
  assemble(dir, "prog", source);
  std::vector<std::string> argv = {RARIZAV_PATH};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("prog.qxo");
  run_result r = run_process(argv, input, dir.path);
  const std::string folder = dir.path + "/";
  for (std::size_t at; (at = r.out.find(folder)) != std::string::npos;) r.out.erase(at, folder.size());
  return r;
}

// The lines of a text, each with its newline.
inline std::string lines(std::initializer_list<const char*> list) {
  std::string text;
  for (const char* line : list) (text += line) += '\n';
  return text;
}

// A program, named for the failure report, and the whole output of its run
// under -t1, which traces every instruction once.
struct traced_case {
  const char* name;
  const char* source;
  std::string expected;
};

inline void check_traced(const traced_case& c) {
  SCOPED_TRACE(c.name);
  run_result r = run_program(c.source, {"-t1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, c.expected);
}
