#include "qxo_writer.h"

qxo_writer& qxo_writer::tetra(std::uint32_t t) {
  tetras.push_back(t);
  return *this;
}

qxo_writer& qxo_writer::data(std::initializer_list<std::uint32_t> ts) {
  for (std::uint32_t t : ts) tetra(t);
  return *this;
}

qxo_writer& qxo_writer::item(int kind, int y, int z) {
  return tetra(0x98000000u | (std::uint32_t(kind & 0xFF) << 16) |
               (std::uint32_t(y & 0xFF) << 8) | std::uint32_t(z & 0xFF));
}

qxo_writer& qxo_writer::preamble(std::uint32_t time, int extra) {
  item(0x09, 1, 1 + extra);
  tetra(time);
  for (int k = 0; k < extra; k++) tetra(0);
  return *this;
}

qxo_writer& qxo_writer::preamble_plain() { return item(0x09, 1, 0); }

qxo_writer& qxo_writer::loc(std::uint64_t address) {
  int y = int(address >> 56);
  std::uint32_t t1 = std::uint32_t(address >> 32) & 0xFFFFFF;
  if (t1 == 0) return item(0x01, y, 1).tetra(std::uint32_t(address));
  return item(0x01, y, 2).tetra(t1).tetra(std::uint32_t(address));
}

qxo_writer& qxo_writer::skip(int yz) { return item_yz(0x02, yz); }

qxo_writer& qxo_writer::fixo(std::uint64_t address) {
  int y = int(address >> 56);
  std::uint32_t t1 = std::uint32_t(address >> 32) & 0xFFFFFF;
  if (t1 == 0) return item(0x03, y, 1).tetra(std::uint32_t(address));
  return item(0x03, y, 2).tetra(t1).tetra(std::uint32_t(address));
}

qxo_writer& qxo_writer::fixr(int yz) { return item_yz(0x04, yz); }

qxo_writer& qxo_writer::fixrx(int j, std::uint32_t d) { return item_yz(0x05, j).tetra(d); }

qxo_writer& qxo_writer::file(int n, const std::string& name) {
  std::size_t count = (name.size() + 3) / 4;
  item(0x06, n, int(count));
  for (std::size_t k = 0; k < count; k++) {
    std::uint32_t t = 0;
    for (std::size_t b = 0; b < 4; b++) {
      std::size_t at = 4 * k + b;
      t = (t << 8) | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
    }
    tetra(t);
  }
  return *this;
}

qxo_writer& qxo_writer::file_again(int n) { return item(0x06, n, 0); }

qxo_writer& qxo_writer::line(int yz) { return item_yz(0x07, yz); }

qxo_writer& qxo_writer::special_data(int yz, std::initializer_list<std::uint32_t> ts) {
  item_yz(0x08, yz);
  return data(ts);
}

qxo_writer& qxo_writer::quote(std::uint32_t t) { return item_yz(0x00, 1).tetra(t); }

qxo_writer& qxo_writer::postamble(int G, const std::vector<std::uint64_t>& values) {
  item(0x0A, 0, G);
  for (std::uint64_t v : values) tetra(std::uint32_t(v >> 32)).tetra(std::uint32_t(v));
  return *this;
}

std::string qxo_bytes(const std::vector<std::uint32_t>& tetras) {
  std::string out;
  out.reserve(4 * tetras.size());
  for (std::uint32_t t : tetras)
    for (int shift = 24; shift >= 0; shift -= 8) out += char((t >> shift) & 0xFF);
  return out;
}

std::string qxo_writer::bytes() const { return qxo_bytes(tetras); }

std::string halt_program() {
  qxo_writer b;
  b.preamble_plain();
  b.loc(0x100).data({0x00000000});
  return b.postamble(255, {0x100}).bytes();
}
