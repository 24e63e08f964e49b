// Hostile object files: a valid file with every item kind, damaged by a
// seeded series of random mutations (bytes changed, items and random
// tetras inserted, tetras deleted, the file cut, odd-length junk), is
// given to the real executable with -D. Each run must end as a loaded file
// (the dump, exit 1) or as a bad object file (252 with its message):
// never a crash, a hang or another ending. The seed is printed on failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "qxo_writer.h"
#include "run.h"

namespace {

std::string base_file() {
  qxo_writer w;
  w.preamble(0x12345678, 1)
      .loc(0x2000000000000100)
      .file(1, "ab.qxs")
      .line(5)
      .data({0xE3000001})
      .quote(0x98010002)
      .skip(8)
      .fixo(0x200)
      .fixr(2)
      .fixrx(24, 0x3)
      .fixrx(16, 0x0100FFFF)
      .special_data(3, {1, 2})
      .quote(0x98000000)
      .file_again(1)
      .line(1)
      .loc(0x100)
      .data({0xF0000000})
      .postamble(250, std::vector<std::uint64_t>(6, 0x2000000000000000));
  return w.bytes();
}

const std::uint32_t item_tetras[] = {
    0x98000000, 0x98000001, 0x98010001, 0x98010002, 0x98020010, 0x98030002,
    0x98040001, 0x98050010, 0x98050018, 0x98060001, 0x98060000, 0x98070001,
    0x98080000, 0x98090100, 0x980A0020, 0x980A00FF, 0x98FFFFFF,
};

std::string tetra_bytes(std::uint32_t t) {
  return {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

std::string mutate(std::string b, std::mt19937& rng) {
  int count = 1 + int(rng() % 6);
  for (int m = 0; m < count; m++) {
    std::size_t at = b.empty() ? 0 : (rng() % b.size()) & ~std::size_t(3);
    switch (rng() % 5) {
      case 0:
        if (!b.empty()) b[rng() % b.size()] = char(rng());
        break;
      case 1:
        b.insert(at, tetra_bytes(rng() % 10 < 7 ? item_tetras[rng() % std::size(item_tetras)]
                                                : std::uint32_t(rng())));
        break;
      case 2:
        if (at < b.size()) b.erase(at, 4 * (1 + rng() % 3));
        break;
      case 3:
        b.resize(rng() % (b.size() + 1));
        break;
      default: {
        std::string junk(1 + rng() % 8, '\0');
        for (char& c : junk) c = char(rng());
        b.insert(at, junk);
      }
    }
  }
  return b;
}

std::uint32_t seed_from_environment() {
  const char* text = std::getenv("RARIZAV_LOADER_SEED");
  if (text && *text) return std::uint32_t(std::strtoul(text, nullptr, 0));
  return std::random_device{}();
}

TEST(loader_mutation, damaged_files_load_or_are_refused) {
  const std::uint32_t seed = seed_from_environment();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with RARIZAV_LOADER_SEED=" +
               std::to_string(seed) + ")");
  std::mt19937 rng(seed);
  temp_dir dir;
  const std::string base = base_file();
  const std::string object = dir.file("m.qxo");
  const std::string dump_option = "-D" + dir.file("m.dump");
  for (int k = 0; k < 200; k++) {
    std::string file = mutate(base, rng);
    write_file(object, file);
    run_result r = run_process({RARIZAV_PATH, dump_option, object});
    if (r.status == 1) {
      EXPECT_EQ(r.err, "") << "case " << k;
    } else {
      EXPECT_EQ(r.status, 252) << "case " << k << ": " << r.err;
      EXPECT_EQ(r.err, "Bad object file! (Try running ZOVided.)\n") << "case " << k;
    }
    if (HasFailure()) {
      std::string hex;
      for (unsigned char c : file) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
      FAIL() << "case " << k << " failed on the file " << hex;
    }
  }
}

}  // namespace
