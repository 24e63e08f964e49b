// scan_option applied in-process: the variables each option word sets, the
// files of -f and -D, and the debugger's short help.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "debugger/interact.h"
#include "io/sim_io.h"
#include "run.h"
#include "sim/options.h"
#include "fresh_simulator.h"
#include "trace/listing.h"
#include "trace/profile.h"

namespace {

// The words are applied left to right to one default state. The result must equal a second default
// state changed by effect alone, so a word that touches an extra field fails the case too.
struct option_case {
  std::vector<const char*> words;  // option texts, without their '-'
  std::function<void(option_state&)> effect;
};

// Shared by the rows v and q v, which shows that a v after q gives everything back. The
// interactive flags are left out because v must not change them.
void set_verbose(option_state& o) {
  o.trace_count_limit = 0xFFFFFFFF;
  o.trace_exception_mask = 0xFF;
  o.trace_register_stack = true;
  o.stats_after_trace = true;
  o.list_gap_limit = 10;
  o.source_listing = true;
  o.profile_list_gap = 10;
  o.profile_listing = true;
  o.profile_at_end = true;
}

// Rows with an empty effect expect the defaults: t5 then t shows that a bare t undoes an earlier
// count. For t the length of the number matters as well as its value: nine digits are kept, while
// 1234567890, which would fit in 32 bits, and 000000000009 both give 0xFFFFFFFF. A bare l means a
// gap of 3, but lx, with no digits to read, means 0. Sizes too large for b stop at the largest
// int, those for c at the 64-bit limits.
const option_case option_cases[] = {
    {{"t"}, [](option_state&) {}},
    {{"t5", "t"}, [](option_state&) {}},
    {{"t123456789"}, [](option_state& o) { o.trace_count_limit = 123456789; }},
    {{"t1234567890"}, [](option_state& o) { o.trace_count_limit = 0xFFFFFFFF; }},
    {{"t000000000009"}, [](option_state& o) { o.trace_count_limit = 0xFFFFFFFF; }},
    {{"t-1"}, [](option_state& o) { o.trace_count_limit = 0xFFFFFFFF; }},
    {{"t-2"}, [](option_state& o) { o.trace_count_limit = 0xFFFFFFFE; }},
    {{"t 42"}, [](option_state& o) { o.trace_count_limit = 42; }},
    {{"t+7"}, [](option_state& o) { o.trace_count_limit = 7; }},
    {{"t12abc"}, [](option_state& o) { o.trace_count_limit = 12; }},
    {{"tabc"}, [](option_state&) {}},
    {{"e"}, [](option_state& o) { o.trace_exception_mask = 0xFF; }},
    {{"e40"}, [](option_state& o) { o.trace_exception_mask = 0x40; }},
    {{"e1ff"}, [](option_state& o) { o.trace_exception_mask = 0x1FF; }},
    {{"e100"}, [](option_state& o) { o.trace_exception_mask = 0x100; }},
    {{"eA0g"}, [](option_state& o) { o.trace_exception_mask = 0xA0; }},
    {{"e0x10"}, [](option_state& o) { o.trace_exception_mask = 0x10; }},
    {{"ezz"}, [](option_state&) {}},
    {{"e", "ezz"}, [](option_state&) {}},
    {{"r"}, [](option_state& o) { o.trace_register_stack = true; }},
    {{"rubbish"}, [](option_state& o) { o.trace_register_stack = true; }},
    {{"l"}, [](option_state& o) { o.list_gap_limit = 3; o.source_listing = true; }},
    {{"l0"}, [](option_state& o) { o.list_gap_limit = 0; o.source_listing = true; }},
    {{"l25"}, [](option_state& o) { o.list_gap_limit = 25; o.source_listing = true; }},
    {{"lx"}, [](option_state& o) { o.list_gap_limit = 0; o.source_listing = true; }},
    {{"s"}, [](option_state& o) { o.stats_after_trace = true; }},
    {{"P"}, [](option_state& o) { o.profile_at_end = true; }},
    {{"L"}, [](option_state& o) { o.profile_list_gap = 3; o.profile_listing = true; o.profile_at_end = true; }},
    {{"L5"}, [](option_state& o) { o.profile_list_gap = 5; o.profile_listing = true; o.profile_at_end = true; }},
    {{"v"}, set_verbose},
    {{"v", "q"}, [](option_state& o) { o.list_gap_limit = 10; o.profile_list_gap = 10; }},
    {{"q", "v"}, set_verbose},
    {{"i", "I", "l4", "L6", "b99", "c512", "q"},
     [](option_state& o) {
       // The q at the end of this row must leave these five values as they were; it turns output
       // off but keeps gaps, sizes and the interactive flags.
       o.interactive_mode = o.interact_after_halt = true;
       o.list_gap_limit = 4;
       o.profile_list_gap = 6;
       o.line_buffer_size = 99;
       o.local_ring_size = 512;
     }},
    {{"i"}, [](option_state& o) { o.interactive_mode = true; }},
    {{"I"}, [](option_state& o) { o.interact_after_halt = true; }},
    {{"b10"}, [](option_state& o) { o.line_buffer_size = 10; }},
    {{"b"}, [](option_state&) {}},
    {{"bxyz"}, [](option_state&) {}},
    {{"b99999999999999999999"}, [](option_state& o) { o.line_buffer_size = 2147483647; }},
    {{"c300"}, [](option_state& o) { o.local_ring_size = 300; }},
    {{"c-3"}, [](option_state& o) { o.local_ring_size = -3; }},
    {{"c2147483648"}, [](option_state& o) { o.local_ring_size = std::int64_t(1) << 31; }},
    {{"c99999999999999999999"}, [](option_state& o) { o.local_ring_size = INT64_MAX; }},
    {{"c-99999999999999999999"}, [](option_state& o) { o.local_ring_size = INT64_MIN; }},
    {{"cnone"}, [](option_state&) {}},
};

// Declared early because the fixture names it as a return type; the struct must be complete before
// switches_in_force is defined.
struct owned_switches;

// The simulator closes the files of -f and -D when it goes.
class options_test : public ::testing::Test, public with_simulator {
 protected:
  // Must run before any -f word: those tests take the stream in entry 0 of the file table as the
  // console they expect to get back.
  void SetUp() override { sim_file_init(sim); }
  // Hides the global function of the same name and supplies the fixture's simulator. Without the
  // leading :: the call would find this member and not compile.
  void scan_option(const char* text, bool usage_is_fatal) { ::scan_option(sim, text, usage_is_fatal); }
  owned_switches switches_in_force() const;
};

TEST_F(options_test, each_word_sets_its_variables_in_order) {
  for (const option_case& c : option_cases) {
    std::string shown;
    for (const char* w : c.words) shown += std::string(" -") + w;
    SCOPED_TRACE(shown);
    // Options add up from word to word, so each case needs a new state. No word in the table opens
    // a file, so no stream is lost by overwriting the old one.
    options = option_state{};
    for (const char* w : c.words) scan_option(w, true);
    option_state want;
    c.effect(want);
    EXPECT_EQ(want, options);
  }
}

// The run-time switches an option word sets in the subsystem that owns
// them. Every case starts from switches no option gives together (the
// listing switched off with a gap of 7, the profile's on with a gap of
// 8), so that a switch an option must leave alone is seen to stay.
struct owned_switches {
  // These initial values serve twice, as the state set before each case and as the expected result
  // of a row written {}. The table rows and switches_in_force fill the fields by position, so keep
  // the order the same in all three places.
  bool listing_on = false;
  int listing_gap = 7;
  bool profile_listing_on = true;
  int profile_gap = 8;
  bool interactive_mode = false;
  bool interact_after_halt = false;
  bool operator==(const owned_switches&) const = default;
};

// A field added to the struct but forgotten here would keep its initial value, and a change to the
// real switch would go unseen.
owned_switches options_test::switches_in_force() const {
  return {listing.on, listing.gap_limit, profile.listing_on, profile.gap_limit,
          debugger.interactive_mode, debugger.interact_after_halt};
}

struct switch_case {
  std::vector<const char*> words;
  owned_switches want;
};

// In the row l4 q, l4 turns the listing on with a gap of 4, then q turns it off but leaves the 4;
// the profile listing goes from on to off and keeps its 8. For L the profile listing is on from
// the start, so just the gap, 8 to 3, shows the effect.
const switch_case switch_cases[] = {
    {{"t5", "e", "r", "s", "P", "b99", "c512"}, {}},
    {{"l"}, {true, 3, true, 8, false, false}},
    {{"l0"}, {true, 0, true, 8, false, false}},
    {{"l25"}, {true, 25, true, 8, false, false}},
    {{"L"}, {false, 7, true, 3, false, false}},
    {{"L5"}, {false, 7, true, 5, false, false}},
    {{"v"}, {true, 10, true, 10, false, false}},
    {{"l4", "q"}, {false, 4, false, 8, false, false}},
    {{"q", "l"}, {true, 3, false, 8, false, false}},
    {{"i"}, {false, 7, true, 8, true, false}},
    {{"I"}, {false, 7, true, 8, false, true}},
    {{"i", "q"}, {false, 7, false, 8, true, false}},
};

TEST_F(options_test, each_word_sets_the_switches_of_their_owners) {
  for (const switch_case& c : switch_cases) {
    std::string shown;
    for (const char* w : c.words) shown += std::string(" -") + w;
    SCOPED_TRACE(shown);
    const owned_switches start;
    // The owners keep their values from one case to the next, so all six switches are put back
    // before the words are applied.
    listing.on = start.listing_on;
    listing.gap_limit = start.listing_gap;
    profile.listing_on = start.profile_listing_on;
    profile.gap_limit = start.profile_gap;
    debugger.interactive_mode = start.interactive_mode;
    debugger.interact_after_halt = start.interact_after_halt;
    for (const char* w : c.words) scan_option(w, true);
    EXPECT_EQ(switches_in_force(), c.want);
  }
}

TEST_F(options_test, debugger_form_lists_only_the_tracing_options) {
  // Twelve lines, a header and eleven options. The options for buffer size, ring size and files
  // are absent, since this form leaves them out.
  const std::string tracing_lines =
      " with these options: (<n>=decimal number, <x>=hex number)\n"
      "-t<n> trace each instruction the first n times\n"
      "-e<x> trace each instruction with an exception matching x\n"
      "-r    trace hidden details of the register stack\n"
      "-l<n> list source lines when tracing, filling gaps <= n\n"
      "-s    show statistics after each traced instruction\n"
      "-P    print a profile when simulation ends\n"
      "-L<n> list source lines with the profile\n"
      "-v    be verbose: show almost everything\n"
      "-q    be quiet: show only the simulated standard output\n"
      "-i    run interactively (prompt for online commands)\n"
      "-I    interact, but only after the program halts\n";
  // Letters are case-sensitive: T5 must not be taken for t5, nor F for f. The empty text asks for
  // help as well.
  for (const char* text : {"?", "", "x", "T5", "F"}) {
    SCOPED_TRACE(text);
    // A value that T5 would turn into 5 if it were read as a count, so the last check can tell.
    options.trace_count_limit = 7;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // With false the call prints the help and returns, so the loop can go on to the next text.
    scan_option(text, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), tracing_lines);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(options.trace_count_limit, 7u);  // nothing else changed
  }
}

