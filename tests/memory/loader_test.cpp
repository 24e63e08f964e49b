// The object-file loader: every item kind, the postamble, a table of
// defective files (one per defect), hostile addresses and sizes, and a
// valid file cut at every length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/machine.h"
#include "memory/loader.h"
#include "memory/memory.h"
#include "qxo_writer.h"
#include "fresh_simulator.h"

namespace {

const char bad_object_pattern[] = "^Bad object file! \\(Try running ZOVided\\.\\)\n$";
constexpr int bad_object_status = 252;  // -4 as a shell sees it

// Loads `bytes` as an object file into the simulator; the file position
// after loading is returned, to show that nothing after the postamble's
// values was read.
long load(simulator& s, const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  if (!f) return -1;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  load_object_file(s.memory, s.loader, f);
  long at = std::ftell(f);
  std::fclose(f);
  return at;
}

// A tail that ends any file well: postamble with G = 255 and $255.
qxo_writer& finish(qxo_writer& w, octabyte entry = 0x100) { return w.postamble(255, {entry}); }

class loader_test : public ::testing::Test, public with_simulator {
 protected:
  long load(const std::string& bytes) { return ::load(sim, bytes); }
  tetra at(octabyte address) { return memory_value(address); }
  void reset_state() { renew(); }
};

TEST_F(loader_test, smallest_file) {
  qxo_writer w;
  w.preamble_plain().postamble(255, {0x0000000012345678});
  std::string bytes = w.bytes();
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(load(bytes), 16);
  EXPECT_EQ(loader.G, 255);
  EXPECT_TRUE(loader.postamble_seen);
  EXPECT_EQ(loader.object_file_time, 0xFFFFFFFFu);
  EXPECT_EQ(loader.entry_address, 0x12345678u);
  EXPECT_EQ(at(0x6000000000000018), 0u);
  EXPECT_EQ(at(0x600000000000001C), 0x12345678u);
  EXPECT_EQ(loader.load_location, 0u);
  // Nothing else was loaded: only the start context's chunk exists.
  EXPECT_EQ(memory_tree()->key, 0x6000000000000000u);
  EXPECT_EQ(memory_tree()->left, nullptr);
  EXPECT_EQ(memory_tree()->right, nullptr);
}

TEST_F(loader_test, preamble_time_and_ignored_tetras) {
  qxo_writer w;
  w.item(0x09, 1, 2).tetra(0x5F5E0FF1).tetra(0x98FFFFFF);  // the ignored one may look like an item
  finish(w);
  load(w.bytes());
  EXPECT_EQ(loader.object_file_time, 0x5F5E0FF1u);
  EXPECT_EQ(loader.G, 255);
}

TEST_F(loader_test, data_quote_location_and_skip) {
  qxo_writer w;
  w.preamble_plain()
      .data({0x11111111})             // at 0
      .quote(0x98010002)              // at 4, loaded as data
      .loc(0x2000000000000100)        // long form
      .data({0x22222222})
      .item(0x01, 0x20, 1).tetra(0x00000008)  // short form: #2000000000000008
      .data({0x33333333})
      .loc(0x200)
      .skip(2)                        // #202: the tetra at #200, then #204
      .data({0x44444444, 0x55555555})
      .item(0x01, 0x20, 2).tetra(0xFF000001).tetra(0x10)  // high tetra wraps: #1F000001
      .data({0x66666666});
  finish(w);
  load(w.bytes());
  EXPECT_EQ(at(0), 0x11111111u);
  EXPECT_EQ(at(4), 0x98010002u);
  EXPECT_EQ(at(0x2000000000000100), 0x22222222u);
  EXPECT_EQ(at(0x2000000000000008), 0x33333333u);
  EXPECT_EQ(at(0x200), 0x44444444u);
  EXPECT_EQ(at(0x204), 0x55555555u);
  EXPECT_EQ(at(0x1F00000100000010), 0x66666666u);
  EXPECT_EQ(loader.load_location, 0x1F00000100000014u);
}

TEST_F(loader_test, loading_a_tetra_twice_cancels_it) {
  qxo_writer w;
  w.preamble_plain().loc(0x40).data({0xABCD1234}).loc(0x40).data({0xABCD1234, 0x0F0F0000});
  w.loc(0x40).data({0x00000001});
  finish(w);
  load(w.bytes());
  EXPECT_EQ(at(0x40), 1u);
  EXPECT_EQ(at(0x44), 0x0F0F0000u);
}

TEST_F(loader_test, files_and_lines) {
  qxo_writer w;
  w.preamble_plain()
      .loc(0x100)
      .file(3, "ab.qxs")  // two tetras of name
      .line(10)
      .data({1, 2, 3})
      .file(5, "a-much-longer-name.qxs")
      .data({4})          // no line yet
      .line(0x1234)
      .data({5})
      .file_again(3)
      .data({6})          // back to file 3, no line
      .line(20)
      .data({7});
  finish(w);
  load(w.bytes());
  ASSERT_NE(loader.source_files[3].name, nullptr);
  EXPECT_STREQ(loader.source_files[3].name, "ab.qxs");
  EXPECT_STREQ(loader.source_files[5].name, "a-much-longer-name.qxs");
  EXPECT_EQ(loader.source_files[4].name, nullptr);
  struct row {
    octabyte address;
    int file, line;
  };
  const row rows[] = {{0x100, 3, 10}, {0x104, 3, 11}, {0x108, 3, 12}, {0x10C, -1, 0},
                      {0x110, 5, 0x1234}, {0x114, -1, 0}, {0x118, 3, 20}};
  for (const row& r : rows) {
    memory_tetra* t = find_tetra(r.address);
    EXPECT_EQ(t->line, r.line) << std::hex << r.address;
    if (r.line != 0) {
      EXPECT_EQ(t->file, r.file) << std::hex << r.address;
    }
  }
  EXPECT_EQ(loader.current_file, 3);
  EXPECT_EQ(loader.current_line, 21);
}

TEST_F(loader_test, name_of_exactly_four_bytes_per_tetra_is_terminated) {
  qxo_writer w;
  w.preamble_plain().file(0, "abcdefgh");
  finish(w);
  load(w.bytes());
  EXPECT_STREQ(loader.source_files[0].name, "abcdefgh");
}

TEST_F(loader_test, fix_ups) {
  qxo_writer w;
  w.preamble_plain()
      .loc(0x300)
      .data({0xF0000000, 0xF0000000})
      .loc(0x2000000000000010)
      .fixo(0x1000)                     // octabyte at #1000 gets the location
      .loc(0x400)
      .data({0xE0000000, 0xE0000000, 0xE0000000})  // location now #40C
      .fixr(3)                          // #400 ^= 3
      .fixr(1)                          // #408 ^= 1
      .fixrx(16, 0x0100FFFF)            // #40C + 4*(2^16 - #FFFF) = #410
      .fixrx(24, 0x00000002)            // #40C - 8 = #404
      .fixrx(24, 0x01FFFFFF);           // #40C + 4 = #410 again
  finish(w);
  load(w.bytes());
  EXPECT_EQ(at(0x1000), 0x20000000u);
  EXPECT_EQ(at(0x1004), 0x00000010u);
  EXPECT_EQ(at(0x400), 0xE0000003u);
  EXPECT_EQ(at(0x404), 0xE0000002u);
  EXPECT_EQ(at(0x408), 0xE0000001u);
  EXPECT_EQ(at(0x410), 0x0100FFFFu ^ 0x01FFFFFFu);
}

// Fix-ups and skips that reach the ends of the 64-bit space wrap around.
TEST_F(loader_test, addresses_wrap_at_the_ends_of_the_space) {
  qxo_writer w;
  w.preamble_plain()
      .fixr(1)                          // location 0: #FFFFFFFFFFFFFFFC ^= 1
      .loc(0x100)
      .fixrx(16, 0x01FFFFFF)            // #100 + 4*(2^16 - #FFFFFF)
      .loc(0xFFFFFFFFFFFFFFF8)
      .fixo(0xFFFFFFFFFFFFFFFC)         // the second tetra lands at 0
      .data({0xAAAAAAAA, 0xBBBBBBBB})   // #...F8, #...FC, then the location wraps to 0
      .data({0xCCCCCCCC})
      .loc(0xFFFFFFFFFFFFFFF0)
      .skip(0x20)
      .data({0xDDDDDDDD});              // at #10
  finish(w);
  load(w.bytes());
  EXPECT_EQ(at(0xFFFFFFFFFFFFFFFC), 1u ^ 0xFFFFFFFFu ^ 0xBBBBBBBBu);
  EXPECT_EQ(at(0xFFFFFFFFFC040104), 0x01FFFFFFu);
  EXPECT_EQ(at(0xFFFFFFFFFFFFFFF8), 0xAAAAAAAAu);
  EXPECT_EQ(at(0), 0xFFFFFFF8u ^ 0xCCCCCCCCu);
  EXPECT_EQ(at(0x10), 0xDDDDDDDDu);
}

TEST_F(loader_test, special_data_is_skipped) {
  qxo_writer w;
  w.preamble_plain()
      .loc(0x500)
      .special_data(7, {0x11111111, 0x22222222})
      .quote(0x98FF0000)          // part of the special data, ignored
      .special_data(1, {0x33333333})      // a second special item right after
      .loc(0x600)                 // ends the skip and is acted on
      .data({0x44444444})
      .special_data(0, {})
      .data({0x55555555})         // ignored: special data
      .item(0x02, 0, 4)           // skip item ends it
      .data({0x66666666});
  finish(w);
  load(w.bytes());
  EXPECT_EQ(at(0x500), 0u);
  EXPECT_EQ(at(0x504), 0u);
  EXPECT_EQ(at(0x600), 0x44444444u);
  EXPECT_EQ(at(0x604), 0u);
  EXPECT_EQ(at(0x608), 0x66666666u);
}

TEST_F(loader_test, postamble_values_go_to_the_start_context) {
  for (int G : {32, 100, 254, 255}) {
    SCOPED_TRACE(G);
    reset_state();
    std::vector<octabyte> values;
    for (int k = G; k < 256; k++) values.push_back(0x0100000000000000 * octabyte(k) + octabyte(k));
    qxo_writer w;
    w.preamble_plain().loc(0x6000000000000018).data({0xFFFFFFFF});  // replaced, not combined
    w.postamble(G, values);
    w.data({0x98FF0000, 0x12345678});  // trailing tetras are not read
    std::string bytes = w.bytes();
    EXPECT_EQ(load(bytes), long(bytes.size() - 8));
    EXPECT_EQ(loader.G, G);
    EXPECT_EQ(loader.entry_address, values.back());
    for (int k = G; k < 256; k++) {
      octabyte a = 0x6000000000000018 + 8 * octabyte(k - G);
      ASSERT_EQ(at(a), tetra(values[k - G] >> 32)) << k;
      ASSERT_EQ(at(a + 4), tetra(values[k - G])) << k;
    }
    EXPECT_EQ(at(0x6000000000000018 + 8 * octabyte(256 - G)), 0u);
  }
  // G = 32 carries 448 tetras of values.
  qxo_writer w;
  w.preamble_plain().postamble(32, std::vector<octabyte>(224, 1));
  EXPECT_EQ(w.bytes().size(), 4u * (2 + 448));
}

// ---------------------------------------------------------------------------
// Defective files. Each body is followed by a good postamble, so that the
// defect itself, not an early end, is what is refused.

struct defect {
  const char* name;
  std::vector<tetra> body;  // after a good preamble unless `whole`
  bool whole;               // the body is the whole file
};

// Named by its case in test names and messages, not as raw bytes.
void PrintTo(const defect& d, std::ostream* os) { *os << d.name; }

std::string defect_file(const defect& d) {
  qxo_writer w;
  if (!d.whole) w.preamble_plain();
  for (tetra t : d.body) w.tetra(t);
  if (!d.whole) finish(w);
  return w.bytes();
}

const defect defects[] = {
    {"first_tetra_is_data", {0x12345678, 0x980A00FF, 0, 0}, true},
    {"first_item_is_not_a_preamble", {0x98010001, 0x100, 0x980A00FF, 0, 0}, true},
    {"preamble_y_not_1", {0x98090000, 0x980A00FF, 0, 0}, true},
    {"preamble_y_2", {0x98090200, 0x980A00FF, 0, 0}, true},
    {"second_preamble", {0x98090100}, false},
    {"kind_0B", {0x980B0000}, false},
    {"kind_FF", {0x98FF0000}, false},
    {"quote_yz_0", {0x98000000, 0x1}, false},
    {"quote_yz_2", {0x98000002, 0x1, 0x2}, false},
    {"quote_yz_101", {0x98000101, 0x1}, false},
    {"location_z_0", {0x98010000, 0x100}, false},
    {"location_z_3", {0x98010003, 0, 0, 0x100}, false},
    {"fix_octabyte_z_0", {0x98030000}, false},
    {"fix_octabyte_z_3", {0x98030003, 0, 0, 0}, false},
    {"fix_long_yz_15", {0x9805000F, 1}, false},
    {"fix_long_yz_0", {0x98050000, 1}, false},
    {"fix_long_yz_1000", {0x98051000, 1}, false},
    {"fix_long_operand_bit_25", {0x98050010, 0x02000000}, false},
    {"fix_long_operand_top_bit", {0x98050018, 0x80000000}, false},
    {"file_repeated_with_name", {0x98060201, 0x61000000, 0x98060201, 0x61000000}, false},
    {"new_file_without_name", {0x98060200}, false},
    {"line_before_file", {0x9807000A}, false},
    {"postamble_y_not_0", {0x980A01FF, 0, 0}, false},
    {"postamble_g_31", {0x980A001F}, false},
    {"postamble_g_0", {0x980A0000}, false},
    {"special_data_ended_by_a_bad_quote", {0x98080000, 0x1, 0x98000002, 0x5}, false},
    {"special_data_ended_by_a_bad_kind", {0x98080000, 0x1, 0x98420000}, false},
    // Files that end too early.
    {"empty", {}, true},
    {"ends_inside_the_first_tetra", {}, true},
    {"preamble_time_missing", {0x98090101}, true},
    {"preamble_ignored_tetras_missing", {0x980901FF, 1, 2, 3}, true},
    {"no_postamble", {0x98090100, 0x11111111}, true},
    {"postamble_values_missing", {0x98090100, 0x980A00FF}, true},
    {"postamble_value_half", {0x98090100, 0x980A00FF, 0}, true},
    {"postamble_g_32_one_value_short", {}, true},
    {"special_data_to_the_end", {0x98090100, 0x98080000, 0x11111111, 0x22222222}, true},
    {"special_quote_to_the_end", {0x98090100, 0x98080000, 0x98000001}, true},
    {"file_name_cut", {0x98090100, 0x980600FF, 0x61626364}, true},
    {"location_operand_missing", {0x98090100, 0x98010002, 0x20000000}, true},
    {"fix_long_operand_missing", {0x98090100, 0x98050010}, true},
    {"quote_operand_missing", {0x98090100, 0x98000001}, true},
};

class loader_defects : public ::testing::TestWithParam<defect> {};

TEST_P(loader_defects, refused_as_bad_object_file) {
  const defect& d = GetParam();
  std::string bytes = defect_file(d);
  if (std::strcmp(d.name, "ends_inside_the_first_tetra") == 0) bytes = std::string("\x98\x09\x01", 3);
  if (std::strcmp(d.name, "postamble_g_32_one_value_short") == 0) {
    qxo_writer w;
    w.preamble_plain().postamble(32, std::vector<octabyte>(224, 7));
    bytes = w.bytes();
    bytes.resize(bytes.size() - 4);
  }
  EXPECT_EXIT(
      {
        simulator s;
        load(s, bytes);
        std::exit(0);
      },
      ::testing::ExitedWithCode(bad_object_status), bad_object_pattern);
}

INSTANTIATE_TEST_SUITE_P(table, loader_defects, ::testing::ValuesIn(defects),
                         [](const ::testing::TestParamInfo<defect>& info) {
                           return std::string(info.param.name);
                         });

// The table's bodies are refused only because of their defect: with the
// defect mended, each of these loads.
TEST_F(loader_test, mended_defects_load) {
  const std::vector<std::vector<tetra>> mended = {
      {0x98000001, 0x1},
      {0x98010002, 0, 0x100},
      {0x98030001, 0},
      {0x98050010, 0x01000000},
      {0x98060201, 0x61000000, 0x98060200},
      {0x98060201, 0x61000000, 0x9807000A},
      {0x98080000, 0x1, 0x98000001, 0x5},
  };
  for (const std::vector<tetra>& body : mended) {
    reset_state();
    qxo_writer w;
    w.preamble_plain();
    for (tetra t : body) w.tetra(t);
    finish(w);
    load(w.bytes());
    EXPECT_EQ(loader.G, 255) << std::hex << body[0];
  }
}

// When the room for a file name cannot be reserved, the loader ends with
// its own message and -5 (251 to a shell), before reading the name; a
// file item that only switches back to a named file reserves nothing.
void* no_room(std::size_t, std::size_t) { return nullptr; }

TEST_F(loader_test, no_room_for_a_file_name) {
  qxo_writer w;
  w.preamble_plain().file(2, "prog.qxs");
  finish(w);
  std::string bytes = w.bytes();
  EXPECT_EXIT(
      {
        reset_state();
        loader.allocate_name = no_room;
        load(bytes);
        std::exit(0);
      },
      ::testing::ExitedWithCode(251), "^No room to store the file name!\n$");
  // The room is reserved before the name is read: a file that ends inside
  // the name still gets the message of the room.
  qxo_writer cut;
  cut.preamble_plain().item(0x06, 2, 3).data({0x61626300});
  std::string cut_bytes = cut.bytes();
  EXPECT_EXIT(
      {
        reset_state();
        loader.allocate_name = no_room;
        load(cut_bytes);
        std::exit(0);
      },
      ::testing::ExitedWithCode(251), "^No room to store the file name!\n$");
  // The same hook, but the name is already known: no reservation, no exit.
  qxo_writer again;
  again.preamble_plain().file(2, "prog.qxs").line(4).data({7});
  again.file_again(2).line(9).data({8});
  finish(again);
  load(again.bytes());
  loader.allocate_name = no_room;
  loader.postamble_seen = false;
  qxo_writer second;  // a second load into the same table: file 2 has its name
  second.preamble_plain().file_again(2).line(3).loc(0x20).data({9});
  finish(second);
  load(second.bytes());
  EXPECT_EQ(find_tetra(0x20)->line, 3);
  EXPECT_EQ(find_tetra(0x20)->file, 2);
}

// A file with every item kind, cut at every length short of its end: each
// cut is refused as a bad object file, never a crash or a hang.
TEST(loader_truncation, every_cut_is_refused) {
  qxo_writer w;
  w.preamble(0x12345678, 2)
      .loc(0x2000000000000000)
      .file(1, "prog.qxs")
      .line(1)
      .data({0xE3000001, 0})
      .quote(0x98010002)
      .skip(8)
      .fixo(0x2000000000000100)
      .fixr(2)
      .fixrx(24, 0x00000003)
      .fixrx(16, 0x0100FFFF)
      .special_data(3, {0x1, 0x2})
      .quote(0x98000000)
      .file_again(1)
      .line(5)
      .loc(0x100)
      .data({0xF0000000})
      .postamble(250, std::vector<octabyte>(6, 0x2000000000000000));
  std::string full = w.bytes();
  {
    simulator s;
    EXPECT_EQ(load(s, full), long(full.size()));
    EXPECT_EQ(s.loader.G, 250);
  }
  for (std::size_t length = 0; length < full.size(); length++) {
    SCOPED_TRACE(length);
    std::string cut = full.substr(0, length);
    EXPECT_EXIT(
        {
          simulator s;
          load(s, cut);
          std::exit(0);
        },
        ::testing::ExitedWithCode(bad_object_status), bad_object_pattern);
  }
}

}  // namespace
