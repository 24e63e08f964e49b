// The qxoas program: output names, options, failure without output, and a
// listing of what it wrote that agrees with the file's meaning.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "disassemble.h"
#include "object_image.h"
#include "run.h"
#include "text_lines.h"

namespace {

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

const char* const small_program =
    "        LOC   #100\n"
    "Main    SETL  $0,10\n"
    "loop    SUB   $0,$0,1\n"
    "        PBP   $0,loop\n"
    "        JMP   done\n"
    "        OCTA  done\n"
    "done    TRAP  0,Halt,0\n";

TEST(qxoas, default_output_name_and_time_stamp) {
  temp_dir dir;
  std::string source = dir.file("prog.qxs");
  write_file(source, small_program);
  run_result r = run_process({QXOAS_PATH, source});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(exists(dir.file("prog.qxo")));
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"prog.qxo", "prog.qxs"}));
  loaded_object o = load_object_bytes(read_file(dir.file("prog.qxo")));
  ASSERT_TRUE(o.ok) << o.problem;
  struct stat info;
  ASSERT_EQ(stat(source.c_str(), &info), 0);
  EXPECT_EQ(o.time_stamp, std::uint32_t(info.st_mtime));
  EXPECT_EQ(o.file_names.at(0), source);
  EXPECT_EQ(o.at(0x100), 0xe300000au);
  EXPECT_EQ(o.at(0x108), 0x5500ffffu);  // PBPB, one tetra back
}

// The output takes the source's name with its extension replaced.
TEST(qxoas, default_output_names) {
  const std::pair<const char*, const char*> names[] = {
      {"prog.qxs", "prog.qxo"},       {"prog", "prog.qxo"},           {"a.b.qxs", "a.b.qxo"},
      {".prog", ".prog.qxo"},         {".prog.qxs", ".prog.qxo"},     {"dir.d/prog", "dir.d/prog.qxo"},
      {"dir.d/.prog", "dir.d/.prog.qxo"},
  };
  for (const auto& [source, object] : names) {
    SCOPED_TRACE(source);
    temp_dir dir;
    mkdir(dir.file("dir.d").c_str(), 0777);
    write_file(dir.file(source), "Main SWYM\n");
    run_result r = run_process({QXOAS_PATH, source}, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(dir.file(object)));
  }
}

TEST(qxoas, resolve_option_writes_no_fixups) {
  temp_dir dir;
  write_file(dir.file("p.qxs"), small_program);
  ASSERT_EQ(run_process({QXOAS_PATH, "-o", dir.file("fix.qxo"), dir.file("p.qxs")}).status, 0);
  ASSERT_EQ(run_process({QXOAS_PATH, "-r", "-o", dir.file("res.qxo"), dir.file("p.qxs")}).status, 0);
  loaded_object fixed = load_object_bytes(read_file(dir.file("fix.qxo")));
  loaded_object resolved = load_object_bytes(read_file(dir.file("res.qxo")));
  ASSERT_TRUE(fixed.ok && resolved.ok);
  EXPECT_EQ(fixed.item_count[3] + fixed.item_count[4] + fixed.item_count[5], 2);
  EXPECT_EQ(resolved.item_count[3] + resolved.item_count[4] + resolved.item_count[5], 0);
  EXPECT_EQ(fixed.memory, resolved.memory);
  // The OCTA is at #110 and takes 8 bytes, so done is #118.
  EXPECT_EQ(resolved.at(0x10c), 0xf0000003u);
  EXPECT_EQ(resolved.octa_at(0x110), 0x118u);
}

TEST(qxoas, errors_go_to_standard_error_and_no_file_is_written) {
  temp_dir dir;
  write_file(dir.file("bad.qxs"), "Main SETL $1,2\n     ADD $1,$2,nowhere\n     FROB\n");
  run_result r = run_process({QXOAS_PATH, dir.file("bad.qxs")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, dir.file("bad.qxs") + ":2: undefined symbol 'nowhere'\n" + dir.file("bad.qxs") +
                       ":3: unknown operation 'FROB'\n");
  EXPECT_FALSE(exists(dir.file("bad.qxo")));
  EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"bad.qxs"});
}

