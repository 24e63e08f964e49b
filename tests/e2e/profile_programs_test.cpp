// The profile through the real simulator: -P, -L with its gap limits, -v,
// and the profile's listing with a missing source file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loop_program.h"

namespace {

using std::string;

const string heading = "\nProgram profile:\n";
const string statistics_start = "  9 instructions, 0 mems, ";
const string sub = head(3, 0x104, 0x25000001, "SUBI");
const string pbp = head(3, 0x108, 0x5500ffff, "PBPB");
const string never = string(never_executed) + "\n";

// What follows the heading up to the statistics, which must follow it.
string profile_of(const run_result& r) {
  size_t at = r.out.find(heading);
  if (at == string::npos) return "(no profile heading)";
  size_t from = at + heading.size();
  size_t end = r.out.find(statistics_start, from);
  if (end == string::npos) return "(no statistics after the profile)";
  return r.out.substr(from, end - from);
}

TEST(profile_programs, profiles_with_and_without_source_lines) {
  loop_program p;
  struct profile_case {
    std::vector<string> options;
    string profile;
  };
  const profile_case cases[] = {
      // Without lines the never-run SWYM is marked.
      {{"-P"}, joined({setl, sub, pbp, jmp, never, trap})},
      // With lines (-L is -L3) a printed line stands in for the mark.
      {{"-L"}, joined({p.name_line, L(1), L(2), L(3), setl, L(4), sub, L(5), pbp, L(6), jmp, skip,
                       L(12), trap})},
      {{"-L0"}, joined({p.name_line, L(3), setl, L(4), sub, L(5), pbp, L(6), jmp, skip, L(12), trap})},
      // Five lines skipped between JMP and TRAP: marked at -L4, filled at -L5.
      {{"-L4"}, joined({p.name_line, L(1), L(2), L(3), setl, L(4), sub, L(5), pbp, L(6), jmp, skip,
                        L(12), trap})},
      {{"-L5"}, joined({p.name_line, L(1), L(2), L(3), setl, L(4), sub, L(5), pbp, L(6), jmp, L(7),
                        L(8), L(9), L(10), L(11), L(12), trap})},
      // The trace's listing leaves its last line printed; the profile
      // without lines still marks the gap.
      {{"-t100", "-l", "-P"}, joined({setl, sub, pbp, jmp, never, trap})},
      // The trace's listing was at line 12; the profile's starts afresh.
      {{"-t100", "-l", "-L0"},
       joined({p.name_line, L(3), setl, L(4), sub, L(5), pbp, L(6), jmp, skip, L(12), trap})},
  };
  for (const profile_case& c : cases) {
    string label;
    for (const string& o : c.options) label += o + " ";
    run_result r = p.run(c.options);
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_EQ(profile_of(r), c.profile) << label;
  }
  // -P alone prints nothing before the heading.
  run_result r = p.run({"-P"});
  EXPECT_EQ(r.out.substr(0, heading.size()), heading);
}

// -v: everything traced with a gap limit of 10, and a profile with lines
// and the same limit.
TEST(profile_programs, verbose_lists_with_gap_limit_ten) {
  loop_program p;
  run_result r = p.run({"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const string lines_1_to_3 = joined({p.name_line, L(1), L(2), L(3)});
  const string lines_7_to_12 = joined({L(7), L(8), L(9), L(10), L(11), L(12)});
  EXPECT_EQ(profile_of(r), joined({lines_1_to_3, setl, L(4), sub, L(5), pbp, L(6), jmp,
                                   lines_7_to_12, trap}));

  const string back = string(back_marker) + "\n";
  auto traced_sub = [](unsigned n) { return head(n, 0x104, 0x25000001, "SUBI"); };
  auto traced_pbp = [](unsigned n) { return head(n, 0x108, 0x5500ffff, "PBPB"); };
  string trace_part = r.out.substr(0, r.out.find(heading));
  EXPECT_EQ(listing_and_heads(trace_part),
            joined({lines_1_to_3, setl, L(4), traced_sub(1), L(5), traced_pbp(1), back, L(4),
                    traced_sub(2), L(5), traced_pbp(2), back, L(4), traced_sub(3), L(5),
                    traced_pbp(3), L(6), jmp, lines_7_to_12, trap}));
}

// A missing source: each listing that tries it says so once, the trace's
// and the profile's; the profile goes on without lines.
TEST(profile_programs, a_missing_source_leaves_the_profile_without_lines) {
  loop_program p;
  ASSERT_EQ(std::remove(p.qxs.c_str()), 0);
  const string warning = "Warning: I can't open file " + p.qxs + "; source listing omitted.\n";
  const string plain = joined({setl, sub, pbp, jmp, never, trap});

  run_result r = p.run({"-L"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning);
  EXPECT_EQ(profile_of(r), plain);

  r = p.run({"-t100", "-l", "-L"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning + warning);
  EXPECT_EQ(profile_of(r), plain);
}

}  // namespace