TEST_F(options_test, help_table_has_sixteen_lines_and_an_end) {
  for (int k = 0; k < 16; k++) EXPECT_NE(option_help_lines[k][0], '\0') << k;
  // The empty string marks the end of the table, so a line added to the help moves this index and
  // those checked below.
  EXPECT_STREQ(option_help_lines[16], "");
  EXPECT_STREQ(option_help_lines[12], "-b<n> change the buffer size for source lines\n");
  EXPECT_STREQ(option_help_lines[15], "-D<filename> dump a file for use by other simulators\n");
}

TEST_F(options_test, f_substitutes_standard_input_and_a_failure_returns_to_the_console) {
  temp_dir dir;
  write_file(dir.file("one.txt"), "first\n");
  write_file(dir.file("two.txt"), "second\n");
  // Saved before the first -f, because afterwards entry 0 holds the substitute.
  std::FILE* console = io.sim_files[0].stream;
  ASSERT_NE(console, nullptr);

  scan_option(("f" + dir.file("one.txt")).c_str(), true);
  ASSERT_NE(options.stdin_substitute, nullptr);
  EXPECT_EQ(io.sim_files[0].stream, options.stdin_substitute);
  EXPECT_EQ(io.sim_files[0].mode, tetra(mode_read));

  // A second -f takes the place of the first. Comparing pointers would not show which file is
  // open, so a line is read: it must be "second".
  scan_option(("f" + dir.file("two.txt")).c_str(), true);
  ASSERT_NE(options.stdin_substitute, nullptr);
  EXPECT_EQ(io.sim_files[0].stream, options.stdin_substitute);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, io.sim_files[0].stream), nullptr);
  EXPECT_STREQ(line, "second\n");

  const std::string missing = dir.file("missing.txt");
  testing::internal::CaptureStderr();
  // A file that can't be opened is reported and the call returns, even with the fatal flag set.
  // Input goes back to the console, not to two.txt, which was in force until now.
  scan_option(("f" + missing).c_str(), true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sorry, I can't open file " + missing + "!\n");
  EXPECT_EQ(options.stdin_substitute, nullptr);
  EXPECT_EQ(io.sim_files[0].stream, console);
  EXPECT_EQ(io.sim_files[0].mode, tetra(mode_read));
}

