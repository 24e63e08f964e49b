/*
 * Decodes an object file one unit per call, as a state machine whose state lies in the caller's
 * qxo_decoder. decode_item picks the helper for the current phase: the preamble leads to items, a
 * special item to skipping until the next item, and the postamble to its register values and then
 * to done. The helpers fill the caller's qxo_item as they read, so a unit cut short keeps what was
 * read, and each defect passes through stop, which ends the decoding. The two address functions
 * work on an item already decoded and need no decoder.
 */
#include "memory/qxo_format.h"

namespace {

// Ends the decoding with a defect found at `offset`.
bool stop(qxo_decoder& d, qxo_item& out, qxo_defect defect, long offset) {
  out.defect = defect;
  out.defect_offset = offset;
  // A later call finds this phase and gives an end unit with the defect reset to none, so the
  // caller has to look at the defect on the first false.
  d.at = qxo_decoder::phase::done;
  return false;
}

// Reads the next tetra; a file that ends before it is the defect `at_end`,
// one that ends inside it a partial tetra.
bool read_tetra(qxo_decoder& d, qxo_item& out, tetra& t, qxo_defect at_end) {
  unsigned char b[4];
  std::size_t got = d.source.read(d.source.context, b);
  // d.offset moves on only after four bytes, so the defect lies at the start of the tetra: a
  // 10-byte file has its partial tetra at offset 8.
  if (got < 4) return stop(d, out, got == 0 ? at_end : qxo_defect::partial_tetra, d.offset);
  t = tetra_from_bytes(b);
  d.offset += 4;
  return true;
}

// The first tetra of a unit, with its parts as an item.
bool read_unit(qxo_decoder& d, qxo_item& out, qxo_defect at_end) {
  long offset = d.offset;
  tetra t;
  if (!read_tetra(d, out, t, at_end)) return false;
  out.offset = offset;
  out.tet = t;
  // The narrowing casts keep the low bits: #98060102 gives kind 6, Y 1, Z 2 and YZ 258. Data
  // tetras are split too, though the parts mean nothing there.
  out.kind = byte(t >> 16);
  out.y = byte(t >> 8);
  out.z = byte(t);
  out.yz = wyde(t);
  return true;
}

// Appends n tetras to the operands, relying on decode_item to have zeroed the count. Each n is a
// constant or a Z byte, so max_operands is enough; n = 0 reads nothing and succeeds.
bool read_operands(qxo_decoder& d, qxo_item& out, int n, qxo_defect at_end) {
  for (int k = 0; k < n; k++) {
    tetra t;
    if (!read_tetra(d, out, t, at_end)) return false;
    out.operands[out.operand_count++] = t;
  }
  return true;
}

bool preamble(qxo_decoder& d, qxo_item& out) {
  if (!read_unit(d, out, qxo_defect::empty)) return false;
  out.unit = qxo_unit::item;
  if (!is_item(out.tet) || out.kind != item_preamble) return stop(d, out, qxo_defect::no_preamble, out.offset);
  if (out.y != 1) return stop(d, out, qxo_defect::preamble_version, out.offset);
  if (!read_operands(d, out, out.z, qxo_defect::ends_in_operands)) return false;
  d.at = qxo_decoder::phase::items;
  return true;
}

// The item in out.tet, with its operands.
bool item(qxo_decoder& d, qxo_item& out) {
  out.unit = qxo_unit::item;
  const qxo_defect short_operands = qxo_defect::ends_in_operands;
  switch (out.kind) {
    case item_quote:
      if (out.yz != 1) return stop(d, out, qxo_defect::quote_yz, out.offset);
      return read_operands(d, out, 1, short_operands);
    case item_location:
      if (out.z != 1 && out.z != 2) return stop(d, out, qxo_defect::location_z, out.offset);
      return read_operands(d, out, out.z, short_operands);
    case item_skip:
    case item_fix_rel:
      return true;
    case item_fix_octa:
      if (out.z != 1 && out.z != 2) return stop(d, out, qxo_defect::fix_octa_z, out.offset);
      return read_operands(d, out, out.z, short_operands);
    case item_fix_rel_long:
      if (out.yz != 16 && out.yz != 24) return stop(d, out, qxo_defect::fix_long_yz, out.offset);
      if (!read_operands(d, out, 1, short_operands)) return false;
      // Only the low 25 bits may be used: bit 24 chooses the direction in fix_relative_address,
      // the rest give the distance. The defect is in the operand, 4 bytes past the item.
      if (out.operands[0] & 0xFE000000) return stop(d, out, qxo_defect::fix_long_operand, out.offset + 4);
      return true;
    case item_file:
      if (d.named[out.y]) {
        if (out.z != 0) return stop(d, out, qxo_defect::file_renamed, out.offset);
      } else {
        if (out.z == 0) return stop(d, out, qxo_defect::file_unnamed, out.offset);
        if (!read_operands(d, out, out.z, short_operands)) return false;
        // Set only after the whole name was read.
        d.named[out.y] = true;
      }
      d.current_file = out.y;
      return true;
    case item_line:
      if (d.current_file < 0) return stop(d, out, qxo_defect::line_before_file, out.offset);
      return true;
    case item_special:
      d.at = qxo_decoder::phase::special;
      return true;
    case item_postamble:
      if (out.y != 0) return stop(d, out, qxo_defect::postamble_y, out.offset);
      // Z is one byte, so G lies in 32 to 255 and 1 to 224 register values follow.
      if (out.z < 32) return stop(d, out, qxo_defect::postamble_g, out.offset);
      d.G = out.z;
      d.next_register = out.z;
      d.at = qxo_decoder::phase::postamble_values;
      return true;
    case item_preamble:
      return stop(d, out, qxo_defect::second_preamble, out.offset);
    default:
      return stop(d, out, qxo_defect::unknown_kind, out.offset);
  }
}

// Special data runs up to the first item that is not the quote of the next
// tetra; that quote and the tetra after it are skipped too.
bool special_or_item(qxo_decoder& d, qxo_item& out) {
  if (!read_unit(d, out, qxo_defect::ends_in_items)) return false;
  if (out.tet == quote_next) {
    out.unit = qxo_unit::special_tetra;
    return read_operands(d, out, 1, qxo_defect::ends_in_operands);
  }
  if (!is_item(out.tet)) {
    out.unit = qxo_unit::special_tetra;
    return true;
  }
  // This must precede the call: the item may be a postamble or another special item, which sets a
  // phase of its own.
  d.at = qxo_decoder::phase::items;
  return item(d, out);
}

bool register_value(qxo_decoder& d, qxo_item& out) {
  // Past register 255 the result is false with unit end and no defect, which marks a complete
  // file. Bytes after the last value are not read.
  if (d.next_register > 255) {
    d.at = qxo_decoder::phase::done;
    return false;
  }
  out.unit = qxo_unit::register_value;
  out.reg = d.next_register;
  out.offset = d.offset;
  if (!read_operands(d, out, 2, qxo_defect::ends_in_postamble)) return false;
  d.next_register++;
  return true;
}

}  // namespace

