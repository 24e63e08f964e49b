// The object-file decoder: the units of a sound file in order, one
// defective file per defect with where it is found, and the addresses that
// location and fix-up items denote.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "memory/qxo_format.h"
#include "qxo_writer.h"

namespace {

// Hands a string to the decoder as its input. The decoder sees only a function and a context
// pointer, so the reading position is kept here and each call goes on where the one before
// stopped.
struct string_source {
  std::string bytes;
  std::size_t pos = 0;
  // Gives at most four bytes, one tetra, and returns how many it stored. A full tetra gives 4, the
  // end of the string 0, and a string whose length is no multiple of four gives 1 to 3 once before
  // that, which is how the partial tetra cases arise.
  static std::size_t read(void* context, unsigned char* b) {
    string_source& s = *static_cast<string_source*>(context);
    std::size_t k = 0;
    while (k < 4 && s.pos < s.bytes.size()) b[k++] = static_cast<unsigned char>(s.bytes[s.pos++]);
    return k;
  }
};

// What the tests compare of a decoded unit. The defaulted comparison covers all three fields, so
// whole vectors can be compared at once.
struct unit_seen {
  qxo_unit unit;
  long offset;
  int operand_count;
  bool operator==(const unit_seen&) const = default;
};

// The outcome of decoding one file. The defect offset stays -1 unless a defect was found.
struct decoded {
  std::vector<unit_seen> units;
  qxo_defect defect = qxo_defect::none;
  long defect_offset = -1;
  long bytes_read = 0;
};

// Every unit of the file, the last one too when it ended with a defect.
decoded decode(const std::string& bytes) {
  string_source source{bytes};
  qxo_decoder d;
  // The decoder keeps a pointer to the local source, so the source must live as long as decoding
  // goes on.
  d.source = {string_source::read, &source};
  auto item = std::make_unique<qxo_item>();
  decoded r;
  for (;;) {
    bool more = decode_item(d, *item);
    // The same item is filled again by the next call, so its values are copied now. This comes
    // before the test of `more` because a unit cut short arrives together with the final false.
    if (item->unit != qxo_unit::end) r.units.push_back({item->unit, item->offset, item->operand_count});
    if (!more) break;
  }
  r.defect = item->defect;
  if (r.defect != qxo_defect::none) r.defect_offset = item->defect_offset;
  r.bytes_read = d.offset;
  return r;
}

// The offsets follow from four bytes a tetra. The file item at 4 has two name tetras, so the line
// item is at 16; the quote at 28 takes the tetra at 32 with it, so the 5 is at 36. G = 254 leaves
// 256 - 254 = 2 register values of two tetras each, at 52 and 60, and the file ends at 68.
TEST(qxo_decoder, units_of_a_sound_file) {
  qxo_writer w;
  w.preamble_plain().file(0, "ab.qxs").line(3).data({0x12345678});
  // The protected tetra is itself built as a line item: without the quote before it, it would be
  // taken for an item and not for special data.
  w.special_data(0, {quote_next, make_item(item_line, 0, 1), 5});
  w.loc(0x100).postamble(254, {1, 2});
  // Four more bytes follow the last value, enough for another tetra, so reading too far would show
  // in the number of bytes read.
  decoded r = decode(w.bytes() + "tail");
  using u = qxo_unit;
  std::vector<unit_seen> expected = {
      {u::item, 0, 0},            {u::item, 4, 2},  // the name takes two tetras
      {u::item, 16, 0},           {u::data, 20, 0},  {u::item, 24, 0},
      {u::special_tetra, 28, 1},  // the quote and the tetra it protects
      {u::special_tetra, 36, 0},  {u::item, 40, 1},  {u::item, 48, 0},
      {u::register_value, 52, 2}, {u::register_value, 60, 2},
  };
  EXPECT_EQ(r.units, expected);
  EXPECT_EQ(r.defect, qxo_defect::none);
  EXPECT_EQ(r.bytes_read, 68);  // nothing after the last value
}

struct defect_case {
  const char* what;
  std::string bytes;
  qxo_defect defect;
  long offset;
};

// The plain preamble is one tetra, so whatever `w` wrote starts at offset 4.
std::string after_preamble(qxo_writer w) {
  qxo_writer p;
  p.preamble_plain();
  return p.bytes() + w.bytes();
}

// A bad item is reported at its own tetra, a bad operand at the operand's: the long fix-up at 4
// has its faulty operand at 8. A missing tetra is reported where it would have started: the name
// cut short has its item at 4, one name tetra at 8 and lacks the one at 12. A partial tetra is
// reported at its first byte.
TEST(qxo_decoder, each_defect_and_where_it_is) {
  using q = qxo_defect;
  const defect_case cases[] = {
      {"empty", "", q::empty, 0},
      {"half a tetra", "\x98\x09", q::partial_tetra, 0},
      {"data first", qxo_writer().data({1}).bytes(), q::no_preamble, 0},
      {"version 2", qxo_writer().item(item_preamble, 2, 0).bytes(), q::preamble_version, 0},
      {"time stamp missing", qxo_writer().item(item_preamble, 1, 1).bytes(), q::ends_in_operands, 4},
      {"no postamble", after_preamble(qxo_writer()), q::ends_in_items, 4},
      {"cut inside a data tetra", after_preamble(qxo_writer()) + "ab", q::partial_tetra, 4},
      {"second preamble", after_preamble(qxo_writer().preamble_plain()), q::second_preamble, 4},
      {"kind #0B", after_preamble(qxo_writer().item(0x0B, 0, 0)), q::unknown_kind, 4},
      {"quote YZ 2", after_preamble(qxo_writer().item_yz(item_quote, 2)), q::quote_yz, 4},
      {"quote at the end", after_preamble(qxo_writer().item_yz(item_quote, 1)), q::ends_in_operands, 8},
      {"location Z 3", after_preamble(qxo_writer().item(item_location, 0, 3)), q::location_z, 4},
      {"fix octabyte Z 0", after_preamble(qxo_writer().item(item_fix_octa, 0, 0)), q::fix_octa_z, 4},
      {"long fix YZ 8", after_preamble(qxo_writer().fixrx(8, 0)), q::fix_long_yz, 4},
      {"long fix top bits", after_preamble(qxo_writer().fixrx(16, 0x02000000)), q::fix_long_operand, 8},
      {"file named twice", after_preamble(qxo_writer().file(1, "a").file(1, "b")), q::file_renamed, 12},
      {"new file, no name", after_preamble(qxo_writer().file_again(1)), q::file_unnamed, 4},
      {"name cut short", after_preamble(qxo_writer().item(item_file, 1, 2).data({1})), q::ends_in_operands, 12},
      {"line first", after_preamble(qxo_writer().line(1)), q::line_before_file, 4},
      {"postamble Y 1", after_preamble(qxo_writer().item(item_postamble, 1, 255)), q::postamble_y, 4},
      {"G 31", after_preamble(qxo_writer().item(item_postamble, 0, 31)), q::postamble_g, 4},
      {"value cut", after_preamble(qxo_writer().postamble(255, {}).data({7})), q::ends_in_postamble, 12},
      {"special quote at the end", after_preamble(qxo_writer().special_data(0, {quote_next})), q::ends_in_operands,
       12},
      {"special to the end", after_preamble(qxo_writer().special_data(0, {1, 2})), q::ends_in_items, 16},
  };
  for (const defect_case& c : cases) {
    decoded r = decode(c.bytes);
    EXPECT_EQ(r.defect, c.defect) << c.what;
    EXPECT_EQ(r.defect_offset, c.offset) << c.what;
  }
}

// A unit cut short keeps the tetras of it that were read.
TEST(qxo_decoder, a_cut_unit_keeps_what_was_read) {
  // The postamble is at 4 and promises one value of two tetras from 8 on; only the first is there,
  // so the operand count is 1.
  decoded value = decode(after_preamble(qxo_writer().postamble(255, {}).data({7})));
  ASSERT_FALSE(value.units.empty());
  EXPECT_EQ(value.units.back(), (unit_seen{qxo_unit::register_value, 8, 1}));
  decoded name = decode(after_preamble(qxo_writer().item(item_file, 1, 3).data({1, 2})));
  ASSERT_FALSE(name.units.empty());
  EXPECT_EQ(name.units.back(), (unit_seen{qxo_unit::item, 4, 2}));
}

// One item serves all the cases, so a field keeps its value until it is set again.
TEST(qxo_decoder, addresses_of_items) {
  qxo_item item;
  item.kind = item_location;
  item.y = 0x12;
  item.z = 2;
  item.operand_count = 2;
  // With Z = 2 the address is Y as the top byte, then this operand as the next three bytes, then
  // the second operand as the low tetra.
  item.operands[0] = 0x345678;
  item.operands[1] = 0x9ABCDEF0;
  EXPECT_EQ(item_address(item), 0x123456789ABCDEF0u);
  item.y = 0x20;
  // With Z = 1 there is one operand, added below the top byte: #20 and #100 give
  // #2000000000000100.
  item.z = 1;
  item.operand_count = 1;
  item.operands[0] = 0x100;
  EXPECT_EQ(item_address(item), 0x2000000000000100u);

  item.kind = item_fix_rel;
  // The distance counts tetras back from the given address: 3 tetras are 12 bytes, so #100 becomes
  // #F4.
  item.yz = 3;
  EXPECT_EQ(fix_relative_address(item, 0x100), 0x100u - 12);
  item.kind = item_fix_rel_long;
  item.yz = 16;
  item.operands[0] = 5;  // the tetra 5 tetras back
  EXPECT_EQ(fix_relative_address(item, 0x100), 0x100u - 20);
  // The bit above the low 24 marks a forward distance, stored with 2 to the power YZ added. Here
  // #FFFE - #10000 = -2, so the address moves 8 bytes on; with YZ = 24 below, #FFFFFD - #1000000 =
  // -3 moves it 12 bytes on.
  item.operands[0] = 0x01000000 | (0x10000 - 2);  // 2 tetras on, in 16 bits
  EXPECT_EQ(fix_relative_address(item, 0x100), 0x108u);
  item.yz = 24;
  item.operands[0] = 0x01000000 | (0x1000000 - 3);
  EXPECT_EQ(fix_relative_address(item, 0x100), 0x10Cu);
}

}  // namespace
