// The qxoas program: output names, options, failure without output, and a
// listing of what it wrote that agrees with the file's meaning.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "core/disassemble.h"
#include "memory/qxo_format.h"
#include "object_image.h"
#include "run.h"
#include "text_lines.h"

namespace {

// Runs the assembler on small sources in temporary folders and checks its exit status, its
// messages and the files it leaves. Objects it writes are read back with load_object_bytes, so the
// tests judge what a file means and not its exact bytes. Status 0 is success, 1 a source or file
// that fails, 2 a wrong command line. The folder listing used here is sorted, because readdir
// promises no order, and omits names that start with a dot; a folder that does not open gives an
// empty list.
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

// True for a folder as well as a file, since only the success of stat counts.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// One backward branch and two forward references to done. The code runs from #100: SUB is at #104,
// PBP at #108, JMP at #10c and the OCTA at #110. JMP therefore spans (#118 - #10c) / 4 = 3 tetras.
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
  // The exact list also shows that no temporary file stays behind, apart from names with a leading
  // dot.
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"prog.qxo", "prog.qxs"}));
  loaded_object o = load_object_bytes(read_file(dir.file("prog.qxo")));
  ASSERT_TRUE(o.ok) << o.problem;
  struct stat info;
  ASSERT_EQ(stat(source.c_str(), &info), 0);
  // The stamp is the source's modification time, not the time of assembly, cut to the 32 bits the
  // preamble holds.
  EXPECT_EQ(o.time_stamp, std::uint32_t(info.st_mtime));
  EXPECT_EQ(o.file_names.at(0), source);
  EXPECT_EQ(o.at(0x100), 0xe300000au);
  // The branch at #108 goes to #104, an offset of -1 tetra, which is #ffff in 16 bits.
  EXPECT_EQ(o.at(0x108), 0x5500ffffu);  // PBPB, one tetra back
}

// The output takes the source's name with its extension replaced.
TEST(qxoas, default_output_names) {
  // Only the last extension of the last path component counts: a.b.qxs loses .qxs alone, the dot
  // in dir.d is ignored, and a leading dot, as in .prog, starts a name and not an extension.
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
    // The names are relative, so the run needs dir.path for the source to be found and the object
    // to land beside it.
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
  // The two forward references to done, from JMP and from the OCTA, need one fix-up each; the
  // backward PBP needs none.
  EXPECT_EQ(fixed.item_count[3] + fixed.item_count[4] + fixed.item_count[5], 2);
  EXPECT_EQ(resolved.item_count[3] + resolved.item_count[4] + resolved.item_count[5], 0);
  // The maps are compared whole, so zero tetras must match too.
  EXPECT_EQ(fixed.memory, resolved.memory);
  // The OCTA is at #110 and takes 8 bytes, so done is #118.
  EXPECT_EQ(resolved.at(0x10c), 0xf0000003u);
  // The high tetra comes from #110 and the low one from #114.
  EXPECT_EQ(resolved.octa_at(0x110), 0x118u);
}

