// The symbol table after the postamble: its bytes, read back from bytes
// and from a stream positioned after the postamble, and one damaged table
// per defect with where the defect is found.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "memory/qxo_format.h"

namespace {

// Tables are built tetra by tetra with bytes_of and compared with what append_symbol_table writes,
// then handed to the readers to check the symbols, the kind of defect and its place. The same
// format is read from memory, through a symbol_reader's callback and from an open stream. Offsets
// are counted in bytes, and the caller supplies the offset at which the table starts, so a
// reported place is relative to the whole input and not to the table.
std::vector<unsigned char> bytes_of(std::initializer_list<tetra> tetras) {
  std::vector<unsigned char> out;
  for (tetra t : tetras) append_tetra(out, t);
  return out;
}

// The nonzero default shows whether the reader adds the starting offset to the places it reports:
// a defect 8 bytes into the table must come back as 108.
symbol_table read_bytes(const std::vector<unsigned char>& b, long offset = 100) {
  return read_symbol_table(b.data(), b.size(), offset);
}

// The layout, tetra by tetra, worked out from the format's description.
TEST(symbol_table, bytes_of_a_table) {
  std::vector<unsigned char> out;
  // An entry is a head tetra, two value tetras and the name. The head holds the kind in its top
  // byte (1 plain, 2 register) and the name's length below, so "Main" gives 0x01000004. The value
  // goes high tetra first, and the name is filled with zero bytes to a whole tetra, which "x_1"
  // needs and "Main" does not.
  append_symbol_table(out, {{"Main", 0x100, false}, {"base", 254, true}, {"x_1", 0x2000000000000008, false}});
  EXPECT_EQ(out, bytes_of({0x980b0001, 3,
                           0x01000004, 0, 0x100, 0x4d61696e,         // "Main"
                           0x02000004, 0, 254, 0x62617365,           // "base", a register
                           0x01000003, 0x20000000, 8, 0x785f3100,    // "x_1", padded
                           0x980b0000}));
  symbol_table t = read_bytes(out);
  EXPECT_TRUE(t.present);
  EXPECT_EQ(t.defect, symbol_defect::none);
  ASSERT_EQ(t.symbols.size(), 3u);
  EXPECT_EQ(t.symbols[0].name, "Main");
  EXPECT_EQ(t.symbols[0].value, 0x100u);
  EXPECT_FALSE(t.symbols[0].is_register);
  EXPECT_EQ(t.symbols[1].name, "base");
  EXPECT_TRUE(t.symbols[1].is_register);
  EXPECT_EQ(t.symbols[2].value, 0x2000000000000008u);

  std::vector<unsigned char> empty;
  append_symbol_table(empty, {});
  EXPECT_EQ(empty, bytes_of({0x980b0001, 0, 0x980b0000}));
  EXPECT_TRUE(read_bytes(empty).present);
  EXPECT_TRUE(read_bytes(empty).symbols.empty());
}

// Nothing after the postamble is no table and no defect; other bytes
// there are no table either, and what follows a table's end is not read.
TEST(symbol_table, absent_foreign_and_followed) {
  symbol_table none = read_bytes({});
  EXPECT_FALSE(none.present);
  EXPECT_EQ(none.defect, symbol_defect::none);

  // Two bytes are too few for a tetra but still count as foreign, not as a cut-off table.
  // 0x98000001 shares only its first byte with a start; once the upper half is 0x980b, a wrong
  // lower half is a version defect instead, as the damaged cases show.
  for (const std::vector<unsigned char>& foreign :
       {std::vector<unsigned char>{1, 2}, bytes_of({0x12345678}), bytes_of({0x98000001, 1})}) {
    symbol_table t = read_bytes(foreign);
    EXPECT_FALSE(t.present);
    EXPECT_EQ(t.defect, symbol_defect::not_a_table);
    EXPECT_EQ(t.defect_offset, 100);
  }

  std::vector<unsigned char> followed = bytes_of({0x980b0001, 0, 0x980b0000, 0xdeadbeef});
  symbol_table t = read_bytes(followed);
  EXPECT_EQ(t.defect, symbol_defect::none);
  symbol_reader r;
  // A byte source for the reader: it hands out up to four bytes a call, and fewer when the input
  // runs out. Its pos shows how far the reader really consumed, independently of the reader's own
  // offset.
  struct span {
    const std::vector<unsigned char>* b;
    size_t pos = 0;
    static size_t read(void* c, unsigned char* out) {
      span& s = *static_cast<span*>(c);
      size_t k = 0;
      while (k < 4 && s.pos < s.b->size()) out[k++] = (*s.b)[s.pos++];
      return k;
    }
  } source{&followed};
  r.source = {span::read, &source};
  qxo_symbol s;
  EXPECT_FALSE(next_symbol(r, s));
  EXPECT_EQ(r.offset, 12);   // the end read, the tetra after it left alone
  EXPECT_EQ(source.pos, 12u);
}

// One damaged table and the expected result. Entries completed before the defect stay in the
// symbols, so the count can be nonzero even though the table is bad.
struct damaged_case {
  const char* what;
  std::vector<unsigned char> bytes;
  symbol_defect defect;
  long offset;       // from the table's start
  size_t entries;    // read before the defect
};

// Adds single bytes after whole tetras, which bytes_of cannot do, so that an input can end in the
// middle of a tetra.
std::vector<unsigned char> with_tail(std::vector<unsigned char> b, std::initializer_list<unsigned char> tail) {
  b.insert(b.end(), tail);
  return b;
}

TEST(symbol_table, each_defect_with_its_place) {
  const tetra start = 0x980b0001, end = 0x980b0000;
  // Places follow from the layout: start at 0, count at 4, first entry's head at 8, value at 12
  // and 16, name from 20. With a count of 2 but one entry, the end item at 24 is taken for a head
  // and fails as entry_kind. A register's value is blamed at 12 even if the low tetra at 16 is out
  // of range, and a bad character at the name's start. A five-byte name needs two tetras, so with
  // one present the input ends early at 24.
  const damaged_case cases[] = {
      {"a start of format 2", bytes_of({0x980b0002, 0, end}), symbol_defect::version, 0, 0},
      {"the end item first", bytes_of({end}), symbol_defect::version, 0, 0},
      {"no count", bytes_of({start}), symbol_defect::ends_early, 4, 0},
      {"a count cut short", with_tail(bytes_of({start}), {0, 0}), symbol_defect::partial_tetra, 4, 0},
      {"too many entries", bytes_of({start, 0x01000001, end}), symbol_defect::too_many, 4, 0},
      {"fewer entries than counted", bytes_of({start, 2, 0x01000001, 0, 1, 0x61000000, end}),
       symbol_defect::entry_kind, 24, 1},
      {"no end", bytes_of({start, 1, 0x01000001, 0, 1, 0x61000000}), symbol_defect::ends_early, 24, 1},
      {"something else at the end", bytes_of({start, 0, 0x980b0001}), symbol_defect::no_end, 8, 0},
      {"kind 0", bytes_of({start, 1, 0x00000001, 0, 0, 0x61000000, end}), symbol_defect::entry_kind, 8, 0},
      {"kind 3", bytes_of({start, 1, 0x03000001, 0, 0, 0x61000000, end}), symbol_defect::entry_kind, 8, 0},
      {"an empty name", bytes_of({start, 1, 0x01000000, 0, 0, end}), symbol_defect::name_length, 8, 0},
      {"a name of 1021 bytes", bytes_of({start, 1, 0x010003fd, 0, 0}), symbol_defect::name_length, 8, 0},
      {"a register 256", bytes_of({start, 1, 0x02000001, 0, 256, 0x61000000, end}),
       symbol_defect::register_range, 12, 0},
      {"a register with a high tetra", bytes_of({start, 1, 0x02000001, 1, 0, 0x61000000, end}),
       symbol_defect::register_range, 12, 0},
      {"a name starting with a digit", bytes_of({start, 1, 0x01000002, 0, 0, 0x31610000, end}),
       symbol_defect::name_character, 20, 0},
      {"a blank in a name", bytes_of({start, 1, 0x01000003, 0, 0, 0x61206200, end}),
       symbol_defect::name_character, 20, 0},
      {"DEL in a name", bytes_of({start, 1, 0x01000002, 0, 0, 0x617f0000, end}),
       symbol_defect::name_character, 20, 0},
      {"a NUL inside a name", bytes_of({start, 1, 0x01000002, 0, 0, 0x00610000, end}),
       symbol_defect::name_character, 20, 0},
      {"padding that is not zero", bytes_of({start, 1, 0x01000001, 0, 0, 0x61620000, end}),
       symbol_defect::name_padding, 20, 0},
      {"a name cut short", bytes_of({start, 1, 0x01000005, 0, 0, 0x61626364}), symbol_defect::ends_early, 24, 0},
      {"a value cut short", with_tail(bytes_of({start, 1, 0x01000001, 0}), {0}), symbol_defect::partial_tetra, 16, 0},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    symbol_table t = read_bytes(c.bytes);
    EXPECT_TRUE(t.present);
    EXPECT_EQ(t.defect, c.defect);
    EXPECT_EQ(t.defect_offset, 100 + c.offset);
    EXPECT_EQ(t.symbols.size(), c.entries);
  }
}

TEST(symbol_table, names_a_table_may_hold) {
  // The length limit is tested from both sides, 1020 bytes accepted and 1021 refused, matching the
  // name_length case among the damaged tables. The last short name is made of bytes outside ASCII.
  const std::pair<std::string, bool> names[] = {
      {"Main", true}, {"_", true}, {"x9_Z", true}, {std::string(1020, 'n'), true},
      {"", false}, {"9x", false}, {"a-b", false}, {"a b", false}, {"a:", false}, {"\xc3\xa9", false},
      {std::string(1021, 'n'), false},
  };
  for (const auto& [name, valid] : names) EXPECT_EQ(valid_symbol_name(name), valid) << name;
}

// The stream form reads from where the postamble's values end, and leaves
// the stream after the table's end.
TEST(symbol_table, read_from_an_open_file) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> file = bytes_of({0x98090100, 0x980a00ff, 0, 0x100});
  append_symbol_table(file, {{"Main", 0x100, false}});
  append_tetra(file, 0x11111111);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
  // The four leading tetras fill 16 bytes, so the table starts there. It takes 28 bytes, leaving
  // the stream at 44 of 48, just before the extra tetra.
  ASSERT_EQ(std::fseek(f, 16, SEEK_SET), 0);
  symbol_table t = read_symbol_table(f, 16);
  EXPECT_EQ(t.defect, symbol_defect::none);
  ASSERT_EQ(t.symbols.size(), 1u);
  EXPECT_EQ(t.symbols[0].name, "Main");
  EXPECT_EQ(std::ftell(f), long(file.size()) - 4);

  // Offset 20 holds the table's count, 1, which is not a start, so the reading is refused at that
  // very place.
  ASSERT_EQ(std::fseek(f, 20, SEEK_SET), 0);  // a damaged reading: one tetra in
  symbol_table wrong = read_symbol_table(f, 20);
  EXPECT_FALSE(wrong.present);
  EXPECT_EQ(wrong.defect, symbol_defect::not_a_table);
  EXPECT_EQ(wrong.defect_offset, 20);
  std::fclose(f);
}

}  // namespace
