// The object-file loader. The file is a sequence of big-endian tetras;
// a tetra whose first byte is #98 is an item (kind, Y, Z), any other is
// data. Every read goes through read_object_tetra, so a file that ends
// early is always caught there.
#include "memory/loader.h"

#include <cstdlib>

#include "memory/memory.h"
#include "base/fatal.h"

loader_state loader;

namespace {

constexpr byte item_mark = 0x98;

enum item_kind : byte {
  quote_item = 0x00,
  location_item = 0x01,
  skip_item = 0x02,
  fix_octa_item = 0x03,
  fix_relative_item = 0x04,
  fix_relative_long_item = 0x05,
  file_item = 0x06,
  line_item = 0x07,
  special_item = 0x08,
  preamble_item = 0x09,
  postamble_item = 0x0A,
};

bool is_item() { return loader.object_tetra[0] == item_mark; }
byte kind() { return loader.object_tetra[1]; }

// Exclusive-or of a data tetra into memory at load_location, with its
// source line; then the location moves to the next aligned tetra.
void load_tetra(tetra t) {
  memory_value(loader.load_location) ^= t;
  if (loader.current_line != 0) {
    memory_tetra* record = find_tetra(loader.load_location);
    record->file = byte(loader.current_file);
    record->line = wyde(loader.current_line);
    loader.current_line++;
  }
  loader.load_location = (loader.load_location + 4) & ~octabyte(3);
}

// The address of a location or fix-octabyte item: Y is the top byte of
// the high tetra; Z = 2 brings the rest of the high tetra, Z = 1 has none.
octabyte read_item_address() {
  byte y = loader.ybyte, z = loader.zbyte;
  if (z != 1 && z != 2) bad_object_file();
  tetra hi = tetra(y) << 24;
  if (z == 2) hi += read_object_tetra();
  tetra lo = read_object_tetra();
  return make_octa(hi, lo);
}

void xor_tetra_at(octabyte address, tetra t) { memory_value(address) ^= t; }

void read_file_name() {
  int n = loader.ybyte;
  int z = loader.zbyte;
  source_file& entry = loader.source_files[n];
  if (entry.name != nullptr) {
    if (z != 0) bad_object_file();
  } else {
    if (z == 0) bad_object_file();
    char* name = static_cast<char*>(loader.allocate_name(4 * std::size_t(z) + 1, 1));
    if (name == nullptr) no_room_for_file_name();
    entry.name = name;  // a name cut short by the file's end is never used
    for (int k = 0; k < z; k++) {
      read_object_tetra();
      for (int b = 0; b < 4; b++) name[4 * k + b] = char(loader.object_tetra[b]);
    }
  }
  loader.current_file = n;
  loader.current_line = 0;
}

// Special data: ignored up to the first item that is not a quote with
// YZ = 1 (the tetra after such a quote is ignored too). That item is left
// in the loader's tetra for the item loop.
void skip_special_data() {
  for (;;) {
    read_object_tetra();
    if (!is_item()) continue;
    if (kind() == quote_item && loader.yz == 1) {
      read_object_tetra();
      continue;
    }
    return;
  }
}

// Acts on the item in the loader's tetra.
void do_item() {
  switch (kind()) {
    case quote_item:
      if (loader.yz != 1) bad_object_file();
      load_tetra(read_object_tetra());
      return;
    case location_item:
      loader.load_location = read_item_address();
      return;
    case skip_item:
      loader.load_location += loader.yz;
      return;
    case fix_octa_item: {
      octabyte p = read_item_address();
      xor_tetra_at(p, hi_tetra(loader.load_location));
      xor_tetra_at(p + 4, lo_tetra(loader.load_location));
      return;
    }
    case fix_relative_item:
      xor_tetra_at(loader.load_location - 4 * octabyte(loader.yz), loader.yz);
      return;
    case fix_relative_long_item: {
      int j = loader.yz;
      if (j != 16 && j != 24) bad_object_file();
      tetra d = read_object_tetra();
      if (d & 0xFE000000) bad_object_file();
      octabyte p;
      if (d < 0x1000000)
        p = loader.load_location - 4 * octabyte(d);
      else
        p = oct_incr(loader.load_location, 4 * (std::int32_t(1) << j) - 4 * std::int32_t(d & 0xFFFFFF));
      xor_tetra_at(p, d);
      return;
    }
    case file_item:
      read_file_name();
      return;
    case line_item:
      if (loader.current_file < 0) bad_object_file();
      loader.current_line = loader.yz;
      return;
    case postamble_item:
      loader.postamble_seen = true;
      if (loader.ybyte != 0 || loader.zbyte < 32) bad_object_file();
      loader.G = loader.zbyte;
      return;
    default:  // a second preamble, or an unknown kind
      bad_object_file();
  }
}

}  // namespace

tetra read_object_tetra() {
  if (loader.object_file == nullptr ||
      std::fread(loader.object_tetra, 1, 4, loader.object_file) != 4)
    bad_object_file();
  const byte* b = loader.object_tetra;
  loader.tet = (tetra(b[0]) << 24) | (tetra(b[1]) << 16) | (tetra(b[2]) << 8) | b[3];
  loader.ybyte = b[2];
  loader.zbyte = b[3];
  loader.yz = wyde((b[2] << 8) | b[3]);
  return loader.tet;
}

void load_object_file(std::FILE* file) {
  loader.object_file = file;

  read_object_tetra();
  if (!is_item() || kind() != preamble_item) bad_object_file();
  if (loader.ybyte != 1) bad_object_file();
  int extra = loader.zbyte;
  if (extra == 0) {
    loader.object_file_time = 0xFFFFFFFF;
  } else {
    loader.object_file_time = read_object_tetra();
    for (int k = 1; k < extra; k++) read_object_tetra();
  }

  while (!loader.postamble_seen) {
    read_object_tetra();
    while (is_item() && kind() == special_item) skip_special_data();
    if (is_item()) do_item();
    else load_tetra(loader.tet);
  }

  // The values of $G .. $255, each as high then low tetra, stored plainly
  // into the start context.
  octabyte address = postamble_values_address;
  octabyte value = 0;
  for (int k = 0; k < 2 * (256 - loader.G); k++, address += 4) {
    tetra t = read_object_tetra();
    memory_value(address) = t;
    value = (value << 32) | t;
  }
  loader.entry_address = value;
  loader.object_file = nullptr;
}