TEST(qxoas, errors_go_to_standard_error_and_no_file_is_written) {
  temp_dir dir;
  write_file(dir.file("bad.qxs"), "Main SETL $1,2\n     ADD $1,$2,nowhere\n     FROB\n");
  run_result r = run_process({QXOAS_PATH, dir.file("bad.qxs")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Each message shows its line with a caret under the cause.
  EXPECT_EQ(r.err, dir.file("bad.qxs") + ":2: undefined symbol 'nowhere'\n"
                       "     ADD $1,$2,nowhere\n"
                       "               ^\n" +
                       dir.file("bad.qxs") + ":3: unknown operation 'FROB'\n"
                       "     FROB\n"
                       "     ^\n");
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
  EXPECT_EQ(r.err, dir.file("p.qxs") + ":1: empty operand\nMain SWYM $1,\n             ^\n");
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
    size_t usage = r.err.find("Usage: qxoas [-r] [-n] [-l listing] [-o output.qxo] source.qxs\n");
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
  // A file that cannot be written is named with the system's reason.
  EXPECT_EQ(unwritable.err, "qxoas: cannot write '" + dir.file("no/such/dir.qxo") + "': No such file or directory\n");
  EXPECT_FALSE(exists(dir.file("ok.qxo")));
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

// An output that may not be written is refused and kept, not replaced by
// a new file (the folder being writable). Root may write anything.
TEST(qxoas, a_read_only_output_is_kept) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  temp_dir dir;
  write_file(dir.file("ok.qxs"), "Main SWYM\n");
  write_file(dir.file("ok.qxo"), "kept");
  ASSERT_EQ(chmod(dir.file("ok.qxo").c_str(), 0444), 0);
  run_result r = run_process({QXOAS_PATH, dir.file("ok.qxs")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qxoas: cannot write '" + dir.file("ok.qxo") + "': Permission denied\n");
  EXPECT_EQ(read_file(dir.file("ok.qxo")), "kept");
}

// A source that would be its own output is left alone.
TEST(qxoas, never_overwrites_the_source) {
  temp_dir dir;
  const std::string program = "Main SWYM\n";
  // The first command names the source as its output outright. The second gets there by the
  // default name, since replacing the extension of p.qxo gives p.qxo again.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{QXOAS_PATH, "-o", dir.file("p.qxs"), dir.file("p.qxs")},
        std::vector<std::string>{QXOAS_PATH, dir.file("p.qxo")}}) {
    const std::string& source = argv.back();
    write_file(source, program);
    run_result r = run_process(argv);
    EXPECT_EQ(r.status, 1);
    // Four words mean the form with -o, where the output is the third word.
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
  // The empty string stands for a run without options and is not passed on as an argument. Both
  // rounds write the same sum.qxo, so the second replaces the first.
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
    // This pass must come first: the next one needs the full set of patched addresses, and a
    // fix-up is listed after the tetra it changes.
    for (const std::string& line : lines) {
      unsigned long offset;
      unsigned tetra;
      unsigned long long address;
      if (std::sscanf(line.c_str(), "%lx %x fix: tetra at #%llx", &offset, &tetra, &address) == 3) {
        patched.insert(address);
        // The instruction as the fix-up leaves it is the one loaded.
        size_t now = line.find("; now ");
        ASSERT_NE(now, std::string::npos) << line;
        // The 6 skips the length of "; now ", leaving the disassembly to the end of the line.
        EXPECT_EQ(line.substr(now + 6), disassemble(o.at(address), address)) << line;
      }
    }
    size_t seen = 0;
    for (const std::string& line : lines) {
      // "offset  tetra  #address  disassembly  file:line"
      unsigned long offset;
      unsigned tetra;
      unsigned long long address;
      // Fix-up lines have "fix:" where a data line has its #address, so they match only two fields
      // and are skipped, as are headings and other items.
      if (std::sscanf(line.c_str(), "%lx %x #%llx", &offset, &tetra, &address) != 3) continue;
      // The disassembly can hold blanks and colons of its own, so the file name is taken between
      // the last blank and the last colon. This relies on a source path without blanks.
      size_t colon = line.rfind(':'), blank = line.rfind(' ');
      ASSERT_NE(colon, std::string::npos) << line;
      ASSERT_EQ(line.substr(blank + 1, colon - blank - 1), dir.file("sum.qxs")) << line;
      int source_line = std::stoi(line.substr(colon + 1));
      seen++;
      ASSERT_TRUE(o.line.count(address)) << line;
      EXPECT_EQ(o.line.at(address), source_line) << line;
      // A patched tetra is listed with its field not yet filled in, so it differs from memory; the
      // first pass has checked it through its "now" text.
      if (!patched.count(address)) {
        EXPECT_EQ(tetra, o.at(address)) << line;
      }
    }
    // BNZ to fin is the only forward reference in the source, hence one patched tetra without -r
    // and none with it.
    EXPECT_EQ(patched.size(), *option ? 0u : 1u);
    // The loop checks only tetras that are listed; equal counts show that none the loader gave a
    // line is absent from the listing.
    EXPECT_EQ(seen, o.line.size());
    EXPECT_EQ(seen, 3u + 9u);  // count (2 tetras), text (1), and nine instructions
  }
}

// qxoas -l writes the listing beside the object file; a listing that
// cannot be written is named with its reason, and then no object file is
// written either.
TEST(qxoas, listing_file) {
  temp_dir dir;
  write_file(dir.file("p.qxs"), "        LOC   #100\nMain    SETL  $0,#12\n        BYTE  \"ab\"\n");
  run_result r = run_process({QXOAS_PATH, "-l", "p.lst", "p.qxs"}, "", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("p.lst")),
            "\"p.qxs\"\n"
            "                               1          LOC   #100\n"
            "0000000000000100: e3000012     2  Main    SETL  $0,#12\n"
            "0000000000000104: 6162         3          BYTE  \"ab\"\n");
  EXPECT_TRUE(exists(dir.file("p.qxo")));

  std::remove(dir.file("p.qxo").c_str());
  run_result bad = run_process({QXOAS_PATH, "-l", "no/such/p.lst", "p.qxs"}, "", dir.path);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "qxoas: cannot write 'no/such/p.lst': No such file or directory\n");
  EXPECT_FALSE(exists(dir.file("p.qxo")));
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"p.lst", "p.qxs"}));
}

