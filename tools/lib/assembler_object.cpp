// The assembler's object writing: the loader's items, emitted as the
// second pass places bytes, with location and line items only where the
// loader's own state would differ from what the next tetra needs.
#include <cstring>

#include "assembler_parts.h"
#include "qxo_format.h"

namespace assembly {

void assembler::put(tetra t) { append_tetra(writer.out, t); }

// An item with one or two operand tetras that hold an address.
void assembler::put_address_item(byte kind, octabyte address) {
  tetra high = hi_tetra(address);
  if ((high & 0x00ffffff) == 0) {
    put(make_item(kind, byte(high >> 24), 1));
  } else {
    put(make_item(kind, 0, 2));
    put(high);
  }
  put(lo_tetra(address));
}

void assembler::set_location(octabyte target) {
  if (writer.load_location == target) return;
  if (target > writer.load_location && target - writer.load_location <= 0xffff) {
    put(make_item(item_skip, byte((target - writer.load_location) >> 8), byte(target - writer.load_location)));
  } else {
    put_address_item(item_location, target);
  }
  writer.load_location = target;
}

void assembler::flush() {
  if (!writer.pending) return;
  writer.pending = false;
  octabyte a = writer.pending_address;
  if ((writer.load_location & ~octabyte(3)) != a) set_location(a);
  if (writer.current_line != writer.pending_line) {
    put(make_item(item_line, byte(writer.pending_line >> 8), byte(writer.pending_line)));
    writer.current_line = writer.pending_line;
  }
  const unsigned char* b = writer.pending_bytes;
  tetra t = tetra_from_bytes(b);
  if (b[0] == item_escape) put(make_item(item_quote, 0, 1));
  put(t);
  writer.load_location = a + 4;
  if (writer.current_line != 0) writer.current_line++;
}

// Places bytes at an address, gathering them into tetras.
bool assembler::place_bytes(const statement& st, octabyte address, const std::vector<unsigned char>& bytes) {
  long line_item = st.line <= 0xffff ? st.line : 0;
  for (size_t i = 0; i < bytes.size(); i++) {
    octabyte a = address + i;
    octabyte tetra_address = a & ~octabyte(3);
    unsigned char bit = (unsigned char)(1u << (a & 3));
    unsigned char& mask = written[tetra_address];
    if (mask & bit) {
      error(st.line, msg::overlap, (unsigned long long)a);
      return false;
    }
    mask |= bit;
    if (!writer.pending || writer.pending_address != tetra_address) {
      flush();
      writer.pending = true;
      writer.pending_address = tetra_address;
      std::memset(writer.pending_bytes, 0, 4);
      writer.pending_line = line_item;
    }
    writer.pending_bytes[a & 3] = bytes[i];
  }
  return true;
}

void assembler::write_fixups(int label) {
  auto it = pending_fixups.find(label);
  if (it == pending_fixups.end()) return;
  flush();
  octabyte target = symbols[label].value;
  set_location(target);
  for (const fixup_request& f : it->second) write_fixup(f, target);
  pending_fixups.erase(it);
}

// One fix-up item: an octabyte to patch with the target, or a relative
// field, forward in a short or long item, backward always in a long one.
void assembler::write_fixup(const fixup_request& f, octabyte target) {
  if (f.kind == fixup_kind::octa) {
    put_address_item(item_fix_octa, f.address);
    return;
  }
  const int bits = f.kind == fixup_kind::relative16 ? 16 : 24;
  if (target >= f.address) {
    tetra d = tetra((target - f.address) >> 2);
    if (d <= 0xffff) {
      put(make_item(item_fix_rel, byte(d >> 8), byte(d)));
    } else {
      put(make_item(item_fix_rel_long, 0, 24));
      put(d);
    }
  } else {
    tetra k = tetra((f.address - target) >> 2);
    put(make_item(item_fix_rel_long, 0, byte(bits)));
    put(0x01000000u | tetra((1u << bits) - k));
  }
}

void assembler::write_preamble() {
  put(make_item(item_preamble, 1, 1));
  put(options.time_stamp);
  const std::string& name = options.source_name;
  size_t tetras = (name.size() + 3) / 4;
  if (tetras == 0) tetras = 1;
  put(make_item(item_file, 0, byte(tetras)));
  for (size_t i = 0; i < tetras * 4; i++) writer.out.push_back(i < name.size() ? (unsigned char)name[i] : 0);
  writer.current_line = 0;
}

void assembler::write_postamble(octabyte entry) {
  flush();
  int G = next_global + 1;
  put(make_item(item_postamble, 0, byte(G)));
  for (int k = G; k < 256; k++) {
    octabyte v = k == 255 ? entry : greg_values[k];
    put(hi_tetra(v));
    put(lo_tetra(v));
  }
}

}  // namespace assembly
