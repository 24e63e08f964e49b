// The QXO object-file format: a sequence of big-endian tetras; a tetra
// whose first byte is #98 is an item, whose second byte is its kind, third
// Y and fourth Z (YZ is Y*256+Z). Any other tetra is data.
//
// The decoder here is the one reading of the format: the loader acts on
// what it reports, and the lister describes it, so the two always agree on
// what is an item, which tetras are its operands and what is wrong.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "arith/octabyte.h"

constexpr byte item_escape = 0x98;

enum item_kind : byte {
  item_quote = 0x00,      // the next tetra is data even if it starts with #98
  item_location = 0x01,   // Z = 1 or 2 operand tetras set the load location
  item_skip = 0x02,       // load location += YZ
  item_fix_octa = 0x03,   // octabyte at an address ^= load location
  item_fix_rel = 0x04,    // tetra at load location - 4*YZ ^= YZ
  item_fix_rel_long = 0x05,  // YZ = 16 or 24, one operand d
  item_file = 0x06,       // file Y, named by Z tetras (or Z = 0 to switch back)
  item_line = 0x07,       // line YZ for the next data tetra
  item_special = 0x08,    // tetras to be skipped up to the next item
  item_preamble = 0x09,   // Y = 1; Z further tetras, the first a time stamp
  item_postamble = 0x0a,  // Y = 0; Z = G, then 256 - G octabytes
};

constexpr tetra make_item(byte kind, byte y, byte z) {
  return (tetra(item_escape) << 24) | (tetra(kind) << 16) | (tetra(y) << 8) | z;
}

// The quote item that makes the next tetra data.
constexpr tetra quote_next = make_item(item_quote, 0, 1);

constexpr bool is_item(tetra t) { return (t >> 24) == item_escape; }

// Big-endian tetras to and from bytes.
constexpr tetra tetra_from_bytes(const unsigned char* b) {
  return (tetra(b[0]) << 24) | (tetra(b[1]) << 16) | (tetra(b[2]) << 8) | b[3];
}
constexpr void tetra_to_bytes(tetra t, unsigned char* b) {
  b[0] = byte(t >> 24);
  b[1] = byte(t >> 16);
  b[2] = byte(t >> 8);
  b[3] = byte(t);
}
inline void append_tetra(std::vector<unsigned char>& out, tetra t) {
  unsigned char b[4];
  tetra_to_bytes(t, b);
  out.insert(out.end(), b, b + 4);
}

// Where the decoder's tetras come from: `read` puts up to four bytes into
// `bytes` and gives how many it put; fewer than four is the end.
struct qxo_source {
  std::size_t (*read)(void* context, unsigned char* bytes) = nullptr;
  void* context = nullptr;
};

// What is wrong with a file, as the decoder finds it.
enum class qxo_defect : byte {
  none,
  partial_tetra,       // the file ends inside a tetra
  empty,               // no tetra at all
  ends_in_items,       // the file ends where an item or data tetra should be
  ends_in_operands,    // the file ends among an item's operands
  ends_in_postamble,   // the file ends among the postamble's values
  no_preamble,
  preamble_version,    // Y of the preamble is not 1
  second_preamble,
  unknown_kind,
  quote_yz,            // YZ of a quote is not 1
  location_z,          // Z of a location item is not 1 or 2
  fix_octa_z,          // Z of a fix octabyte item is not 1 or 2
  fix_long_yz,         // YZ of a long fix relative item is not 16 or 24
  fix_long_operand,    // the long fix relative operand has bits among its top 7
  file_renamed,        // a file item with a name for a file already named
  file_unnamed,        // a file item without a name for a new file
  line_before_file,
  postamble_y,         // Y of the postamble is not 0
  postamble_g,         // G below 32
};

// One unit of the file, as the decoder reports it.
enum class qxo_unit : byte {
  data,            // a data tetra: `tet`
  item,            // an item `tet` and its operands (the quoted tetra of a quote)
  special_tetra,   // a tetra of special data, skipped
  register_value,  // a postamble value: operands[0] high, operands[1] low
  end,             // the last postamble value has been reported
};

constexpr int max_operands = 255;

struct qxo_item {
  qxo_unit unit = qxo_unit::end;
  long offset = 0;        // byte offset in the file of `tet`
  tetra tet = 0;
  byte kind = 0, y = 0, z = 0;
  wyde yz = 0;
  int reg = 0;            // the register of a postamble value
  // The operands read; when the file ends among them, those read so far.
  int operand_count = 0;
  tetra operands[max_operands] = {};
  qxo_defect defect = qxo_defect::none;
  long defect_offset = 0;  // byte offset where the defect is
};

