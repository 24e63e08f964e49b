/*
 * Collects an object file as a list of tetras and turns it into bytes only at the end. Each helper
 * appends in call order and returns the writer, so calls can be chained; item() packs the leading
 * tetra and the operands follow it. Neither order nor counts are checked, which lets tests build
 * broken files, so a caller who wants a whole file must begin with a preamble and end with a
 * postamble.
 */
#include "qxo_writer.h"

#include "memory/qxo_format.h"

qxo_writer& qxo_writer::tetra(std::uint32_t t) {
  tetras.push_back(t);
  return *this;
}

qxo_writer& qxo_writer::data(std::initializer_list<std::uint32_t> ts) {
  for (std::uint32_t t : ts) tetra(t);
  return *this;
}

qxo_writer& qxo_writer::item(int kind, int y, int z) {
  return tetra(make_item(byte(kind), byte(y), byte(z)));
}

// Z counts the tetras that follow: preamble(t, 2) writes Z = 3, then t and two zeros.
qxo_writer& qxo_writer::preamble(std::uint32_t time, int extra) {
  item(item_preamble, 1, 1 + extra);
  tetra(time);
  for (int k = 0; k < extra; k++) tetra(0);
  return *this;
}

qxo_writer& qxo_writer::preamble_plain() { return item(item_preamble, 1, 0); }

// The top byte of the address travels in Y and the rest in Z tetras. 0x2000000000000010 becomes Y
// = 0x20, Z = 1 and 0x10; 0x100000000 needs Z = 2, then 1 and 0.
qxo_writer& qxo_writer::loc(std::uint64_t address) {
  int y = int(address >> 56);
  std::uint32_t t1 = std::uint32_t(address >> 32) & 0xFFFFFF;
  if (t1 == 0) return item(item_location, y, 1).tetra(std::uint32_t(address));
  return item(item_location, y, 2).tetra(t1).tetra(std::uint32_t(address));
}

qxo_writer& qxo_writer::skip(int yz) { return item_yz(item_skip, yz); }

qxo_writer& qxo_writer::fixo(std::uint64_t address) {
  int y = int(address >> 56);
  std::uint32_t t1 = std::uint32_t(address >> 32) & 0xFFFFFF;
  if (t1 == 0) return item(item_fix_octa, y, 1).tetra(std::uint32_t(address));
  return item(item_fix_octa, y, 2).tetra(t1).tetra(std::uint32_t(address));
}

qxo_writer& qxo_writer::fixr(int yz) { return item_yz(item_fix_rel, yz); }

qxo_writer& qxo_writer::fixrx(int j, std::uint32_t d) { return item_yz(item_fix_rel_long, j).tetra(d); }

qxo_writer& qxo_writer::file(int n, const std::string& name) {
  // Rounds up to whole tetras, so 5 characters take 2. An empty name gives 0, the same item as
  // file_again(n).
  std::size_t count = (name.size() + 3) / 4;
  item(item_file, n, int(count));
  for (std::size_t k = 0; k < count; k++) {
    std::uint32_t t = 0;
    for (std::size_t b = 0; b < 4; b++) {
      std::size_t at = 4 * k + b;
      // The cast keeps a character above 0x7F from being sign-extended over the bytes already
      // shifted in.
      t = (t << 8) | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
    }
    tetra(t);
  }
  return *this;
}

qxo_writer& qxo_writer::file_again(int n) { return item(item_file, n, 0); }

qxo_writer& qxo_writer::line(int yz) { return item_yz(item_line, yz); }

qxo_writer& qxo_writer::special_data(int yz, std::initializer_list<std::uint32_t> ts) {
  item_yz(item_special, yz);
  return data(ts);
}

qxo_writer& qxo_writer::quote(std::uint32_t t) { return item_yz(item_quote, 1).tetra(t); }

qxo_writer& qxo_writer::postamble(int G, const std::vector<std::uint64_t>& values) {
  item(item_postamble, 0, G);
  // High half first: 0x100 is written as 0, then 0x100.
  for (std::uint64_t v : values) tetra(std::uint32_t(v >> 32)).tetra(std::uint32_t(v));
  return *this;
}

std::string qxo_bytes(const std::vector<std::uint32_t>& tetras) {
  std::string out;
  out.reserve(4 * tetras.size());
  for (std::uint32_t t : tetras) {
    unsigned char b[4];
    tetra_to_bytes(t, b);
    // The explicit length is needed because zero bytes are ordinary data here and would end a C
    // string.
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  return out;
}

std::string qxo_writer::bytes() const { return qxo_bytes(tetras); }

std::string halt_program() {
  qxo_writer b;
  b.preamble_plain();
  b.loc(0x100).data({0x00000000});
  return b.postamble(255, {0x100}).bytes();
}
