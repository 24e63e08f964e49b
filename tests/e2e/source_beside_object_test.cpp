// A source name recorded relative to the folder where the assembler ran is
// found from another folder too, next to the object file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "listing_run.h"
#include "run.h"

namespace {

const char* const source_text =
    "; a program listed from elsewhere\n"
    "        LOC   #100\n"
    "Main    SETL  $0,7\n"
    "        TRAP  0,Halt,0\n";

const std::string cannot_open = "Warning: I can't open file prog.qxs; source listing omitted.\n";

struct where_case {
  const char* name;
  std::vector<std::string> options;
  std::string cwd;          // relative to the temporary folder
  std::string object;       // the object file as named on the command line
  bool listed;              // the source lines appear
  std::string shown_line3;  // what the listing shows as line 3
};

TEST(source_beside_object, a_relative_source_name_is_tried_beside_the_object_file) {
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("work").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("other").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("empty").c_str(), 0755), 0);
  write_file(dir.file("work/prog.qxs"), source_text);
  // Written before the object file, so that it is not newer than the program.
  write_file(dir.file("other/prog.qxs"), "; decoy\n        LOC   #100\nMain    SETL  $0,8\n        TRAP  0,Halt,0\n");
  run_result assembled = run_process({QXOAS_PATH, "prog.qxs"}, "", dir.file("work"));
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  // The object file without its source: nothing beside it to find.
  write_file(dir.file("empty/prog.qxo"), read_file(dir.file("work/prog.qxo")));

  const std::string line3 = "Main    SETL  $0,7\n";
  const where_case cases[] = {
      {"from_the_parent", {"-t5", "-l"}, "", "work/prog.qxo", true, line3},
      {"suffix_added", {"-t5", "-l"}, "", "work/prog", true, line3},
      {"profile_listing", {"-L"}, "", "work/prog.qxo", true, line3},
      {"absolute_object_name", {"-t5", "-l"}, "empty", dir.file("work/prog.qxo"), true, line3},
      {"in_its_own_folder", {"-t5", "-l"}, "work", "prog.qxo", true, line3},
      // The name as recorded comes first: a prog.qxs in the working folder wins.
      {"working_folder_first", {"-t5", "-l"}, "other", "../work/prog.qxo", true,
       "Main    SETL  $0,8\n"},
      {"nowhere", {"-t5", "-l"}, "", "empty/prog.qxo", false, ""},
  };
  for (const where_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(c.object);
    run_result r = run_process(argv, "", c.cwd.empty() ? dir.path : dir.file(c.cwd));
    EXPECT_EQ(r.status, 0);
    if (c.listed) {
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("\"prog.qxs\"\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(listed_line(3, c.shown_line3.substr(0, c.shown_line3.size() - 1))),
                std::string::npos)
          << r.out;
    } else {
      EXPECT_EQ(r.err, cannot_open);
      EXPECT_EQ(r.out.find("line 3:"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
