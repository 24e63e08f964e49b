// The profile: executed tetras in unsigned address order over the whole
// memory tree, the mark for never-executed tetras between them, and the
// source lines listed with them.
#include <string>
#include <vector>

#include "listing_support.h"

namespace {

using std::string;

class profile_listing : public listing_fixture {
 public:
  void SetUp() override {
    listing_fixture::SetUp();
    machine_setup::add_memory_root(memory);   // the root as start-up makes it
  }

  // An executed tetra: its value, how often it ran, its source line.
  void executed(octabyte address, tetra value, tetra count, int file = 0, int line = 0) {
    memory_tetra* t = find_tetra(address);
    memory_value(address) = value;
    t->count = count;
    t->file = byte(file);
    t->line = wyde(line);
  }

  // The profile as the end of run prints it, after the heading.
  string profiled() {
    reset_listing_for_profile();
    ::testing::internal::CaptureStdout();
    print_profile();
    return ::testing::internal::GetCapturedStdout();
  }
};

const string skipped = "         0.        ...\n";

TEST_F(profile_listing, tetras_come_in_unsigned_address_order_across_chunks) {
  // Chunks touched out of order, on both sides of the root and of the
  // sign bit; a chunk that ran nothing (the root) prints nothing.
  executed(0x8000000000000000, 0xFD000000, 2);
  executed(0x2000000000000800, 0xF0000001, 1);
  executed(0x0000000000000100, 0xE3000003, 1);
  executed(0x7FFFFFFFFFFFFFFC, 0x25000001, 3000000000u);
  executed(0x0000000000000104, 0x00000000, 1);
  memory_value(0x6000000000000000) = 0x12345678;   // data, never run
  EXPECT_EQ(profiled(),
            "         1. 0000000000000100: e3000003 (SETL)\n"
            "         1. 0000000000000104: 00000000 (TRAP)\n" +
                skipped +
                "         1. 2000000000000800: f0000001 (JMP)\n" +
                skipped +
                "3000000000. 7ffffffffffffffc: 25000001 (SUBI)\n"
                // Adjacent across the sign bit: no mark.
                "         2. 8000000000000000: fd000000 (SWYM)\n");
}

TEST_F(profile_listing, only_a_gap_between_printed_tetras_is_marked) {
  struct gap_case {
    const char* name;
    std::vector<octabyte> addresses;
    std::vector<bool> marked;   // a mark before the tetra at that place
  };
  const gap_case cases[] = {
      {"adjacent", {0x100, 0x104, 0x108}, {false, false, false}},
      {"8 bytes apart", {0x100, 0x108}, {false, true}},
      {"first tetra far from 0", {0x1000, 0x1004}, {false, false}},
      {"first tetra at 0", {0x0, 0x4}, {false, false}},
      {"across a chunk border", {0x7FC, 0x800, 0x808}, {false, false, true}},
      {"last tetra of memory", {0xFFFFFFFFFFFFFFF8, 0xFFFFFFFFFFFFFFFC}, {false, false}},
  };
  for (const gap_case& c : cases) {
    SetUp();
    string want;
    for (size_t i = 0; i < c.addresses.size(); i++) {
      octabyte a = c.addresses[i];
      executed(a, 0xFD000000, 1);
      if (c.marked[i]) want += skipped;
      char line[64];
      std::snprintf(line, sizeof line, "         1. %016llx: fd000000 (SWYM)\n",
                    static_cast<unsigned long long>(a));
      want += line;
    }
    EXPECT_EQ(profiled(), want) << c.name;
  }
}

TEST_F(profile_listing, counts_and_opcode_names) {
  executed(0x100, 0xF8010000, 7);
  executed(0x104, 0x98000000, 12345);
  executed(0x110, 0xFF000000, 1);
  executed(0x108, 0xFB0000FF, 4294967295u);
  executed(0x10C, 0x5B00FFFB, 1000000000);
  EXPECT_EQ(profiled(),
            "         7. 0000000000000100: f8010000 (POP)\n"
            "     12345. 0000000000000104: 98000000 (LDVTS)\n"
            "4294967295. 0000000000000108: fb0000ff (UNSAVE)\n"
            "1000000000. 000000000000010c: 5b00fffb (PBNZB)\n"
            "         1. 0000000000000110: ff000000 (TRIP)\n");
}

TEST_F(profile_listing, an_empty_profile_and_an_empty_tree_print_nothing) {
  EXPECT_EQ(profiled(), "");
  renew();
  ::testing::internal::CaptureStdout();
  print_profile();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Source lines come before the tetras of their line; where a line was
// printed there is no mark, even across never-executed tetras; a tetra of
// a line already shown, or without a line, is marked as usual.
TEST_F(profile_listing, with_source_lines) {
  string a = add_source(0, "a.qxs", numbered_lines(20));
  string b = add_source(3, "b.qxs", numbered_lines(5, "beta "));
  profile.listing_on = true;
  profile.gap_limit = 3;
  executed(0x100, 0xE3000003, 1, 0, 2);
  executed(0x104, 0x25000001, 3, 0, 3);
  executed(0x10C, 0x5500FFFE, 3, 0, 4);    // after a never-executed tetra
  executed(0x114, 0x5500FFFE, 2, 0, 4);    // the same line again
  executed(0x118, 0xFD000000, 1);          // no line
  executed(0x120, 0xFD000000, 1, 0, 12);   // a line far on
  executed(0x124, 0xFD000000, 1, 0, 9);    // a line back
  executed(0x200, 0x00000000, 1, 3, 5);    // another file
  EXPECT_EQ(profiled(),
            "\"" + a + "\"\n" + listed_line(1, "text 1") + listed_line(2, "text 2") +
                "         1. 0000000000000100: e3000003 (SETL)\n" + listed_line(3, "text 3") +
                "         3. 0000000000000104: 25000001 (SUBI)\n" + listed_line(4, "text 4") +
                "         3. 000000000000010c: 5500fffe (PBPB)\n" + skipped +
                "         2. 0000000000000114: 5500fffe (PBPB)\n"
                "         1. 0000000000000118: fd000000 (SWYM)\n"
                "     ...\n" + listed_line(12, "text 12") +
                "         1. 0000000000000120: fd000000 (SWYM)\n"
                "--------\n" + listed_line(9, "text 9") +
                "         1. 0000000000000124: fd000000 (SWYM)\n" +
                // A fresh file: line 5 is more than 3 lines on, so alone.
                "\"" + b + "\"\n" + listed_line(5, "beta 5") +
                "         1. 0000000000000200: 00000000 (TRAP)\n");
}

// With the profile's listing off, lines are not looked at, whatever the
// trace listing did before (its last printed line does not hide a mark).
TEST_F(profile_listing, without_source_lines_marks_every_gap) {
  add_source(0, "a.qxs", numbered_lines(5));
  listing.on = true;
  listing.gap_limit = 3;
  listed(0, 2);   // the trace listing printed a line
  ASSERT_TRUE(listing.line_printed);
  profile.listing_on = false;
  executed(0x100, 0xFD000000, 1, 0, 1);
  executed(0x108, 0xFD000000, 1, 0, 3);
  EXPECT_EQ(profiled(),
            "         1. 0000000000000100: fd000000 (SWYM)\n" + skipped +
                "         1. 0000000000000108: fd000000 (SWYM)\n");
  EXPECT_FALSE(listing.on);
}

TEST_F(profile_listing, a_missing_source_warns_once_and_the_profile_goes_on) {
  const string missing = dir.file("gone.qxs");
  name_source(0, missing);
  profile.listing_on = true;
  profile.gap_limit = 3;
  executed(0x100, 0xFD000000, 1, 0, 1);
  executed(0x108, 0xFD000000, 1, 0, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(profiled(),
            "         1. 0000000000000100: fd000000 (SWYM)\n" + skipped +
                "         1. 0000000000000108: fd000000 (SWYM)\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: I can't open file " + missing + "; source listing omitted.\n");
}

TEST_F(profile_listing, the_reset_before_the_profile) {
  profile.gap_limit = 5;
  profile.listing_on = true;
  listing.gap_limit = 1;
  cycle.current_file = 3;
  cycle.current_line = 9;
  listing.shown_file = 3;
  listing.shown_line = -2;
  profile.last_printed_address = 0x100;
  profile.profile_printed = true;
  options.list_gap_limit = 1;
  const option_state said = options;
  reset_listing_for_profile();
  EXPECT_EQ(options, said);   // the options record is not the profile's to change
  EXPECT_EQ(cycle.current_file, -1);
  EXPECT_EQ(cycle.current_line, 0);
  EXPECT_EQ(listing.shown_file, -1);
  EXPECT_EQ(listing.shown_line, 0);
  EXPECT_EQ(listing.gap_limit, 5);
  EXPECT_TRUE(listing.on);
  EXPECT_EQ(profile.last_printed_address, 0xFFFFFFFFFFFFFFFFu);
  EXPECT_FALSE(profile.profile_printed);
}

}  // namespace