// A failed assembly leaves an object file from an earlier run untouched,
// and nothing else behind.
TEST(qxoas, failed_assembly_keeps_the_earlier_object) {
  temp_dir dir;
  write_file(dir.file("p.qxs"), "Main SWYM\n");
  ASSERT_EQ(run_process({QXOAS_PATH, dir.file("p.qxs")}).status, 0);
  std::string earlier = read_file(dir.file("p.qxo"));
  ASSERT_FALSE(earlier.empty());
  write_file(dir.file("p.qxs"), "Main SWYM $1,\n");
  run_result r = run_process({QXOAS_PATH, dir.file("p.qxs")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.file("p.qxs") + ":1: empty operand\n");
  EXPECT_EQ(read_file(dir.file("p.qxo")), earlier);
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"p.qxo", "p.qxs"}));
}

TEST(qxoas, usage_and_unreadable_files) {
  temp_dir dir;
  const std::vector<std::vector<std::string>> usages = {
      {QXOAS_PATH}, {QXOAS_PATH, "-o"}, {QXOAS_PATH, "-x", "a.qxs"}, {QXOAS_PATH, "a.qxs", "b.qxs"}};
  for (const auto& argv : usages) {
    run_result r = run_process(argv);
    EXPECT_EQ(r.status, 2);
    // The usage comes first, or right after the line that names what is wrong.
    size_t usage = r.err.find("Usage: qxoas [-r] [-o output.qxo] source.qxs\n");
    EXPECT_TRUE(usage == 0 || (usage != std::string::npos && usage == r.err.find('\n') + 1)) << r.err;
  }
  run_result missing = run_process({QXOAS_PATH, dir.file("none.qxs")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qxoas: cannot read '" + dir.file("none.qxs") + "': No such file or directory\n");
  run_result directory = run_process({QXOAS_PATH, dir.path});
  EXPECT_EQ(directory.status, 1);

  write_file(dir.file("ok.qxs"), "Main SWYM\n");
  run_result unwritable = run_process({QXOAS_PATH, "-o", dir.file("no/such/dir.qxo"), dir.file("ok.qxs")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "qxoas: cannot write '" + dir.file("no/such/dir.qxo") + "': No such file or directory\n");
}

bool is_kind(const std::string& path, mode_t kind) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// -o names what is written, and what it names stays what it is: a
// symbolic link is written through (also when it names nothing yet), a
// device or a FIFO is written in place, and nothing is replaced by a
// regular file. Every run is bounded.
TEST(qxoas, the_output_is_written_through_links_and_into_devices_and_fifos) {
  temp_dir dir;
  write_file(dir.file("ok.qxs"), "Main SWYM\n");
  auto assemble_to = [&](const std::string& output) {
    return run_process({"/usr/bin/timeout", "-k", "5", "20", QXOAS_PATH, "-o", output, dir.file("ok.qxs")});
  };
  run_result reference = assemble_to(dir.file("ok.qxo"));
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string object = read_file(dir.file("ok.qxo"));

  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
  write_file(dir.file("out/old.qxo"), "old");
  ASSERT_EQ(symlink("out/old.qxo", dir.file("link.qxo").c_str()), 0);
  ASSERT_EQ(symlink("out/new.qxo", dir.file("dangling.qxo").c_str()), 0);
  for (const char* link : {"link.qxo", "dangling.qxo"}) {
    SCOPED_TRACE(link);
    run_result r = assemble_to(dir.file(link));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(is_kind(dir.file(link), S_IFLNK)) << "the link was replaced";
  }
  EXPECT_EQ(read_file(dir.file("out/old.qxo")), object);
  EXPECT_EQ(read_file(dir.file("out/new.qxo")), object);

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  run_result unread = assemble_to(fifo);
  EXPECT_EQ(unread.status, 1);
  EXPECT_EQ(unread.err, "qxoas: cannot write '" + fifo + "': No such device or address\n");
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  run_result through = assemble_to(fifo);
  EXPECT_EQ(through.status, 0) << through.err;
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(n));
  close(reader);
  EXPECT_EQ(bytes, object);
  EXPECT_TRUE(is_kind(fifo, S_IFIFO));

  // As root, copies of the null and the full devices (-o /dev/null itself
  // used to be replaced by a regular file).
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  const std::string null_device = dir.file("null"), full_device = dir.file("full");
  ASSERT_EQ(mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  run_result into_null = assemble_to(null_device);
  EXPECT_EQ(into_null.status, 0) << into_null.err;
  run_result into_full = assemble_to(full_device);
  EXPECT_EQ(into_full.status, 1);
  EXPECT_EQ(into_full.err, "qxoas: cannot write '" + full_device + "': No space left on device\n");
  EXPECT_TRUE(is_kind(null_device, S_IFCHR));
  EXPECT_TRUE(is_kind(full_device, S_IFCHR));
}

// A source that would be its own output is left alone.
TEST(qxoas, never_overwrites_the_source) {
  temp_dir dir;
  const std::string program = "Main SWYM\n";
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{QXOAS_PATH, "-o", dir.file("p.qxs"), dir.file("p.qxs")},
        std::vector<std::string>{QXOAS_PATH, dir.file("p.qxo")}}) {
    const std::string& source = argv.back();
    write_file(source, program);
    run_result r = run_process(argv);
    EXPECT_EQ(r.status, 1);
    std::string output = argv.size() == 4 ? argv[2] : source;
    EXPECT_EQ(r.err, "qxoas: the output '" + output + "' would overwrite the source\n");
    EXPECT_EQ(read_file(source), program);
  }
}

// Assembling and then listing shows the addresses, tetras and lines that
// the file gives the loader.
TEST(qxoas, listing_agrees_with_the_loaded_file) {
  temp_dir dir;
  const std::string source =
      "; sums the first ten numbers\n"
      "        LOC   Data_Segment\n"
      "count   OCTA  10\n"
      "text    BYTE  \"sum\",0\n"
      "        LOC   #100\n"
      "Main    GETA  $255,text-Data_Segment+Here\n"
      "        SETL  $0,0\n"
      "        SETL  $1,10\n"
      "loop    ADD   $0,$0,$1\n"
      "        SUB   $1,$1,1\n"
      "        PBP   $1,loop\n"
      "        BNZ   $0,fin\n"
      "        LDVTS $0,$0,0\n"
      "fin     TRAP  0,Halt,0\n";
  write_file(dir.file("sum.qxs"), source);
  for (const char* option : {"-r", ""}) {
    SCOPED_TRACE(option);
    std::vector<std::string> argv = {QXOAS_PATH};
    if (*option) argv.push_back(option);
    argv.push_back(dir.file("sum.qxs"));
    run_result as = run_process(argv);
    ASSERT_EQ(as.status, 0) << as.err;
    loaded_object o = load_object_bytes(read_file(dir.file("sum.qxo")));
    ASSERT_TRUE(o.ok) << o.problem;
    run_result list = run_process({ZOVIDED_PATH, dir.file("sum.qxo")});
    ASSERT_EQ(list.status, 0) << list.err;

    const std::vector<std::string> lines = lines_of(list.out);
    // The listing shows tetras as read, before the fix-ups that follow them.
    std::set<std::uint64_t> patched;
    for (const std::string& line : lines) {
      unsigned long offset;
      unsigned tetra;
      unsigned long long address;
      if (std::sscanf(line.c_str(), "%lx %x fix: tetra at #%llx", &offset, &tetra, &address) == 3) {
        patched.insert(address);
        // The instruction as the fix-up leaves it is the one loaded.
        size_t now = line.find("; now ");
        ASSERT_NE(now, std::string::npos) << line;
        EXPECT_EQ(line.substr(now + 6), disassemble(o.at(address), address)) << line;
      }
    }
    size_t seen = 0;
    for (const std::string& line : lines) {
      // "offset  tetra  #address  disassembly  file:line"
      unsigned long offset;
      unsigned tetra;
      unsigned long long address;
      if (std::sscanf(line.c_str(), "%lx %x #%llx", &offset, &tetra, &address) != 3) continue;
      size_t colon = line.rfind(':'), blank = line.rfind(' ');
      ASSERT_NE(colon, std::string::npos) << line;
      ASSERT_EQ(line.substr(blank + 1, colon - blank - 1), dir.file("sum.qxs")) << line;
      int source_line = std::stoi(line.substr(colon + 1));
      seen++;
      ASSERT_TRUE(o.line.count(address)) << line;
      EXPECT_EQ(o.line.at(address), source_line) << line;
      if (!patched.count(address)) {
        EXPECT_EQ(tetra, o.at(address)) << line;
      }
    }
    EXPECT_EQ(patched.size(), *option ? 0u : 1u);
    EXPECT_EQ(seen, o.line.size());
    EXPECT_EQ(seen, 3u + 9u);  // count (2 tetras), text (1), and nine instructions
  }
}

}  // namespace
