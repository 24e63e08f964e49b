// The object-file loader: acts on the units that the format's decoder
// reads from the file, one at a time; every defect it reports ends the
// process as a bad object file.
#include "memory/loader.h"

#include <cstdlib>
#include <vector>

#include "base/fatal.h"
#include "memory/memory.h"
#include "memory/qxo_format.h"

loader_state::~loader_state() {
  if (object_file != nullptr) std::fclose(object_file);
  for (source_file& f : source_files) {
    std::free(f.name);
    std::free(f.line_map);
  }
}

namespace {

// What one load works on.
struct load {
  memory_state& m;
  loader_state& loader;
};

std::size_t read_from_file(void* file, unsigned char* bytes) {
  return std::fread(bytes, 1, 4, static_cast<std::FILE*>(file));
}

// Exclusive-or of a data tetra into memory at load_location, with its
// source line; then the location moves to the next aligned tetra.
void load_tetra(load& l, tetra t) {
  loader_state& loader = l.loader;
  memory_value(l.m, loader.load_location) ^= t;
  if (loader.current_line != 0) {
    memory_tetra* record = find_tetra(l.m, loader.load_location);
    record->file = byte(loader.current_file);
    record->line = wyde(loader.current_line);
    loader.current_line++;
  }
  loader.load_location = (loader.load_location + 4) & ~octabyte(3);
}

void xor_tetra_at(load& l, octabyte address, tetra t) { memory_value(l.m, address) ^= t; }

// The room of a new file's name, reserved before its tetras count: a name
// that cannot be stored is reported even when the file ends inside it.
char* reserve_file_name(load& l, const qxo_item& item) {
  char* name = static_cast<char*>(l.loader.allocate_name(4 * std::size_t(item.z) + 1, 1));
  if (name == nullptr) no_room_for_file_name(*l.m.streams);
  return name;
}

void read_file_name(load& l, const qxo_item& item) {
  loader_state& loader = l.loader;
  if (item.z != 0) {  // a new file (the decoder checked which files have names)
    char* name = reserve_file_name(l, item);
    loader.source_files[item.y].name = name;
    for (int k = 0; k < item.z; k++) tetra_to_bytes(item.operands[k], reinterpret_cast<unsigned char*>(name + 4 * k));
  }
  loader.current_file = item.y;
  loader.current_line = 0;
}

// The first bytes of a file that has no preamble (up to 64 KiB), for the
// check whether it is a program's source.
bool judged_as_source(load& l, const qxo_item& first) {
  loader_state& loader = l.loader;
  std::vector<unsigned char> text(65536);
  tetra_to_bytes(first.tet, text.data());
  const std::size_t size = 4 + std::fread(text.data() + 4, 1, text.size() - 4, loader.object_file);
  return loader.is_source(text.data(), size, loader.object_file_name);
}

[[noreturn]] void defect_in(load& l, const qxo_item& item) {
  loader_state& loader = l.loader;
  if (item.defect == qxo_defect::no_preamble && item.offset == 0 && loader.is_source != nullptr &&
      loader.object_file_name != nullptr && loader.object_file != nullptr && judged_as_source(l, item))
    source_as_object_file(*l.m.streams, loader.object_file_name);
  bool short_name = item.unit == qxo_unit::item && item.kind == item_file && item.z != 0 &&
                    loader.source_files[item.y].name == nullptr &&
                    (item.defect == qxo_defect::ends_in_operands || item.defect == qxo_defect::partial_tetra);
  // A name cut short is never used, but its room is taken first, as for
  // any new file (and kept with the file, like every name).
  if (short_name) loader.source_files[item.y].name = reserve_file_name(l, item);
  bad_object_file(*l.m.streams);
}

void do_item(load& l, const qxo_item& item) {
  loader_state& loader = l.loader;
  switch (item.kind) {
    case item_quote:
      load_tetra(l, item.operands[0]);
      return;
    case item_location:
      loader.load_location = item_address(item);
      return;
    case item_skip:
      loader.load_location += item.yz;
      return;
    case item_fix_octa: {
      octabyte p = item_address(item);
      xor_tetra_at(l, p, hi_tetra(loader.load_location));
      xor_tetra_at(l, p + 4, lo_tetra(loader.load_location));
      return;
    }
    case item_fix_rel:
      xor_tetra_at(l, fix_relative_address(item, loader.load_location), item.yz);
      return;
    case item_fix_rel_long:
      xor_tetra_at(l, fix_relative_address(item, loader.load_location), item.operands[0]);
      return;
    case item_file:
      read_file_name(l, item);
      return;
    case item_line:
      loader.current_line = item.yz;
      return;
    case item_postamble:
      loader.postamble_seen = true;
      loader.G = item.z;
      return;
    default:  // special data: its tetras come as units of their own
      return;
  }
}

}  // namespace

void load_object_file(memory_state& m, loader_state& loader, std::FILE* file) {
  load l{m, loader};
  loader.object_file = file;
  if (file == nullptr) bad_object_file(*m.streams);
  qxo_decoder decoder;
  decoder.source = {read_from_file, file};
  decoder.current_file = loader.current_file;
  for (int n = 0; n < source_file_count; n++) decoder.named[n] = loader.source_files[n].name != nullptr;
  qxo_item item;

  if (!decode_item(decoder, item)) defect_in(l, item);
  loader.object_file_time = item.z == 0 ? 0xFFFFFFFF : item.operands[0];

  while (!loader.postamble_seen) {
    if (!decode_item(decoder, item)) defect_in(l, item);
    if (item.unit == qxo_unit::data) load_tetra(l, item.tet);
    else if (item.unit == qxo_unit::item) do_item(l, item);
  }

  // The values of $G .. $255, each as high then low tetra, stored plainly
  // into the start context as they are read.
  octabyte address = postamble_values_address;
  for (;;) {
    bool more = decode_item(decoder, item);
    for (int k = 0; k < item.operand_count; k++, address += 4) memory_value(m, address) = item.operands[k];
    if (!more) break;
    loader.entry_address = make_octa(item.operands[0], item.operands[1]);
  }
  if (item.defect != qxo_defect::none) bad_object_file(*m.streams);
  loader.object_file = nullptr;
}