bool decode_item(qxo_decoder& d, qxo_item& out) {
  out.unit = qxo_unit::end;
  out.operand_count = 0;
  out.defect = qxo_defect::none;
  switch (d.at) {
    case qxo_decoder::phase::preamble:
      return preamble(d, out);
    case qxo_decoder::phase::items:
      if (!read_unit(d, out, qxo_defect::ends_in_items)) return false;
      if (!is_item(out.tet)) {
        out.unit = qxo_unit::data;
        return true;
      }
      return item(d, out);
    case qxo_decoder::phase::special:
      return special_or_item(d, out);
    case qxo_decoder::phase::postamble_values:
      return register_value(d, out);
    case qxo_decoder::phase::done:
      break;
  }
  return false;
}

// Y becomes the top byte and the last operand the low tetra: Y = #20, Z = 1 and operand #100 give
// #2000000000000100. At least one operand must have been read.
octabyte item_address(const qxo_item& item) {
  tetra high = tetra(item.y) << 24;
  if (item.z == 2) high += item.operands[0];
  return make_octa(high, item.operands[item.operand_count - 1]);
}

octabyte fix_relative_address(const qxo_item& item, octabyte load_location) {
  if (item.kind == item_fix_rel) return load_location - 4 * octabyte(item.yz);
  tetra d = item.operands[0];
  // A d below 2^24 counts tetras backwards. Otherwise its low 24 bits are subtracted from 2^YZ to
  // go forwards: YZ = 16 and d = #100FFFE give 65536 - 65534 = 2 tetras, 8 bytes ahead.
  if (d < 0x1000000) return load_location - 4 * octabyte(d);
  return load_location + 4 * ((octabyte(1) << item.yz) - (d & 0xFFFFFF));
}
