// The memory dump, byte for byte: runs of an address and non-zero
// octabytes, separated and ended by zero octabytes, in unsigned address
// order, continuing across chunk boundaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "memory/dump.h"
#include "memory/memory.h"
#include "run.h"
#include "sim/options.h"
#include "fresh_simulator.h"

namespace {


// Big-endian bytes of a list of octabytes.
std::string octas(std::initializer_list<octabyte> os) {
  std::string out;
  for (octabyte o : os)
    for (int shift = 56; shift >= 0; shift -= 8) out += char((o >> shift) & 0xFF);
  return out;
}

// The whole dump of the present memory, as write_memory_dump makes it but
// without ending the process.
std::string dump_bytes(simulator& s) {
  std::FILE* f = std::tmpfile();
  s.dump.dump_expected = 1;
  dump_memory(s.memory, s.dump, f);
  dump_tetra(f, 0);
  dump_tetra(f, 0);
  std::string out;
  std::rewind(f);
  int c;
  while ((c = std::getc(f)) != EOF) out += char(c);
  std::fclose(f);
  return out;
}

struct dump_case {
  const char* name;
  std::vector<std::pair<octabyte, tetra>> stores;  // tetra stores, in order
  std::string expected;
};

std::vector<dump_case> cases() {
  return {
      {"nothing", {}, octas({0})},
      {"one_tetra_at_100",
       {{0x100, 0x12345678}},
       octas({0x100, 0x1234567800000000, 0})},
      {"tetra_at_104_is_the_octabyte_at_100",
       {{0x104, 0x9ABCDEF0}},
       octas({0x100, 0x000000009ABCDEF0, 0})},
      {"neighbours_form_one_run",
       {{0x100, 1}, {0x10C, 2}},
       octas({0x100, 0x0000000100000000, 0x0000000000000002, 0})},
      {"a_gap_starts_a_new_run",
       {{0x100, 1}, {0x110, 2}},
       octas({0x100, 0x0000000100000000, 0, 0x110, 0x0000000200000000, 0})},
      {"a_run_goes_on_across_chunks",
       {{0x7FC, 3}, {0x800, 4}},
       octas({0x7F8, 0x0000000000000003, 0x0000000400000000, 0})},
      {"a_whole_chunk_and_the_next",
       {},  // filled below
       ""},
      {"writing_zero_back_leaves_no_trace",
       {{0x200, 5}, {0x200, 0}, {0x300, 6}},
       octas({0x300, 0x0000000600000000, 0})},
      {"unsigned_address_order",
       {{0x6000000000000004, 0x61}, {0x4000000000000000, 0x40}, {0x8, 0x08},
        {0xFFFFFFFFFFFFFFF8, 0xFF}, {0x8000000000000000, 0x80}},
       octas({0x8, 0x0000000800000000, 0,
              0x4000000000000000, 0x0000004000000000, 0,
              0x6000000000000000, 0x0000000000000061, 0,
              0x8000000000000000, 0x0000008000000000, 0,
              0xFFFFFFFFFFFFFFF8, 0x000000FF00000000, 0})},
  };
}

class memory_dump : public ::testing::Test, public with_simulator {
 protected:
  std::string dump_bytes() { return ::dump_bytes(sim); }
};

TEST_F(memory_dump, byte_for_byte) {
  for (dump_case c : cases()) {
    SCOPED_TRACE(c.name);
    renew();
    // The root as start-up makes it: the first chunk of Pool_Segment.
    machine_setup::add_memory_root(memory);
    if (std::string(c.name) == "a_whole_chunk_and_the_next") {
      // Every octabyte of the chunk at #2000 and the first of #2800.
      std::string expected = octas({0x2000});
      for (octabyte a = 0x2000; a <= 0x2800; a += 8) {
        memory_value(a) = tetra(a);
        memory_value(a + 4) = 0xA0000000;
        expected += octas({(a << 32) | 0xA0000000});
      }
      c.expected = expected + octas({0});
    }
    for (auto [address, value] : c.stores) memory_value(address) = value;
    EXPECT_EQ(dump_bytes(), c.expected);
  }
}

TEST_F(memory_dump, only_values_are_written) {
  memory_tetra* t = find_tetra(0x100);
  t->count = 9;
  t->flags = exec_break;
  t->line = 4;
  find_tetra(0x108)->count = 1;  // executed but zero: not written
  EXPECT_EQ(dump_bytes(), octas({0}));
}

// The end of a dump run: the final zero octabyte, flushed, and exit code 1.
TEST(memory_dump_death, write_memory_dump_ends_with_code_1) {
  temp_dir dir;
  std::string path = dir.file("out.dump");
  EXPECT_EXIT(
      {
        simulator s;
        memory_value(s.memory, 0x100) = 0x12345678;
        s.options.dump_output = std::fopen(path.c_str(), "wb");
        write_memory_dump(s.memory, s.dump, s.options.dump_output);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(path), octas({0x100, 0x1234567800000000, 0}));
}

// A dump that cannot be written is not passed off as a finished one.
TEST(memory_dump_death, a_failed_write_is_not_a_finished_dump) {
  if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
    std::fclose(probe);
  } else {
    GTEST_SKIP() << "no /dev/full on this host";
  }
  EXPECT_EXIT(
      {
        simulator s;
        for (octabyte a = 0; a < 0x10000; a += 8) memory_value(s.memory, a) = 1;
        s.options.dump_output = std::fopen("/dev/full", "wb");
        write_memory_dump(s.memory, s.dump, s.options.dump_output);
      },
      ::testing::ExitedWithCode(254), "^Panic: Can't write the dump file!\n$");
}

}  // namespace
