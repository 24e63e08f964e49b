// The command lines of qxoas and ZOVided: the suffix each adds to a name
// that does not open, the reason given for a file that cannot be read, the
// bad option named, and the help text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string qxoas_usage_first_line = "Usage: qxoas [-r] [-n] [-l listing] [-o output.qxo] source.qxs\n";
const std::string zovided_usage = "Usage: ZOVided file.qxo\n";
const std::string program = "Main    TRAP  0,Halt,0\n";

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

struct line_case {
  std::vector<std::string> words;   // after the tool's name
  int status;
  std::string out_start;            // standard output begins with this
  std::string err_first_line;       // the first line of standard error ("" for none)
};

void check_command_lines(const char* tool, const std::vector<line_case>& cases) {
  for (const line_case& c : cases) {
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    std::string shown;
    for (const std::string& w : c.words) shown += " " + w;
    SCOPED_TRACE(shown);
    run_result r = run_process(argv);
    EXPECT_EQ(r.status, c.status);
    if (c.out_start.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_TRUE(starts_with(r.out, c.out_start)) << r.out;
    }
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err_first_line) << r.err;
  }
}

TEST(tool_command_line, qxoas_names_what_is_wrong_and_helps_on_request) {
  check_command_lines(QXOAS_PATH, {
      {{"-h"}, 0, qxoas_usage_first_line, ""},
      {{"--help"}, 0, qxoas_usage_first_line, ""},
      {{"-r", "--help", "a.qxs"}, 0, qxoas_usage_first_line, ""},
      {{"-x", "a.qxs"}, 2, "", "qxoas: unknown option '-x'\n"},
      {{"a.qxs", "--verbose"}, 2, "", "qxoas: unknown option '--verbose'\n"},
      {{"-o"}, 2, "", "qxoas: option '-o' needs a file name\n"},
      {{"a.qxs", "-l"}, 2, "", "qxoas: option '-l' needs a file name\n"},
      {{"-l", "x", "-o", "x", "a.qxs"}, 2, "", "qxoas: the listing and the object file are both 'x'\n"},
      {{"a.qxs", "b.qxs"}, 2, "", "qxoas: one source file only, not also 'b.qxs'\n"},
      {{}, 2, "", qxoas_usage_first_line},
  });
  // The usage follows the message of a wrong command line.
  run_result r = run_process({QXOAS_PATH, "-x"});
  EXPECT_EQ(r.err.find(qxoas_usage_first_line), std::string("qxoas: unknown option '-x'\n").size());
}

TEST(tool_command_line, zovided_helps_on_request) {
  check_command_lines(ZOVIDED_PATH, {
      {{"-h"}, 0, zovided_usage, ""},
      {{"--help"}, 0, zovided_usage, ""},
      {{}, 2, "", zovided_usage},
      {{"a.qxo", "b.qxo"}, 2, "", zovided_usage},
  });
}

// Runs in a folder holding: prog.qxs, both.qxs and both.qxs.qxs, a folder
// "dir" with dir.qxs beside it, a folder "lone" with nothing beside it, and
// a named pipe pipe.qxs. Names are relative to that folder.
struct read_case {
  std::string given;
  int status;
  std::string err;
  std::string object;   // the object file written, when status is 0
  std::string recorded; // the source name the object file records
};

TEST(tool_files, qxoas_adds_qxs_and_says_why_it_cannot_read) {
  temp_dir dir;
  write_file(dir.file("prog.qxs"), program);
  write_file(dir.file("both.qxs"), program);
  write_file(dir.file("both.qxs.qxs"), "Main  BAD\n");
  write_file(dir.file("dir.qxs"), program);
  ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("lone").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.qxs").c_str(), 0644), 0);
  const std::vector<read_case> cases = {
      {"prog", 0, "", "prog.qxo", "prog.qxs"},
      {"prog.qxs", 0, "", "prog.qxo", "prog.qxs"},
      {"both.qxs", 0, "", "both.qxo", "both.qxs"},   // the name as given comes first
      {"dir", 0, "", "dir.qxo", "dir.qxs"},          // a folder does not open as a source
      {"none", 1, "qxoas: cannot read 'none': No such file or directory\n", "", ""},
      {"none.qxs", 1, "qxoas: cannot read 'none.qxs': No such file or directory\n", "", ""},
      {"lone", 1, "qxoas: cannot read 'lone': Is a directory\n", "", ""},
      {"pipe.qxs", 1, "qxoas: cannot read 'pipe.qxs': not a regular file\n", "", ""},
      {"pipe", 1, "qxoas: cannot read 'pipe.qxs': not a regular file\n", "", ""},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.given);
    std::remove(dir.file(c.object).c_str());
    run_result r = run_process({QXOAS_PATH, c.given}, "", dir.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) continue;
    ASSERT_TRUE(exists(dir.file(c.object)));
    run_result listed = run_process({ZOVIDED_PATH, c.object}, "", dir.path);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("file 0: \"" + c.recorded + "\""), std::string::npos) << listed.out;
  }
}

TEST(tool_files, zovided_adds_qxo_and_says_why_it_cannot_read) {
  temp_dir dir;
  write_file(dir.file("prog.qxs"), program);
  ASSERT_EQ(run_process({QXOAS_PATH, "prog.qxs"}, "", dir.path).status, 0);
  write_file(dir.file("bad.qxo"), std::string("\x98\x09\x01\x00\x98\x00\x00\x02", 8));
  ASSERT_EQ(mkdir(dir.file("lone").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("prog").c_str(), 0755), 0);   // a folder beside prog.qxo

  for (const std::string given : {"prog", "prog.qxo"}) {
    SCOPED_TRACE(given);
    run_result r = run_process({ZOVIDED_PATH, given}, "", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("file 0: \"prog.qxs\""), std::string::npos) << r.out;
  }
  // A defect is reported under the name that was read.
  run_result bad = run_process({ZOVIDED_PATH, "bad"}, "", dir.path);
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(starts_with(bad.err, "ZOVided: bad.qxo: defect at byte 4: ")) << bad.err;

  const std::vector<std::pair<std::string, std::string>> unreadable = {
      {"none", "ZOVided: cannot read 'none': No such file or directory\n"},
      {"lone", "ZOVided: cannot read 'lone': Is a directory\n"},
  };
  for (const auto& [given, err] : unreadable) {
    SCOPED_TRACE(given);
    run_result r = run_process({ZOVIDED_PATH, given}, "", dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, "");
  }
}

// Permissions do not hold back the superuser, so this one needs another user.
TEST(tool_files, no_permission_is_the_reason) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: every file is readable";
  temp_dir dir;
  write_file(dir.file("locked.qxs"), program);
  write_file(dir.file("locked.qxo"), "");
  ASSERT_EQ(chmod(dir.file("locked.qxs").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.file("locked.qxo").c_str(), 0), 0);
  run_result qxoas = run_process({QXOAS_PATH, "locked"}, "", dir.path);
  EXPECT_EQ(qxoas.status, 1);
  EXPECT_EQ(qxoas.err, "qxoas: cannot read 'locked.qxs': Permission denied\n");
  run_result lister = run_process({ZOVIDED_PATH, "locked"}, "", dir.path);
  EXPECT_EQ(lister.status, 2);
  EXPECT_EQ(lister.err, "ZOVided: cannot read 'locked.qxo': Permission denied\n");
}

}  // namespace
