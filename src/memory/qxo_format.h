// The QXO object-file format: a sequence of big-endian tetras; a tetra
// whose first byte is #98 is an item, whose second byte is its kind, third
// Y and fourth Z (YZ is Y*256+Z). Any other tetra is data.
//
// The decoder here is the one reading of the format: the loader acts on
// what it reports, and the lister describes it, so the two always agree on
// what is an item, which tetras are its operands and what is wrong.
#pragma once
#include <cstddef>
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
