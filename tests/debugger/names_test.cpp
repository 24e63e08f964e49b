// The program's symbols and the forms of an address the commands take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/names.h"
#include "memory/qxo_format.h"
#include "memory/segments.h"

namespace {

symbol_table table_of(const std::vector<qxo_symbol>& symbols) {
  symbol_table t;
  t.present = true;
  t.symbols = symbols;
  return t;
}

// Names out of order, two names for one address, a register and a number.
const std::vector<qxo_symbol> program_symbols = {
    {"Loop", 0x104, false},   {"Main", 0x100, false},  {"Start", 0x100, false},
    {"Buffer", data_segment, false}, {"count", 254, true}, {"Size", 0x40, false},
};

TEST(symbols, are_found_by_name_and_code_addresses_by_label) {
  symbol_index index;
  set_symbols(index, table_of(program_symbols));
  EXPECT_EQ(index.state, symbol_index::table::present);
  ASSERT_NE(find_symbol(index, "Loop"), nullptr);
  EXPECT_EQ(find_symbol(index, "Loop")->value, 0x104u);
  EXPECT_EQ(find_symbol(index, "loop"), nullptr);   // names are case-sensitive
  EXPECT_EQ(find_symbol(index, "Loo"), nullptr);
  EXPECT_EQ(find_symbol(index, "Loops"), nullptr);
  ASSERT_NE(label_at(index, 0x100), nullptr);
  EXPECT_EQ(label_at(index, 0x100)->name, "Main");   // the first of the two by name
  EXPECT_EQ(label_at(index, 0x108), nullptr);
  EXPECT_EQ(label_at(index, 254), nullptr);          // a register is no label
}

TEST(symbols, a_damaged_or_absent_table_gives_none) {
  symbol_index index;
  symbol_table damaged = table_of(program_symbols);
  damaged.defect = symbol_defect::name_padding;
  set_symbols(index, damaged);
  EXPECT_EQ(index.state, symbol_index::table::damaged);
  EXPECT_EQ(find_symbol(index, "Main"), nullptr);
  EXPECT_EQ(label_at(index, 0x100), nullptr);
  set_symbols(index, symbol_table{});
  EXPECT_EQ(index.state, symbol_index::table::absent);
}

TEST(addresses, every_form_with_where_it_ends) {
  symbol_index index;
  set_symbols(index, table_of(program_symbols));
  const octabyte segment = data_segment;
  struct {
    const char* text;
    octabyte value;
    std::size_t length;   // of the address read
    address_problem problem;
  } cases[] = {
      {"100\n", data_segment + 0x100, 3, address_problem::none},
      {"\n", data_segment, 0, address_problem::none},   // no digits: the segment
      {"#104\n", 0x104, 4, address_problem::none},       // absolute
      {"#2000000000000008 x", data_segment + 8, 17, address_problem::none},
      {"#\n", data_segment, 0, address_problem::none},   // '#' alone is left unread
      {"#g", data_segment, 0, address_problem::none},
      {":Main\n", 0x100, 5, address_problem::none},
      {":Buffer+10\n", data_segment + 0x10, 10, address_problem::none},
      {":Buffer+#1f\n", data_segment + 0x1f, 11, address_problem::none},
      {":Loop-4\n", 0x100, 7, address_problem::none},
      {":Main-101\n", ~octabyte(0), 9, address_problem::none},   // wraps as addresses do
      {":Main+\n", 0x100, 5, address_problem::none},    // the '+' is left for the end check
      {":Main+x\n", 0x100, 5, address_problem::none},
      {":Size,3", 0x40, 5, address_problem::none},
      {":_x9\n", 0, 4, address_problem::unknown_symbol},
      {":Mai\n", 0, 4, address_problem::unknown_symbol},
      {":count\n", 0, 6, address_problem::register_symbol},
      {":\n", data_segment, 0, address_problem::none},  // no name: ':' left unread
      {":9a\n", data_segment, 0, address_problem::none},
  };
  for (const auto& c : cases) {
    const parsed_address a = parse_address(index, c.text, segment);
    EXPECT_EQ(a.problem, c.problem) << c.text;
    if (c.problem == address_problem::none) {
      EXPECT_EQ(a.value, c.value) << c.text;
    } else {
      EXPECT_EQ(a.name, std::string(c.text + 1, c.length - 1)) << c.text;
    }
    EXPECT_EQ(a.end, c.text + c.length) << c.text;
  }
}

TEST(addresses, names_are_read_as_the_language_spells_them) {
  const struct {
    const char* text;
    std::size_t length;
  } cases[] = {{"Main", 4}, {"_", 1}, {"a_1+2", 3}, {"9a", 0}, {"", 0}, {"+x", 0}, {"A:B", 1}};
  for (const auto& c : cases) EXPECT_EQ(name_length(c.text), c.length) << c.text;
}

}  // namespace
