// Start-up called in-process: the machine state it leaves for the first
// instruction (registers, entry address, ring, line buffer).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/machine.h"
#include "io/sim_io.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "qxo_writer.h"
#include "run.h"
#include "sim/options.h"
#include "sim/startup.h"
#include "fresh_simulator.h"
#include "startup_setup.h"

namespace {

class startup_unit : public ::testing::Test, public with_simulator {
 protected:
  temp_dir dir;
  // A member and not a local of start(), so the strings stay alive while a test inspects what
  // start-up left behind.
  std::vector<std::string> words;

  void reset() { renew(); }
  // Writes the object file and runs start-up with `options_words`, the
  // file and `args`.
  void start(const std::string& object, std::vector<std::string> option_words,
             std::vector<std::string> args = {}) {
    write_file(dir.file("p.qxo"), object);
    words = option_words;
    words.push_back(dir.file("p.qxo"));
    words.insert(words.end(), args.begin(), args.end());
    startup_setup::start_with(sim, words);
  }
};


// `at_90` is used only when `load_at_90` is set, which keeps a zero loaded at 0x90 apart from
// nothing loaded there.
struct entry_case {
  const char* name;
  bool load_at_90;
  std::uint32_t at_90;
  std::uint64_t postamble_entry;
  octabyte next_address;
};

// A nonzero tetra at 0x90 makes 0x90 the first address; otherwise the last postamble value is
// taken as it is, even when it is 0. The second row shows that the value decides, not whether
// something was loaded.
const entry_case entry_cases[] = {
    {"nothing_at_90", false, 0, 0x100, 0x100},
    {"zero_loaded_at_90", true, 0, 0x100, 0x100},
    {"nonzero_at_90", true, 0xF0000004, 0x100, 0x90},
    {"nonzero_at_90_beats_any_entry", true, 1, 0x2000000000000000, 0x90},
    {"entry_zero", false, 0, 0, 0},
};

TEST_F(startup_unit, entry_address_rule) {
  for (const entry_case& c : entry_cases) {
    SCOPED_TRACE(c.name);
    reset();
    qxo_writer b;
    b.preamble_plain();
    b.loc(0x100).data({0xF0000000});
    if (c.load_at_90) b.loc(0x90).data({c.at_90});
    start(b.postamble(255, {c.postamble_entry}).bytes(), {});
    EXPECT_EQ(cycle.next_address, c.next_address);
    EXPECT_EQ(machine.g[255], 0x6000000000000080u);
  }
}

TEST_F(startup_unit, registers_for_the_first_instruction) {
  for (int G : {255, 32, 100}) {
    SCOPED_TRACE(G);
    reset();
    std::vector<std::uint64_t> globals(size_t(256 - G), 7);
    globals.back() = 0x100;
    start(qxo_writer{}.preamble_plain().postamble(G, globals).bytes(), {"-t3"}, {"arg"});
    octabyte want_special[32] = {};
    want_special[rK] = 0xffffffffffffffff;
    want_special[rN] = 0x010001003a12cf0e;
    want_special[rT] = 0x8000000500000000;
    want_special[rTT] = 0x8000000600000000;
    want_special[rV] = 0x369c200400000000;
    want_special[rX] = 0xFB0000FF;
    for (int k = 0; k < 32; k++) EXPECT_EQ(machine.g[k], want_special[k]) << special_register_names[k];
    EXPECT_EQ(machine.g[255], 0x6000000000000878 - 8 * octabyte(G));
    for (int k = 32; k < 255; k++) EXPECT_EQ(machine.g[k], 0u) << k;  // loaded only by the UNSAVE
    EXPECT_EQ(machine.G, G);
    EXPECT_EQ(machine.L, 0);
    EXPECT_TRUE(cycle.resuming);
    EXPECT_EQ(cycle.resume_kind, 0);
    EXPECT_EQ(cycle.next_address, 0x100u);
    EXPECT_EQ(cycle.current_line, 0);
    EXPECT_EQ(machine.rounding_mode, 4);
    EXPECT_EQ(options.trace_count_limit, 3u);
    EXPECT_EQ(startup.arg_count, 2);
    EXPECT_EQ(startup.first_program_arg, 2);
    // The context's (G, rA) octabyte is where $255 points.
    EXPECT_EQ(memory_value(machine.g[255]), tetra(G) << 24);
    EXPECT_EQ(memory_value(0x6000000000000004), 2u);
  }
}

TEST_F(startup_unit, words_after_the_program_file_are_not_options) {
  start(qxo_writer{}.preamble_plain().postamble(255, {0x100}).bytes(), {"-s"}, {"-t5", "-i"});
  EXPECT_TRUE(options.stats_after_trace);
  EXPECT_EQ(options.trace_count_limit, 0u);
  EXPECT_FALSE(options.interactive_mode);
  EXPECT_EQ(startup.arg_count, 3);
  // first_program_arg is the index of the program file itself, so the first word after it is one
  // further on.
  EXPECT_STREQ(startup.arg_vector[startup.first_program_arg + 1], "-t5");
}

struct size_case {
  const char* option;
  int ring_size;
  int line_buffer_length;
};

// Sizes below the minimum, and words that are no number, end at a ring of 256 and a line buffer of
// 72. The buffer gets one entry more than its size, so -b100 gives 101 and -b10 gives 73.
const size_case size_cases[] = {
    {"-t0", 256, 73},     {"-c100", 256, 73},  {"-c512", 512, 73},    {"-c0", 256, 73},
    {"-cx", 256, 73},     {"-c-1024", 256, 73}, {"-c4096", 4096, 73}, {"-b10", 256, 73},
    {"-b72", 256, 73},    {"-b100", 256, 101}, {"-bz", 256, 73},
};

TEST_F(startup_unit, ring_and_line_buffer_sizes) {
  for (const size_case& c : size_cases) {
    SCOPED_TRACE(c.option);
    reset();
    start(qxo_writer{}.preamble_plain().postamble(255, {0x100}).bytes(), {c.option});
    EXPECT_EQ(machine.local_ring_size, c.ring_size);
    EXPECT_EQ(options.local_ring_size, c.ring_size);
    // A power of two less one has all its low bits set, so masking wraps an index: 512 gives
    // 0x1FF.
    EXPECT_EQ(machine.local_ring_mask, tetra(c.ring_size - 1));
    ASSERT_NE(machine.l, nullptr);
    // ASSERT stops at the first wrong entry, where EXPECT could report thousands.
    for (int k = 0; k < c.ring_size; k++) ASSERT_EQ(machine.l[k], 0u) << k;
    EXPECT_EQ(listing.line_buffer_length, size_t(c.line_buffer_length));
    EXPECT_EQ(options.line_buffer_size, c.line_buffer_length - 1);
    ASSERT_NE(listing.line_buffer, nullptr);
    for (int k = 0; k < c.line_buffer_length; k++) ASSERT_EQ(listing.line_buffer[k], 0) << k;
  }
}

}  // namespace