const char* const counting_program =
    "        LOC   Data_Segment\n"
    "text    BYTE  \"done\",10,0\n"
    "base    GREG  text\n"
    "        LOC   #100\n"
    "Main    SETL  $0,3\n"
    "1H      SUB   $0,$0,1\n"
    "        PBP   $0,1B\n"
    "        ADDU  $255,base,0\n"
    "        TRAP  0,Fputs,StdOut\n"
    "        TRAP  0,Halt,0\n";

// The symbol table follows the file that -n writes, which is otherwise
// the same; the simulator runs both, and one whose table is damaged,
// exactly alike; the lister shows the table.
TEST(qxoas, the_symbol_table_changes_nothing_the_simulator_does) {
  temp_dir dir;
  write_file(dir.file("p.qxs"), counting_program);
  ASSERT_EQ(run_process({QXOAS_PATH, "-o", "with.qxo", "p.qxs"}, "", dir.path).status, 0);
  ASSERT_EQ(run_process({QXOAS_PATH, "-n", "-o", "without.qxo", "p.qxs"}, "", dir.path).status, 0);
  const std::string with = read_file(dir.file("with.qxo")), without = read_file(dir.file("without.qxo"));
  ASSERT_GT(with.size(), without.size());
  EXPECT_EQ(with.substr(0, without.size()), without);
  const loaded_object o = load_object_bytes(without);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.end_offset, long(without.size()));
  symbol_table t = read_symbol_table(reinterpret_cast<const unsigned char*>(with.data()) + without.size(),
                                     with.size() - without.size(), 0);
  EXPECT_EQ(t.defect, symbol_defect::none);
  ASSERT_EQ(t.symbols.size(), 3u);  // Main, base and text; not 1H

  // A table cut short, and one with a bad name, are a defect only for the lister.
  write_file(dir.file("cut.qxo"), with.substr(0, with.size() - 6));
  std::string renamed = with;
  renamed[renamed.size() - 8] = '-';   // the first byte of the last name, "text"
  write_file(dir.file("renamed.qxo"), renamed);

  const run_result reference = run_process({RARIZAV_PATH, "-t100", "-s", "without.qxo"}, "", dir.path);
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_NE(reference.out.find("done\n"), std::string::npos);
  for (const char* object : {"with.qxo", "cut.qxo", "renamed.qxo"}) {
    SCOPED_TRACE(object);
    run_result r = run_process({RARIZAV_PATH, "-t100", "-s", object}, "", dir.path);
    EXPECT_EQ(r.status, reference.status);
    EXPECT_EQ(r.out, reference.out);
    EXPECT_EQ(r.err, reference.err);
  }

  run_result listed = run_process({ZOVIDED_PATH, "with.qxo"}, "", dir.path);
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::string table_offset = [&] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lx", (unsigned long)without.size());
    return std::string(buf);
  }();
  EXPECT_NE(listed.out.find("symbol table at offset " + table_offset + ": 3 entries\n"
                            "  #0000000000000100  Main\n"
                            "  $254               base\n"
                            "  #2000000000000000  text\n"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(run_process({ZOVIDED_PATH, "without.qxo"}, "", dir.path).out.find("symbol table"), std::string::npos);
  run_result cut = run_process({ZOVIDED_PATH, "cut.qxo"}, "", dir.path);
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("in the symbol table (the program itself loads): the file ends inside a tetra"),
            std::string::npos)
      << cut.err;
  run_result bad_name = run_process({ZOVIDED_PATH, "renamed.qxo"}, "", dir.path);
  EXPECT_EQ(bad_name.status, 1);
  EXPECT_NE(bad_name.err.find("a name with a byte that no name holds (in #2d657874)"), std::string::npos)
      << bad_name.err;
}

