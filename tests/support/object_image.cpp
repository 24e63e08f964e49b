#include "object_image.h"

#include <memory>

#include "memory/qxo_format.h"

namespace {

// Borrows the string, which must outlive the decoding. `read` returns fewer than 4 only when the
// string runs out, and 0 once it is used up.
struct string_source {
  const std::string* bytes;
  std::size_t pos = 0;
  static std::size_t read(void* context, unsigned char* b) {
    string_source& s = *static_cast<string_source*>(context);
    std::size_t k = 0;
    while (k < 4 && s.pos < s.bytes->size()) b[k++] = static_cast<unsigned char>((*s.bytes)[s.pos++]);
    return k;
  }
};

}  // namespace

loaded_object load_object_bytes(const std::string& bytes) {
  loaded_object r;
  string_source source{&bytes};
  qxo_decoder decoder;
  decoder.source = {string_source::read, &source};
  auto unit = std::make_unique<qxo_item>();
  qxo_item& u = *unit;
  std::uint64_t loc = 0;
  long current_line = 0;
  int current_file = -1;
  auto load = [&](std::uint32_t data) {
    std::uint64_t a = loc & ~std::uint64_t(3);
    r.memory[a] ^= data;
    if (current_line != 0) {
      r.file[a] = current_file;
      r.line[a] = int(current_line++);
    }
    loc = a + 4;
  };
  auto xor_tetra = [&](std::uint64_t p, std::uint32_t v) { r.memory[p & ~std::uint64_t(3)] ^= v; };
  bool first = true;
  while (decode_item(decoder, u)) {
    if (first) {
      first = false;
      if (u.operand_count > 0) r.time_stamp = u.operands[0];
      continue;
    }
    if (u.unit == qxo_unit::data) load(u.tet);
    if (u.unit == qxo_unit::register_value)
      r.globals.push_back((std::uint64_t(u.operands[0]) << 32) | u.operands[1]);
    if (u.unit != qxo_unit::item) continue;
    r.item_count[u.kind]++;  // the decoder reports no kind above the postamble's
    switch (u.kind) {
      case item_quote: load(u.operands[0]); break;
      case item_location: loc = item_address(u); break;
      case item_skip: loc += u.yz; break;
      case item_fix_octa: {
        std::uint64_t p = item_address(u);
        xor_tetra(p, std::uint32_t(loc >> 32));
        xor_tetra(p + 4, std::uint32_t(loc));
        break;
      }
      case item_fix_rel: xor_tetra(fix_relative_address(u, loc), u.yz); break;
      case item_fix_rel_long: xor_tetra(fix_relative_address(u, loc), u.operands[0]); break;
      case item_file:
        if (u.z != 0) {
          std::string name;
          for (int k = 0; k < u.operand_count; k++)
            for (int b = 3; b >= 0; b--) name += char(u.operands[k] >> (8 * b));
          r.file_names[u.y] = name.substr(0, name.find('\0'));
        }
        current_file = u.y;
        current_line = 0;
        break;
      case item_line: current_line = u.yz; break;
      case item_postamble: r.G = u.z; break;
      default: break;
    }
  }
  r.ok = u.defect == qxo_defect::none;
  r.end_offset = decoder.offset;
  if (!r.ok) r.problem = "defect " + std::to_string(int(u.defect)) + " at byte " + std::to_string(u.defect_offset);
  return r;
}