TEST_F(options_test, f_with_a_missing_file_or_a_folder_keeps_the_console) {
  temp_dir dir;
  std::FILE* console = io.sim_files[0].stream;
  // The folder is the harder case: on Linux, fopen can open a folder for reading and only the
  // later reads fail, so a null check on the stream is not enough to refuse it.
  for (const std::string& name : {dir.file("nothing"), dir.path}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    scan_option(("f" + name).c_str(), true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sorry, I can't open file " + name + "!\n");
    EXPECT_EQ(options.stdin_substitute, nullptr);
    EXPECT_EQ(io.sim_files[0].stream, console);
  }
}

TEST_F(options_test, D_opens_for_writing_and_a_failure_leaves_no_dump) {
  temp_dir dir;
  scan_option(("D" + dir.file("a.dump")).c_str(), true);
  ASSERT_NE(options.dump_output, nullptr);
  // One byte stays in the stream's buffer, so it reaches a.dump only when the stream is flushed or
  // closed.
  std::fputs("x", options.dump_output);

  // A later -D replaces the earlier file, which is closed (and so flushed).
  scan_option(("D" + dir.file("b.dump")).c_str(), true);
  ASSERT_NE(options.dump_output, nullptr);
  EXPECT_EQ(read_file(dir.file("a.dump")), "x");

  // Opening for writing creates a file but not the folders above it, so this path must fail.
  const std::string bad = dir.file("no/such/folder/c.dump");
  testing::internal::CaptureStderr();
  scan_option(("D" + bad).c_str(), true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sorry, I can't open file " + bad + "!\n");
  // The failed -D also drops b.dump, which was open until then; no earlier dump stays in force.
  EXPECT_EQ(options.dump_output, nullptr);
}

}  // namespace