struct qxo_decoder {
  qxo_source source;
  long offset = 0;         // bytes read in whole tetras
  // The file the next line item refers to (-1: none yet) and which files
  // have names; a caller that loads into a table already filled sets them.
  int current_file = -1;
  bool named[256] = {};
  // Where in the file the decoder is.
  enum class phase : byte { preamble, items, special, postamble_values, done } at = phase::preamble;
  int G = 255;
  int next_register = 255;
};

// Reads the next unit of the file into `out` and gives false when there is
// none: after a defect (then out.defect says what) or after the end unit.
// A defect is reported with the unit it was found in, with the tetras of
// it that were read.
bool decode_item(qxo_decoder& d, qxo_item& out);

// The address held by a location or fix octabyte item (Z = 1 or 2).
octabyte item_address(const qxo_item& item);

// The tetra a fix relative item (short or long, well-formed) patches,
// from the load location.
octabyte fix_relative_address(const qxo_item& item, octabyte load_location);

// ---------------------------------------------------------------------------
// The symbol table: the assembler's labels, after the postamble's values,
// where the loader never reads. All tetras are big-endian:
//
//   #980B0001               a symbol table, format 1
//   n                       the number of entries, at most max_symbols
//   n entries, each:
//     kind << 24 | length   kind 1 a value (an address or a number), 2 a
//                           register; length = the name's bytes, 1..1020
//     value, high tetra
//     value, low tetra      a register's value is its number, 0..255
//     the name, in (length + 3) / 4 tetras, padded with zero bytes
//   #980B0000               the end of the table
//
// A name is a symbol of the assembly language: a letter or '_', then
// letters, digits and '_'. Nothing after the end is part of the table.

constexpr byte item_symbols = 0x0b;   // the kind of the table's first and last tetras
constexpr tetra symbol_table_start = make_item(item_symbols, 0, 1);
constexpr tetra symbol_table_end = make_item(item_symbols, 0, 0);
constexpr tetra max_symbols = tetra(1) << 24;
constexpr std::size_t max_symbol_name = 1020;

enum symbol_entry_kind : byte { symbol_value = 1, symbol_register = 2 };

struct qxo_symbol {
  std::string name;
  octabyte value = 0;
  bool is_register = false;
};

// What is wrong with a symbol table.
enum class symbol_defect : byte {
  none,
  not_a_table,      // bytes follow the postamble, but they do not start a table
  partial_tetra,    // the file ends inside a tetra
  ends_early,       // the file ends before the table's end
  version,          // a table of another format than 1
  too_many,         // more than max_symbols entries
  entry_kind,       // an entry's kind is not 1 or 2
  name_length,      // a name of 0 or more than max_symbol_name bytes
  name_character,   // a byte that no name holds
  name_padding,     // the bytes after a name are not all zero
  register_range,   // a register above 255
  no_end,           // the tetra after the last entry is not the end
};

// Reads a symbol table entry by entry, from where the postamble's values
// end. `offset` is the byte offset in the file of the next byte read, for
// the defect's place.
struct symbol_reader {
  qxo_source source;
  long offset = 0;
  bool present = false;        // the table's first tetra was read
  tetra count = 0;             // the entries the table says it holds
  tetra read = 0;              // the entries read so far
  symbol_defect defect = symbol_defect::none;
  long defect_offset = 0;
  tetra defect_tetra = 0;      // the tetra in which the defect was found
  enum class phase : byte { start, entries, done } at = phase::start;
};

// The next entry into `out`; false when there is none: no table (nothing
// follows the postamble, or what follows is no table: not_a_table), the
// end of the table, or a defect (then reader.defect says what).
bool next_symbol(symbol_reader& reader, qxo_symbol& out);

struct symbol_table {
  bool present = false;
  std::vector<qxo_symbol> symbols;   // the entries read, up to a defect
  symbol_defect defect = symbol_defect::none;
  long defect_offset = 0;
};

// The whole table, from an object file positioned just after the
// postamble's values (byte `offset` of the file), or from the bytes that
// follow them.
symbol_table read_symbol_table(std::FILE* file, long offset);
symbol_table read_symbol_table(const unsigned char* bytes, std::size_t size, long offset);

// True for a name that a table may hold.
bool valid_symbol_name(const std::string& name);

// Appends the table of `symbols` (each with a valid name; a register's
// value at most 255), in the order given.
void append_symbol_table(std::vector<unsigned char>& out, const std::vector<qxo_symbol>& symbols);
