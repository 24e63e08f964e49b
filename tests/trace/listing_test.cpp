// The source listing: which lines a listing shows after the one shown
// last, the markers between, file changes, the line format, the line
// buffer's limit, and source files that are missing or newer than the
// object file.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "listing_support.h"

namespace {

using std::string;

using source_listing = listing_fixture;

// One step of a listing: the line asked for, with the gap limit then in
// force, and exactly what must appear.
struct listing_step {
  int gap;
  int line;
  string out;
};

void run_steps(listing_fixture& f, int file, const std::vector<listing_step>& steps) {
  listing_state& listing = f.listing;
  for (size_t i = 0; i < steps.size(); i++) {
    listing.gap_limit = steps[i].gap;
    EXPECT_EQ(f.listed(file, steps[i].line), steps[i].out)
        << "step " << i << ": line " << steps[i].line << " with gap limit " << steps[i].gap;
    EXPECT_EQ(listing.shown_line, steps[i].line) << "step " << i;
    EXPECT_EQ(listing.shown_file, file) << "step " << i;
  }
}

string lines_of_text(std::initializer_list<int> ks) {
  string s;
  for (int k : ks) s += listed_line(k, "text " + std::to_string(k));
  return s;
}

TEST_F(source_listing, gaps_are_filled_up_to_the_limit_and_marked_above_it) {
  string path = add_source(0, "a.qxs", numbered_lines(30));
  const string name_line = "\"" + path + "\"\n";
  run_steps(*this, 0, {
      // From a fresh file line 10 is more than 3 lines on: alone, no marker.
      {3, 10, name_line + lines_of_text({10})},
      {3, 13, lines_of_text({11, 12, 13})},
      {3, 20, "     ...\n" + lines_of_text({20})},
      {3, 5, "--------\n" + lines_of_text({5})},
      {3, 5, ""},                                   // the same line again
      {3, 6, lines_of_text({6})},                   // the next line
      {0, 7, lines_of_text({7})},                   // gap limit 0: next line only
      {0, 9, "     ...\n" + lines_of_text({9})},
      {4, 14, lines_of_text({10, 11, 12, 13, 14})}, // four skipped: exactly the limit
      {4, 20, "     ...\n" + lines_of_text({20})},   // five skipped: above it
      {3, 19, "--------\n" + lines_of_text({19})},  // one line back
  });
}

TEST_F(source_listing, a_fresh_file_shows_its_first_lines_up_to_the_limit) {
  struct fresh_case {
    int gap, line;
    std::initializer_list<int> shown;
  };
  const fresh_case cases[] = {
      {3, 2, {1, 2}},
      {3, 4, {1, 2, 3, 4}},   // three lines before it: filled
      {3, 5, {5}},            // four before it: alone, and no marker
      {0, 1, {1}},
      {0, 2, {2}},
      {10, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const fresh_case& c : cases) {
    release_listing();
    string path = add_source(0, "a.qxs", numbered_lines(12));
    listing.gap_limit = c.gap;
    EXPECT_EQ(listed(0, c.line), "\"" + path + "\"\n" + lines_of_text(c.shown))
        << "line " << c.line << ", gap limit " << c.gap;
  }
}

// After the separator line of a traced stretch shown_line is minus the gap
// limit minus 1: the next line is shown alone, near or far, forward or
// back.
TEST_F(source_listing, after_a_separator_the_next_line_is_shown_alone) {
  add_source(0, "a.qxs", numbered_lines(30));
  listing.gap_limit = 3;
  listed(0, 10);
  for (int line : {1, 11, 10, 25, 2}) {
    listing.shown_line = -listing.gap_limit - 1;
    EXPECT_EQ(listed(0, line), lines_of_text({line})) << "line " << line;
  }
  // A larger gap limit later does not reach back past line 1.
  listing.shown_line = -4;
  listing.gap_limit = 10;
  EXPECT_EQ(listed(0, 3), lines_of_text({1, 2, 3}));
}

TEST_F(source_listing, changing_files_names_each_file_and_maps_it_once) {
  string a = add_source(0, "a.qxs", numbered_lines(10, "alpha "));
  string b = add_source(7, "b.qxs", numbered_lines(10, "beta "));
  listing.gap_limit = 3;
  EXPECT_EQ(listed(0, 6), "\"" + a + "\"\n" + listed_line(6, "alpha 6"));
  const long* a_map = loader.source_files[0].line_map;
  ASSERT_NE(a_map, nullptr);
  EXPECT_EQ(loader.source_files[0].line_count, 11);
  EXPECT_EQ(listed(7, 2), "\"" + b + "\"\n" + listed_line(1, "beta 1") + listed_line(2, "beta 2"));
  EXPECT_EQ(listed(7, 3), listed_line(3, "beta 3"));
  // Back to the first file: named again, shown as from a fresh file, and
  // read through the map made the first time.
  EXPECT_EQ(listed(0, 7), "\"" + a + "\"\n" + listed_line(7, "alpha 7"));
  EXPECT_EQ(loader.source_files[0].line_map, a_map);
  // Two files under one number cannot happen, but two numbers may name
  // one file: each number is a file of its own to the listing.
  name_source(9, a);
  EXPECT_EQ(listed(9, 1), "\"" + a + "\"\n" + listed_line(1, "alpha 1"));
}

TEST_F(source_listing, line_numbers_take_six_columns) {
  // The number and its colon, left-aligned in six columns, then a blank.
  string text;
  for (int k = 1; k <= 12345; k++) text += "L" + std::to_string(k) + "\n";
  add_source(0, "long.qxs", text);
  listing.gap_limit = 0;
  listed(0, 12345);   // name the file and map it
  struct format_case {
    int line;
    const char* out;
  };
  const format_case cases[] = {
      {7, "line 7:     L7\n"},
      {12, "line 12:    L12\n"},
      {123, "line 123:   L123\n"},
      {1234, "line 1234:  L1234\n"},
      {12345, "line 12345: L12345\n"},
  };
  for (const format_case& c : cases) {
    listing.shown_line = -1;
    EXPECT_EQ(listed(0, c.line), c.out);
  }
}

TEST_F(source_listing, at_most_65535_lines_are_mapped) {
  add_source(0, "huge.qxs", string(70000, '\n'));
  listing.gap_limit = 0;
  listed(0, 65535);
  EXPECT_EQ(loader.source_files[0].line_count, 65536);
  listing.shown_line = -1;
  EXPECT_EQ(listed(0, 65535), "line 65535: \n");
  ::testing::internal::CaptureStdout();
  print_source_line(65536);   // beyond the map
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Lines that the map does not hold print nothing; the listing still
// counts them as shown.
TEST_F(source_listing, lines_beyond_the_file_print_nothing) {
  string path = add_source(0, "a.qxs", "one\ntwo\n");
  listing.gap_limit = 3;
  EXPECT_EQ(listed(0, 3), "\"" + path + "\"\n" + "line 1:     one\nline 2:     two\n");
  EXPECT_EQ(listed(0, 40), "     ...\n");
  EXPECT_EQ(listing.shown_line, 40);
  ::testing::internal::CaptureStdout();
  print_source_line(0);
  print_source_line(-5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(source_listing, a_last_line_without_newline_is_listed_with_one) {
  string path = add_source(0, "a.qxs", "first\nlast");
  listing.gap_limit = 3;
  EXPECT_EQ(listed(0, 2), "\"" + path + "\"\nline 1:     first\nline 2:     last\n");
  EXPECT_EQ(loader.source_files[0].line_count, 3);

  release_listing();
  path = add_source(0, "empty.qxs", "");
  EXPECT_EQ(listed(0, 1), "\"" + path + "\"\n");
  EXPECT_EQ(loader.source_files[0].line_count, 1);
}

TEST_F(source_listing, a_nul_inside_a_line_does_not_shift_the_lines_after_it) {
  add_source(0, "nul.qxs", string("ab\0cd\nnext\n", 11));
  listing.gap_limit = 0;
  listed(0, 1);
  EXPECT_EQ(loader.source_files[0].line_count, 3);
  EXPECT_EQ(listed(0, 2), "line 2:     next\n");
}

// A CR before a line's LF is not shown, so a source with CR LF line ends
// lists as the same source with LF ends; any other CR is kept.
TEST_F(source_listing, a_cr_before_the_line_feed_is_dropped) {
  const string seventy(70, 'x');
  struct cr_case {
    const char* name;
    string text;
    int line;
    string shown;
  };
  const cr_case cases[] = {
      {"CR LF", "first\r\nsecond\r\nthird\r\n", 2, "second"},
      {"mixed ends", "first\nsecond\r\nthird\n", 3, "third"},
      {"a CR inside", "first\na\rb\r\n", 2, "a\rb"},
      {"CR alone at the end", "first\nlast\r", 2, "last\r"},
      {"two CRs", "first\nlast\r\r\n", 2, "last\r"},
      // 70 characters and the CR fill the read: its LF comes after it.
      {"CR at the end of the read", "first\n" + seventy + "\r\nnext\r\n", 2, seventy},
  };
  for (const cr_case& c : cases) {
    release_listing();
    add_source(0, "a.qxs", c.text);
    listing.gap_limit = 0;
    listed(0, 1);   // name the file and map it
    listing.shown_line = -1;
    EXPECT_EQ(listed(0, c.line), listed_line(c.line, c.shown)) << c.name;
  }
  // The line after a CR at the end of a read is its own.
  listing.shown_line = -1;
  EXPECT_EQ(listed(0, 3), listed_line(3, "next"));
}

// The line read takes at most the buffer size minus 1 characters: with
// the smallest buffer (72) a long line is cut after 71, with -b100 after
// 99. The lines after it are not disturbed. A -b given later (the
// debugger) does not let a read run past the buffer that exists.
TEST_F(source_listing, a_long_line_is_cut_at_the_buffer_size) {
  string long_line;
  for (int i = 0; i < 150; i++) long_line += char('a' + i % 26);
  struct buffer_case {
    int size;          // the buffer start-up made
    int size_now;      // what -b says when the line is read
    size_t kept;       // characters shown
  };
  const buffer_case cases[] = {{72, 72, 71}, {100, 100, 99}, {72, 5000, 71}, {100, 1, 99}};
  for (const buffer_case& c : cases) {
    release_listing();
    use_line_buffer(c.size);
    options.line_buffer_size = c.size_now;
    string path = add_source(0, "a.qxs", "short\n" + long_line + "\nafter\n");
    listing.gap_limit = 3;
    EXPECT_EQ(listed(0, 3), "\"" + path + "\"\nline 1:     short\nline 2:     " +
                                long_line.substr(0, c.kept) + "\nline 3:     after\n")
        << "buffer " << c.size << ", -b" << c.size_now;
  }
  // Exactly as long as a read can take: the newline comes in a read of
  // its own, and the line is shown whole with a newline of its own.
  release_listing();
  use_line_buffer(72);
  listing.gap_limit = 3;
  string path = add_source(0, "a.qxs", long_line.substr(0, 71) + "\nnext\n");
  EXPECT_EQ(listed(0, 2), "\"" + path + "\"\nline 1:     " + long_line.substr(0, 71) +
                              "\nline 2:     next\n");
}

TEST_F(source_listing, a_missing_file_warns_once_and_stops_the_listing) {
  const string missing = dir.file("gone.qxs");
  name_source(0, missing);
  string other = add_source(1, "here.qxs", numbered_lines(5));
  listing.on = true;
  listing.gap_limit = 3;
  options.source_listing = true;
  const string warning = "Warning: I can't open file " + missing + "; source listing omitted.\n";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(listed(0, 2), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), warning);
  EXPECT_FALSE(listing.on);
  EXPECT_TRUE(options.source_listing);   // what -l said stays said
  EXPECT_EQ(listing.shown_file, -1);

  // The register-stack notes list lines with the listing off: nothing more
  // is tried, for this file or any other, and nothing more is said.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(listed(0, 3), "");
  EXPECT_EQ(listed(1, 1), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // The listing switched on again (the profile's -L, or the debugger)
  // tries afresh.
  listing.on = true;
  EXPECT_EQ(listed(1, 1), "\"" + other + "\"\n" + listed_line(1, "text 1"));
}

// A file that cannot be opened after another was shown: the stream that
// held the first one is gone, so going back to it opens it again rather
// than reading from no stream.
TEST_F(source_listing, a_failed_switch_leaves_no_stale_stream) {
  string a = add_source(0, "a.qxs", numbered_lines(5));
  name_source(1, dir.file("gone.qxs"));
  listing.on = true;
  listing.gap_limit = 3;
  listed(0, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(listed(1, 1), "");
  ::testing::internal::GetCapturedStderr();
  listing.on = true;
  EXPECT_EQ(listed(0, 3), "\"" + a + "\"\n" + lines_of_text({1, 2, 3}));
}

// Only a regular file is a source file: a folder holds no lines, a device
// such as /dev/zero never ends, and a FIFO would block the run.
TEST_F(source_listing, only_a_regular_file_is_a_source_file) {
  string fifo = dir.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const string& name : {dir.path, string("/dev/zero"), fifo}) {
    SetUp();
    name_source(0, name);
    listing.on = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(listed(0, 1), "") << name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Warning: I can't open file " + name + "; source listing omitted.\n");
  }
}

// The warning compares the file's modification time with the object
// file's time stamp; a file without a stamp (#FFFFFFFF) is never older.
TEST_F(source_listing, a_source_newer_than_the_object_file_is_named_in_a_warning) {
  struct time_case {
    tetra object_time;
    bool warned;
  };
  const long modified = 1700000000;
  const time_case cases[] = {
      {tetra(modified - 1), true},
      {tetra(modified), false},
      {tetra(modified + 1), false},
      {0, true},
      {0xFFFFFFFF, false},
  };
  for (const time_case& c : cases) {
    release_listing();
    string path = add_source(0, "a.qxs", numbered_lines(3));
    set_modification_time(path, modified);
    loader.object_file_time = c.object_time;
    listing.gap_limit = 3;
    ::testing::internal::CaptureStderr();
    // The listing goes on either way.
    EXPECT_EQ(listed(0, 1), "\"" + path + "\"\n" + listed_line(1, "text 1"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              c.warned ? "Warning: File " + path + " was modified; it may not match the program!\n"
                       : "")
        << "object time " << c.object_time;
    // Only when the file is mapped, not at every listing.
    ::testing::internal::CaptureStderr();
    listed(0, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(source_listing, a_file_without_a_name_or_out_of_range_lists_nothing) {
  listing.on = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(listed(4, 1), "");      // no file item named it
  EXPECT_EQ(listed(-1, 5), "");     // before any file item
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(listing.on);
}

}  // namespace

namespace {

using source_listing_death = listing_fixture;

TEST_F(source_listing_death, no_room_for_a_line_map_is_a_panic) {
  add_source(0, "a.qxs", "one\n");
  listing.allocate_line_map = [](std::size_t) -> void* { return nullptr; };
  // -2 as a POSIX shell sees it.
  EXPECT_EXIT(show_source_line(0, 1), ::testing::ExitedWithCode(254),
              "^Panic: No room for a source-line map!\n$");
}

}  // namespace
