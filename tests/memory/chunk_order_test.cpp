// An object file can give its chunks an order that makes the memory tree
// one long chain: each chunk's key ranks among the keys as its stamp
// ranks among the stamps. Such a file must load, run and be profiled and
// dumped in time proportional to its size and without deep recursion: a
// chain of 80,000 chunks (a 1.3 MB file) under a 512 KiB stack and a CPU
// limit that only a walk down the chain for every chunk would exceed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "memory/memory.h"
#include "qxo_writer.h"
#include "run.h"

namespace {

constexpr int chain_chunks = 80000;
constexpr std::uint64_t chain_base = 0x0000000100000000;

// The file: the start-up root takes the first stamp, so loaded chunk k
// (from 1) takes first_stamp + k * stamp_step; each gets one tetra, k.
std::string chain_program() {
  std::vector<tetra> stamps(chain_chunks);
  for (int k = 0; k < chain_chunks; k++) stamps[k] = tetra(first_stamp + tetra(k + 1) * stamp_step);
  std::vector<int> by_stamp(chain_chunks);
  for (int k = 0; k < chain_chunks; k++) by_stamp[k] = k;
  std::sort(by_stamp.begin(), by_stamp.end(), [&](int a, int b) { return stamps[a] < stamps[b]; });
  std::vector<int> rank(chain_chunks);
  for (int r = 0; r < chain_chunks; r++) rank[by_stamp[r]] = r;
  qxo_writer w;
  w.preamble_plain();
  for (int k = 0; k < chain_chunks; k++)
    w.loc(chain_base + std::uint64_t(rank[k]) * chunk_bytes).data({std::uint32_t(k + 1)});
  w.loc(0x100).data({0xFD000000});   // SWYM; the zero after it is Halt
  w.postamble(255, {0x100});
  return w.bytes();
}

TEST(chunk_order, a_chain_of_chunks_loads_profiles_and_dumps_in_linear_time) {
  temp_dir dir;
  const std::string program = dir.file("chain.qxo");
  write_file(program, chain_program());
  const std::string limits = "ulimit -s 512 && ulimit -t 20 && exec ";
  const run_result profiled = run_process(
      {"/bin/sh", "-c", limits + "\"$0\" -P \"$1\"", RARIZAV_PATH, program});
  ASSERT_EQ(profiled.status, 0) << profiled.err;
  EXPECT_NE(profiled.out.find("         1. 0000000000000100: fd000000 (SWYM)\n"), std::string::npos);
  const std::string dump = dir.file("chain.dump");
  const run_result dumped = run_process(
      {"/bin/sh", "-c", limits + "\"$0\" -D\"$1\" \"$2\"", RARIZAV_PATH, dump, program});
  ASSERT_EQ(dumped.status, 1) << dumped.err;
  // Every chunk's tetra is in the dump, in address order: after the
  // program's run at #100, one run for each chunk (a zero octabyte, the
  // address, the octabyte), then the start-up's runs in the pool and
  // stack segments.
  const std::string bytes = read_file(dump);
  ASSERT_GT(bytes.size(), 16 + std::size_t(chain_chunks) * 24);
  auto octa_at = [&](std::size_t i) {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; k++) v = v << 8 | std::uint8_t(bytes[i + k]);
    return v;
  };
  EXPECT_EQ(octa_at(0), 0x100u);
  EXPECT_EQ(octa_at(8), 0xFD00000000000000u);
  for (int r = 0; r < chain_chunks; r += 997) {
    const std::size_t run = 16 + std::size_t(r) * 24;
    EXPECT_EQ(octa_at(run), 0u);
    EXPECT_EQ(octa_at(run + 8), chain_base + std::uint64_t(r) * chunk_bytes);
  }
}

}  // namespace