// Files that INCLUDE names are read relative to the file that includes
// them and recorded under their own names, so that the simulator's
// listing shows each line from its own file. The object's time stamp is
// the newest of the sources', so an included file newer than the main
// one draws no warning.
TEST(qxoas, included_files_are_listed_by_the_simulator_under_their_names) {
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("lib").c_str(), 0755), 0);
  write_file(dir.file("prog.qxs"),
             "        LOC   #100\n"
             "Main    SETL  $0,2\n"
             "        INCLUDE \"lib/twice.qxs\"\n"
             "        TRAP  0,Halt,0\n");
  write_file(dir.file("lib/twice.qxs"), "; doubles $0\n        ADD   $0,$0,$0\n        INCLUDE \"more.qxs\"\n");
  write_file(dir.file("lib/more.qxs"), "        SUB   $0,$0,1\n");
  struct stat main_info;
  ASSERT_EQ(stat(dir.file("prog.qxs").c_str(), &main_info), 0);
  struct utimbuf later = {main_info.st_mtime + 100, main_info.st_mtime + 100};
  ASSERT_EQ(utime(dir.file("lib/more.qxs").c_str(), &later), 0);

  run_result as = run_process({QXOAS_PATH, "prog.qxs"}, "", dir.path);
  ASSERT_EQ(as.status, 0) << as.err;
  run_result r = run_process({RARIZAV_PATH, "-t10", "-l", "prog"}, "", dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  auto line = [](int n, const std::string& text) { return "line " + std::to_string(n) + ":     " + text + "\n"; };
  EXPECT_EQ(r.out, "\"prog.qxs\"\n" + line(1, "        LOC   #100") + line(2, "Main    SETL  $0,2") +
                       "         1. 0000000000000100: e3000002 (SETL) $0=l[0] = #2\n"
                       "\"lib/twice.qxs\"\n" + line(1, "; doubles $0") + line(2, "        ADD   $0,$0,$0") +
                       "         1. 0000000000000104: 20000000 (ADD) $0=l[0] = 2 + 2 = 4\n"
                       "\"lib/more.qxs\"\n" + line(1, "        SUB   $0,$0,1") +
                       "         1. 0000000000000108: 25000001 (SUBI) $0=l[0] = 4 - 1 = 3\n"
                       "\"prog.qxs\"\n" + line(1, "        LOC   #100") + line(2, "Main    SETL  $0,2") +
                       line(3, "        INCLUDE \"lib/twice.qxs\"") + line(4, "        TRAP  0,Halt,0") +
                       "         1. 000000000000010c: 00000000 (TRAP) Halt(0)\n"
                       "  4 instructions, 0 mems, 8 oops; 0 good guesses, 0 bad\n"
                       "  (halted at location #000000000000010c)\n");

  // A cycle of includes is named with the chain, at the line that closes it.
  write_file(dir.file("lib/more.qxs"), "        INCLUDE \"../prog.qxs\"\n");
  run_result cycle = run_process({QXOAS_PATH, "prog.qxs"}, "", dir.path);
  EXPECT_EQ(cycle.status, 1);
  EXPECT_EQ(cycle.err,
            "lib/more.qxs:1: including 'lib/../prog.qxs' again makes a cycle: prog.qxs includes lib/twice.qxs "
            "includes lib/more.qxs includes lib/../prog.qxs\n"
            "        INCLUDE \"../prog.qxs\"\n"
            "                ^\n");
}

}  // namespace
