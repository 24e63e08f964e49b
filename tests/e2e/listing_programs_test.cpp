// Source listing through the real simulator: programs assembled with their
// file and line items, run with -l and its gap limits, -t, -r and -b, and
// source files that are missing or newer than the object file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loop_program.h"

namespace {

using std::string;

// The trace heads of the loop program, pass by pass.
string sub(unsigned n) { return head(n, 0x104, 0x25000001, "SUBI"); }
string pbp(unsigned n) { return head(n, 0x108, 0x5500ffff, "PBPB"); }
const string back = string(back_marker) + "\n";

// The body of the loop after its first pass: back to line 4 each time.
string loop_passes() {
  return joined({L(4), sub(1), L(5), pbp(1), back, L(4), sub(2), L(5), pbp(2), back, L(4), sub(3),
                 L(5), pbp(3), L(6), jmp});
}

TEST(listing_programs, gaps_up_to_the_limit_are_filled_and_longer_ones_marked) {
  loop_program p;
  struct gap_case {
    std::vector<string> options;
    string start;   // what comes with line 3, the first line listed
    string jump;    // what comes between line 6 and the TRAP's line 12
  };
  const gap_case cases[] = {
      // -l is -l3: lines 1 and 2 lie within the limit of a fresh file; the
      // jump skips five lines, more than 3.
      {{"-l"}, joined({L(1), L(2), L(3)}), joined({skip, L(12)})},
      {{"-l2"}, joined({L(1), L(2), L(3)}), joined({skip, L(12)})},
      {{"-l1"}, L(3), joined({skip, L(12)})},
      {{"-l0"}, L(3), joined({skip, L(12)})},
      // Five skipped lines: marked at -l4, filled at -l5.
      {{"-l4"}, joined({L(1), L(2), L(3)}), joined({skip, L(12)})},
      {{"-l5"}, joined({L(1), L(2), L(3)}), joined({L(7), L(8), L(9), L(10), L(11), L(12)})},
  };
  for (const gap_case& c : cases) {
    std::vector<string> options = {"-t100"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    run_result r = p.run(options);
    EXPECT_EQ(r.status, 0) << c.options[0];
    EXPECT_EQ(r.err, "") << c.options[0];
    EXPECT_EQ(listing_and_heads(r.out),
              joined({p.name_line, c.start, setl, loop_passes(), c.jump, trap}))
        << c.options[0];
  }
}

// With -t1 only the first pass is traced; after the separator the JMP's
// line is shown alone, without a marker, though it follows line 5.
TEST(listing_programs, after_the_separator_a_line_is_shown_alone) {
  loop_program p;
  run_result r = p.run({"-t1", "-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(listing_and_heads(r.out),
            joined({p.name_line, L(1), L(2), L(3), setl, L(4), sub(1), L(5), pbp(1),
                    string(separator_line) + "\n", L(6), jmp, skip, L(12), trap}));

  // A negative gap limit marks even the step to the next line as a gap,
  // but after the separator the JMP's line is still shown alone.
  run_result negative = p.run({"-t1", "-l-2"});
  EXPECT_EQ(negative.status, 0);
  EXPECT_EQ(listing_and_heads(negative.out),
            joined({p.name_line, L(3), setl, skip, L(4), sub(1), skip, L(5), pbp(1),
                    string(separator_line) + "\n", L(6), jmp, skip, L(12), trap}));
}

TEST(listing_programs, a_missing_source_is_named_once_and_tracing_goes_on) {
  loop_program p;
  ASSERT_EQ(std::remove(p.qxs.c_str()), 0);
  run_result r = p.run({"-t100", "-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: I can't open file " + p.qxs + "; source listing omitted.\n");
  EXPECT_EQ(listing_and_heads(r.out),
            joined({setl, sub(1), pbp(1), sub(2), pbp(2), sub(3), pbp(3), jmp, trap}));
}

TEST(listing_programs, a_source_changed_after_assembly_is_named_in_a_warning) {
  loop_program p;
  struct stat st;
  ASSERT_EQ(stat(p.qxs.c_str(), &st), 0);
  struct utimbuf later = {st.st_mtime + 100, st.st_mtime + 100};
  ASSERT_EQ(utime(p.qxs.c_str(), &later), 0);
  run_result r = p.run({"-t100", "-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: File " + p.qxs + " was modified; it may not match the program!\n");
  // The listing goes on.
  EXPECT_EQ(listing_and_heads(r.out),
            joined({p.name_line, L(1), L(2), L(3), setl, loop_passes(), skip, L(12), trap}));

  // With both streams in one pipe (stdout fully buffered there), the
  // warning still comes right after the file's name line, where the
  // listing met it, and before the lines it warns about.
  run_result merged = run_process(
      {"/bin/sh", "-c", "exec '" + string(RARIZAV_PATH) + "' -t100 -l '" + p.qxo + "' 2>&1"});
  EXPECT_EQ(merged.status, 0);
  const string start = p.name_line + "Warning: File " + p.qxs +
                       " was modified; it may not match the program!\n" + L(1);
  EXPECT_EQ(merged.out.substr(0, start.size()), start);

  // Set back to the time of assembly: no warning.
  struct utimbuf same = {st.st_mtime, st.st_mtime};
  ASSERT_EQ(utime(p.qxs.c_str(), &same), 0);
  r = p.run({"-t100", "-l"});
  EXPECT_EQ(r.err, "");
}

// The file name is the one the assembler recorded: relative to where the
// simulator runs, or else to the object file's folder.
TEST(listing_programs, a_relative_source_name_is_opened_from_the_working_folder) {
  temp_dir dir, elsewhere;
  write_file(dir.file("loop.qxs"), loop_source);
  run_result a = run_process({QXOAS_PATH, "loop.qxs"}, "", dir.path);
  ASSERT_EQ(a.status, 0) << a.err;

  run_result r = run_process({RARIZAV_PATH, "-t1", "-l0", "loop.qxo"}, "", dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const string start = "\"loop.qxs\"\n" + L(3);
  EXPECT_EQ(listing_and_heads(r.out).substr(0, start.size()), start);

  r = run_process({RARIZAV_PATH, "-t1", "-l0", dir.file("loop.qxo")}, "", elsewhere.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listing_and_heads(r.out).substr(0, start.size()), start);
}

// A line longer than the buffer is cut: a line read takes at most the
// buffer size minus 1 characters (the size is at least 72).
TEST(listing_programs, a_line_longer_than_the_buffer_is_cut) {
  string comment;
  for (int i = 0; i < 200; i++) comment += char('A' + i % 26);
  const string long_line = "Main    SETL    $0,7    ; " + comment;
  const string source = "; long\n        LOC     #100\n" + long_line + "\n        TRAP    0,Halt,0\n";
  temp_dir dir;
  string qxo = assemble(dir, "long", source);
  const string name_line = "\"" + dir.file("long.qxs") + "\"\n";
  struct buffer_case {
    const char* option;
    size_t kept;
  };
  const buffer_case cases[] = {{"-b0", 71}, {"-b10", 71}, {"-b72", 71}, {"-b100", 99}, {"-b300", 226}};
  for (const buffer_case& c : cases) {
    run_result r = run_process({RARIZAV_PATH, c.option, "-t100", "-l", qxo});
    EXPECT_EQ(r.status, 0) << c.option;
    string line3 = "line 3:     " + long_line.substr(0, c.kept) + "\n";
    EXPECT_EQ(listing_and_heads(r.out),
              joined({name_line, listed_line(1, "; long"), listed_line(2, "        LOC     #100"),
                      line3, head(1, 0x100, 0xe3000007, "SETL"),
                      listed_line(4, "        TRAP    0,Halt,0"), head(1, 0x104, 0, "TRAP")}))
        << c.option;
  }
}

// -r lists the source line before the register stack's notes even without
// -l; a missing source is named once, not at every note.
TEST(listing_programs, register_stack_notes_list_their_line_without_l) {
  const char source[] = R"(; save and restore
        LOC     #100
Main    SETL    $0,1
        SAVE    $255,0
        UNSAVE  $255
        TRAP    0,Halt,0
)";
  const std::vector<string> text = lines_of(source);
  temp_dir dir;
  string qxo = assemble(dir, "save", source);
  string qxs = dir.file("save.qxs");
  run_result r = run_process({RARIZAV_PATH, "-r", qxo});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The start-up's UNSAVE is traced by its notes (a resumed head, which
  // has no count) and has no line. Line 4 from a fresh file with gap
  // limit 0: alone; then line 5. Each traced stretch ends in a separator.
  const string separator = string(separator_line) + "\n";
  EXPECT_EQ(listing_and_heads(r.out),
            joined({separator, "\"" + qxs + "\"\n", listed_line(4, text[3]),
                    head(1, 0x104, 0xfaff0000, "SAVE"), listed_line(5, text[4]),
                    head(1, 0x108, 0xfb0000ff, "UNSAVE"), separator}));

  ASSERT_EQ(std::remove(qxs.c_str()), 0);
  r = run_process({RARIZAV_PATH, "-r", qxo});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: I can't open file " + qxs + "; source listing omitted.\n");
  EXPECT_EQ(listing_and_heads(r.out),
            joined({separator, head(1, 0x104, 0xfaff0000, "SAVE"),
                    head(1, 0x108, 0xfb0000ff, "UNSAVE"), separator}));
}

}  // namespace
