// The assembler's object writing: the loader's items, emitted as the
// second pass places bytes, with location, file and line items only where
// the loader's own state would differ from what the next tetra needs; the
// symbol table after the postamble; and the listing of the source.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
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

namespace {

// A file item names a file the first time and switches back to it later;
// either way the loader's line starts again at none.
void put_file_item(assembler& as, int file) {
  object_writer& w = as.writer;
  if (size_t(file) >= w.file_named.size()) w.file_named.resize(size_t(file) + 1);
  const std::string& name = as.files[size_t(file)].name;
  if (w.file_named[size_t(file)]) {
    as.put(make_item(item_file, byte(file), 0));
  } else {
    size_t tetras = std::max<size_t>((name.size() + 3) / 4, 1);
    as.put(make_item(item_file, byte(file), byte(tetras)));
    for (size_t i = 0; i < tetras * 4; i++) w.out.push_back(i < name.size() ? (unsigned char)name[i] : 0);
    w.file_named[size_t(file)] = true;
  }
  w.current_file = file;
  w.current_line = 0;
}

}  // namespace

void assembler::flush() {
  if (!writer.pending) return;
  writer.pending = false;
  octabyte a = writer.pending_address;
  if ((writer.load_location & ~octabyte(3)) != a) set_location(a);
  if (writer.current_file != writer.pending_file && writer.pending_line != 0) put_file_item(*this, writer.pending_file);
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
      writer.pending_file = st.file;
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

// The time stamp is the newest of the sources' times, so that a source
// changed after the assembly is the only one newer than the file.
void assembler::write_preamble() {
  put(make_item(item_preamble, 1, 1));
  put(newest_source);
  put_file_item(*this, 0);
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

// The program's labels, equates and global registers, in the order of
// their names; numeric local labels have no single value and stay out.
void assembler::write_symbol_table() {
  std::vector<qxo_symbol> table;
  for (const symbol& s : symbols)
    if (s.kind != symbol_kind::predefined && !s.local) table.push_back({s.name, s.value, s.is_register});
  std::sort(table.begin(), table.end(), [](const qxo_symbol& a, const qxo_symbol& b) { return a.name < b.name; });
  append_symbol_table(writer.out, table);
}

// ----- The listing ----------------------------------------------------------

namespace {

// Each line: the address and the bytes placed there (up to the end of
// their tetra), the line's number and the line as written; a statement
// whose bytes fill more than one tetra goes on in lines of their own.
// A line that places nothing leaves the first two columns blank.
const char listing_file[] = "\"%s\"\n";
const char listing_code[] = "%016llx: %-8s %5d  %s\n";
const char listing_more[] = "%016llx: %s\n";
const char listing_plain[] = "%26s %5d  %s\n";

void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  char buffer[256];
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  if (n > 0 && size_t(n) < sizeof buffer) {
    out.append(buffer, size_t(n));
  } else if (n > 0) {
    std::string long_line(size_t(n), '\0');
    std::vsnprintf(long_line.data(), size_t(n) + 1, format, again);
    out += long_line;
  }
  va_end(again);
  va_end(ap);
}

}  // namespace

std::string assembler::listing() const {
  std::string out;
  int shown_file = -1;
  for (const statement& st : statements) {
    if (st.file != shown_file) {
      append(out, listing_file, files[size_t(st.file)].name.c_str());
      shown_file = st.file;
    }
    if (st.bytes.empty()) {
      append(out, listing_plain, "", st.line, st.text.c_str());
      continue;
    }
    octabyte address = st.location;
    size_t k = 0;
    bool first = true;
    while (k < st.bytes.size()) {
      char hex[9];
      int n = 0;
      const octabyte row = address;
      do {
        std::snprintf(hex + 2 * n, 3, "%02x", st.bytes[k++]);
        n++;
        address++;
      } while (k < st.bytes.size() && (address & 3) != 0);
      if (first) append(out, listing_code, (unsigned long long)row, hex, st.line, st.text.c_str());
      else append(out, listing_more, (unsigned long long)row, hex);
      first = false;
    }
  }
  return out;
}

}  // namespace assembly
