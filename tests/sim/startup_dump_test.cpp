// Start-up seen through the -D dump: the program's tetras, the start
// context in Stack_Segment and the argument image in Pool_Segment, byte for
// byte, with the expected image computed here from the layout rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dump_reader.h"
#include "qxo_writer.h"
#include "run.h"

namespace {

using octa = std::uint64_t;
using tetra = std::uint32_t;

// Simulated memory as the test expects it, by aligned octabyte.
struct expected_memory {
  std::map<octa, octa> octabytes;
  void put_tetra(octa address, tetra t) {
    octa& o = octabytes[address & ~octa(7)];
    if (address & 4) o = (o & 0xFFFFFFFF00000000) | t;
    else o = (o & 0xFFFFFFFF) | (octa(t) << 32);
  }
  void put_octa(octa address, octa v) { octabytes[address] = v; }
  void put_byte(octa address, unsigned char b) {
    octa& o = octabytes[address & ~octa(7)];
    int shift = 8 * (7 - int(address & 7));
    o = (o & ~(octa(0xFF) << shift)) | (octa(b) << shift);
  }
  std::map<octa, octa> nonzero() const {
    std::map<octa, octa> m;
    for (auto [a, v] : octabytes)
      if (v) m[a] = v;
    return m;
  }
};

// The start context: argc, the pointer address, rL = 2, $G..$255, (G, rA).
void add_start_context(expected_memory& m, int argc, int G, const std::vector<octa>& globals) {
  m.put_tetra(0x6000000000000004, tetra(argc));
  m.put_octa(0x6000000000000008, 0x4000000000000008);
  m.put_tetra(0x6000000000000014, 2);
  for (size_t k = 0; k < globals.size(); k++) m.put_octa(0x6000000000000018 + 8 * k, globals[k]);
  octa top = 0x6000000000000018 + 8 * (256 - octa(G)) + 8 * 12;
  EXPECT_EQ(top, 0x6000000000000878 - 8 * octa(G));
  m.put_tetra(top, tetra(G) << 24);
}

// The argument image: pointers from #4000000000000008, strings after the
// zero that ends them, each on a multiple of 8 with at least one zero byte
// after it; the first free address at #4000000000000000.
void add_argument_image(expected_memory& m, const std::vector<std::string>& args) {
  octa pointer = 0x4000000000000008;
  octa string = pointer + 8 * (args.size() + 1);
  for (const std::string& a : args) {
    m.put_octa(pointer, string);
    for (size_t j = 0; j < a.size(); j++) m.put_byte(string + j, static_cast<unsigned char>(a[j]));
    pointer += 8;
    string += (a.size() / 8 + 1) * 8;
  }
  m.put_octa(0x4000000000000000, string);
}

struct dump_case {
  const char* name;
  std::string file;                 // object file name in the folder
  std::vector<std::string> words;   // after rarizav -D<dump>
  std::vector<std::string> args;    // the simulated program's arguments
  int G;
};

std::vector<octa> globals_for(int G) {
  std::vector<octa> v;
  for (int k = G; k < 256; k++) v.push_back((octa(k) << 40) | 0xAB00 | octa(k));
  v.back() = 0x100;  // $255: the entry address
  return v;
}

const dump_case dump_cases[] = {
    {"suffix_added_argument_unsuffixed", "hello.qxo", {"hello"}, {"hello"}, 255},
    {"eight_characters_take_sixteen_bytes", "abcd.qxo", {"abcd.qxo"}, {"abcd.qxo"}, 255},
    {"several_arguments_and_a_dash_word", "abcd.qxo",
     {"abcd", "x", "-t5", "seven77", "sixteen-sixteen!", "nine-nine"},
     {"abcd", "x", "-t5", "seven77", "sixteen-sixteen!", "nine-nine"}, 32},
    {"options_before_the_file_are_not_arguments", "p.qxo", {"-t3", "-c512", "-s", "p", "-i"},
     {"p", "-i"}, 32},
    {"global_threshold_200", "p.qxo", {"p"}, {"p"}, 200},
};

TEST(startup_dump, memory_image_matches_the_layout) {
  for (const dump_case& c : dump_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::vector<octa> globals = globals_for(c.G);
    qxo_writer b;
    b.preamble_plain();
    b.loc(0x100).data({0x8F000102, 0x12345678, 0x00000001});
    b.loc(0x2000000000000008).data({0xCAFEF00D});
    write_file(dir.file(c.file), b.postamble(c.G, globals).bytes());

    std::vector<std::string> argv = {RARIZAV_PATH, "-D" + dir.file("out.dump")};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    run_result r = run_process(argv, "", dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    expected_memory want;
    want.put_tetra(0x100, 0x8F000102);
    want.put_tetra(0x104, 0x12345678);
    want.put_tetra(0x108, 0x00000001);
    want.put_tetra(0x2000000000000008, 0xCAFEF00D);
    add_start_context(want, int(c.args.size()), c.G, globals);
    add_argument_image(want, c.args);

    dump_reader::dump_contents got = dump_reader::read_dump(read_file(dir.file("out.dump")));
    EXPECT_TRUE(got.well_formed);
    EXPECT_EQ(got.octabytes, want.nonzero());
  }
}

// The bytes of one case written out by hand: hello, G = 255.
TEST(startup_dump, hello_argument_image_by_hand) {
  temp_dir dir;
  write_file(dir.file("hello.qxo"), qxo_writer{}.preamble_plain().postamble(255, {0x100}).bytes());
  run_result r = run_process({RARIZAV_PATH, "-D" + dir.file("d"), "hello"}, "", dir.path);
  ASSERT_EQ(r.status, 1) << r.err;
  const unsigned char expected[] = {
      0x40, 0, 0, 0, 0, 0, 0, 0x00,  // run at #4000000000000000
      0x40, 0, 0, 0, 0, 0, 0, 0x20,  //   first free pool address
      0x40, 0, 0, 0, 0, 0, 0, 0x18,  //   argv[0]
      0, 0, 0, 0, 0, 0, 0, 0,        // end of run (argv[1] is zero)
      0x40, 0, 0, 0, 0, 0, 0, 0x18,  // run at #4000000000000018
      'h', 'e', 'l', 'l', 'o', 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0,
      0x60, 0, 0, 0, 0, 0, 0, 0x00,  // run at #6000000000000000
      0, 0, 0, 0, 0, 0, 0, 1,        //   argc
      0x40, 0, 0, 0, 0, 0, 0, 0x08,  //   argv
      0, 0, 0, 0, 0, 0, 0, 2,        //   rL
      0, 0, 0, 0, 0, 0, 1, 0,        //   $255
      0, 0, 0, 0, 0, 0, 0, 0,
      0x60, 0, 0, 0, 0, 0, 0, 0x80,  // run at #6000000000000080
      0xFF, 0, 0, 0, 0, 0, 0, 0,     //   G = 255, rA = 0
      0, 0, 0, 0, 0, 0, 0, 0,
  };
  EXPECT_EQ(read_file(dir.file("d")), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// Start-up writes only its own tetras of the context: what the program
// loaded into the other tetras of Stack_Segment stays, what it loaded into
// the written ones is replaced (not combined).
TEST(startup_dump, loaded_stack_data_outside_the_context_parts_is_kept) {
  temp_dir dir;
  qxo_writer w;
  w.preamble_plain()
      .loc(0x6000000000000000)
      .data({0x11111111, 0x22222222,   // argc's octabyte: high kept, low replaced
             0x33333333, 0x44444444,   // the argument pointer: both replaced
             0x55555555, 0x66666666,   // rL's octabyte: high kept, low replaced
             0x77777777, 0x88888888,   // $255: replaced by the postamble
             0x99999999})              // the saved specials: kept
      .loc(0x6000000000000080)
      .data({0xAAAAAAAA, 0xBBBBBBBB});  // (G, rA): high replaced, low kept
  write_file(dir.file("p.qxo"), w.postamble(255, {0x100}).bytes());
  run_result r = run_process({RARIZAV_PATH, "-D" + dir.file("d"), "p"}, "", dir.path);
  ASSERT_EQ(r.status, 1) << r.err;
  expected_memory want;
  add_start_context(want, 1, 255, {0x100});
  add_argument_image(want, {"p"});
  want.put_tetra(0x6000000000000000, 0x11111111);
  want.put_tetra(0x6000000000000010, 0x55555555);
  want.put_tetra(0x6000000000000020, 0x99999999);
  want.put_tetra(0x6000000000000084, 0xBBBBBBBB);
  dump_reader::dump_contents got = dump_reader::read_dump(read_file(dir.file("d")));
  EXPECT_TRUE(got.well_formed);
  EXPECT_EQ(got.octabytes, want.nonzero());
}

// Twenty-three words are accepted; the argument image then has 21 of them.
TEST(startup_dump, twenty_three_words_are_accepted) {
  temp_dir dir;
  write_file(dir.file("p.qxo"), qxo_writer{}.preamble_plain().postamble(255, {0x100}).bytes());
  std::vector<std::string> argv = {RARIZAV_PATH, "-D" + dir.file("d"), "p"};
  std::vector<std::string> args = {"p"};
  for (int k = 0; k < 21; k++) {
    argv.push_back("a" + std::to_string(k));
    args.push_back(argv.back());
  }
  ASSERT_EQ(argv.size(), 24u);
  run_result r = run_process(argv, "", dir.path);
  ASSERT_EQ(r.status, 1) << r.err;
  expected_memory want;
  add_start_context(want, 22, 255, {0x100});
  add_argument_image(want, args);
  dump_reader::dump_contents got = dump_reader::read_dump(read_file(dir.file("d")));
  EXPECT_TRUE(got.well_formed);
  EXPECT_EQ(got.octabytes, want.nonzero());
}

}  // namespace
