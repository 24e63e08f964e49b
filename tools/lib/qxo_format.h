// The QXO object-file format as the tools write and read it: a sequence of
// big-endian tetras; a tetra whose first byte is #98 is an item, whose
// second byte is its kind, third Y and fourth Z (YZ is Y*256+Z).
#pragma once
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

inline void append_tetra(std::vector<unsigned char>& out, tetra t) {
  out.push_back(byte(t >> 24));
  out.push_back(byte(t >> 16));
  out.push_back(byte(t >> 8));
  out.push_back(byte(t));
}
