// A small writer of object files for tests: the file is built as a list
// of tetras, with a helper for each item kind, and comes out as the bytes
// of the file (big-endian tetras).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct qxo_writer {
  std::vector<std::uint32_t> tetras;

  // Any tetra, as it stands (data, or a hand-made item).
  qxo_writer& tetra(std::uint32_t t);
  qxo_writer& data(std::initializer_list<std::uint32_t> ts);
  // An item: #98, kind, Y, Z.
  qxo_writer& item(int kind, int y, int z);
  qxo_writer& item_yz(int kind, int yz) { return item(kind, yz >> 8, yz & 0xFF); }

  // Preamble with a time stamp and `extra` further tetras (all zero);
  // preamble_plain() has no time stamp at all.
  qxo_writer& preamble(std::uint32_t time, int extra = 0);
  qxo_writer& preamble_plain();
  // Location item: the short form (Z = 1) when the address's bits 32..55
  // are zero, else the long form (Z = 2).
  qxo_writer& loc(std::uint64_t address);
  qxo_writer& skip(int yz);
  // Fix octabyte: the address of the octabyte to fix, in location form.
  qxo_writer& fixo(std::uint64_t address);
  qxo_writer& fixr(int yz);
  // Fix relative, long form: j is 16 or 24, d the operand tetra.
  qxo_writer& fixrx(int j, std::uint32_t d);
  // File item: file number n, the name padded with zero bytes to tetras;
  // file_again(n) switches back to a named file (Z = 0).
  qxo_writer& file(int n, const std::string& name);
  qxo_writer& file_again(int n);
  qxo_writer& line(int yz);
  // Special data item with YZ, then the given tetras as they stand.
  qxo_writer& special_data(int yz, std::initializer_list<std::uint32_t> ts = {});
  // Quote item, then the quoted tetra.
  qxo_writer& quote(std::uint32_t t);
  // Postamble with G and the values of $G .. $255 (fewer may be given to
  // make a truncated file; missing values are not written).
  qxo_writer& postamble(int G, const std::vector<std::uint64_t>& values);

  std::string bytes() const;
};

// The smallest whole program: TRAP 0,Halt,0 at #100, which is the entry
// (G = 255).
std::string halt_program();

// The bytes of the given tetras, big-endian.
std::string qxo_bytes(const std::vector<std::uint32_t>& tetras);
