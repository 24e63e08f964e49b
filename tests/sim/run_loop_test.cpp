// The run loop and the end of run through the real executable, with a
// program whose only instruction is TRAP 0,0,0 (Halt) at #100.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/machine.h"
#include "fresh_simulator.h"
#include "platform/process.h"
#include "qxo_writer.h"
#include "run.h"
#include "sim/options.h"
#include "sim/run_loop.h"
#include "trace/listing.h"
#include "trace/profile.h"

namespace {

// TRAP costs 5 oops and no mems; the inserted UNSAVE is not counted.
const std::string halted_statistics =
    "  1 instruction, 0 mems, 5 oops; 0 good guesses, 0 bad\n"
    "  (halted at location #0000000000000100)\n";
const std::string prompt = "qoxu> ";

struct run_case {
  const char* name;
  std::vector<std::string> options;
  std::string out;
  std::string err;
};

// Standard input is empty: at the debugger's prompt its end means "q".
const run_case run_cases[] = {
    {"halt_prints_nothing", {}, "", ""},
    {"quiet", {"-q"}, "", ""},
    {"statistics_at_the_end", {"-s"}, halted_statistics, ""},
    {"verbose_then_quiet", {"-v", "-q"}, "", ""},
    // -i: the debugger is entered before the first instruction; the end of
    // its input ends the run with the statistics and the location line.
    {"interactive_before_the_first_instruction", {"-i"},
     prompt +
         "  0 instructions, 0 mems, 0 oops; 0 good guesses, 0 bad\n"
         "  (now at location #0000000000000100)\n",
     ""},
    // -I: the debugger is entered after the first stop, the Halt.
    {"interact_after_the_halt", {"-I"}, prompt + halted_statistics, ""},
    // A -D file that cannot be opened: the program runs normally.
    {"dump_file_cannot_be_opened", {"-D/no/such/folder/x.dump"}, "",
     "Sorry, I can't open file /no/such/folder/x.dump!\n"},
    {"stdin_file_cannot_be_opened", {"-fmissing.txt"}, "", "Sorry, I can't open file missing.txt!\n"},
    {"ring_of_512", {"-c512", "-b10", "-s"}, halted_statistics, ""},
};

TEST(run_loop, end_of_run_by_options) {
  temp_dir dir;
  write_file(dir.file("halt.qxo"), halt_program());
  for (const run_case& c : run_cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("halt");
    run_result r = run_process(argv, "", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// -P: the profile after its heading, then the statistics with the location
// line. (What the profile itself prints is the profile's own business.)
TEST(run_loop, profile_then_statistics) {
  temp_dir dir;
  write_file(dir.file("halt.qxo"), halt_program());
  run_result r = run_process({RARIZAV_PATH, "-P", "halt"}, "", dir.path);
  EXPECT_EQ(r.status, 0);
  const std::string heading = "\nProgram profile:\n";
  ASSERT_GE(r.out.size(), heading.size() + halted_statistics.size()) << r.out;
  EXPECT_EQ(r.out.substr(0, heading.size()), heading);
  EXPECT_EQ(r.out.substr(r.out.size() - halted_statistics.size()), halted_statistics);
}

// The interrupt handler only sets the interrupt request of the simulator
// it serves, and stays installed; a simulator that goes away is no longer
// served.
TEST(run_loop, interrupt_sets_the_request_and_stays_installed) {
  auto previous = std::signal(SIGINT, on_interrupt);
  {
    simulator served, other;
    serve_signals(&served.signals);
    std::signal(SIGINT, on_interrupt);
    for (int k = 0; k < 2; k++) {
      clear_interrupt_request(served);
      std::raise(SIGINT);
      EXPECT_TRUE(interrupt_requested(served));
      EXPECT_FALSE(interrupt_requested(other));
      struct sigaction now {};
      sigaction(SIGINT, nullptr, &now);
      EXPECT_EQ(now.sa_handler, &on_interrupt);
    }
  }
  std::raise(SIGINT);   // serves nobody now: nothing is written
  std::signal(SIGINT, previous);
}

// Before the profile: nothing shown yet, and the profile's listing
// settings in force for the listing.
TEST(run_loop, listing_state_reset_for_the_profile) {
  simulator s;
  listing_state& listing = s.listing;
  profile_state& profile = s.profile;
  cycle_state& cycle = s.cycle;
  profile.gap_limit = 5;
  profile.listing_on = true;
  listing.gap_limit = 1;
  listing.on = false;
  cycle.current_file = 3;
  cycle.current_line = 9;
  listing.shown_file = 2;
  listing.shown_line = -4;
  profile.last_printed_address = 0x100;
  reset_listing_for_profile(s);
  EXPECT_EQ(cycle.current_file, -1);
  EXPECT_EQ(cycle.current_line, 0);
  EXPECT_EQ(listing.shown_file, -1);
  EXPECT_EQ(listing.shown_line, 0);
  EXPECT_EQ(listing.gap_limit, 5);
  EXPECT_TRUE(listing.on);
  EXPECT_EQ(profile.last_printed_address, 0xffffffffffffffffu);
}

}  // namespace
