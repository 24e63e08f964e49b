/*
 * Turns a stream of big-endian tetras into checked units, one per decode_item call, and reads and
 * writes the symbol table. Control follows a phase kept in the decoder: the preamble, then items
 * with detours into special data, then the postamble's register values, then done. A defect moves
 * the phase to done, so decoding does not resume after it. The symbol reader is a smaller machine
 * of the same shape, fed through the same kind of callback from a file or from memory. Both count
 * their offset in whole tetras, which is how a defect gets its place.
 */
#include "memory/qxo_format.h"

namespace {

// Ends the decoding with a defect found at `offset`.
bool stop(qxo_decoder& d, qxo_item& out, qxo_defect defect, long offset) {
  // The false returned here lets a caller write `return stop(...)`. The next decode_item call
  // resets out.defect to none, so the defect must be looked at when the first false comes back.
  out.defect = defect;
  out.defect_offset = offset;
  d.at = qxo_decoder::phase::done;
  return false;
}

// Reads the next tetra; a file that ends before it is the defect `at_end`,
// one that ends inside it a partial tetra.
bool read_tetra(qxo_decoder& d, qxo_item& out, tetra& t, qxo_defect at_end) {
  unsigned char b[4];
  std::size_t got = d.source.read(d.source.context, b);
  // d.offset has not moved yet, so the defect is placed at the first byte of the tetra that could
  // not be read whole.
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
  // The parts are split off even when the tetra turns out to be data; kind, y, z and yz mean
  // something once is_item holds. For example #98010002 gives kind 1, y 0, z 2 and yz 2.
  out.kind = byte(t >> 16);
  out.y = byte(t >> 8);
  out.z = byte(t);
  out.yz = wyde(t);
  return true;
}

// Appends to the operands already counted, so it relies on decode_item having set operand_count to
// 0. Callers pass at most a Z byte, 255, which is the size of the array.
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
  // Z may be 0 here, and then the preamble has no operands.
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
      // With the top 7 bits clear, the operand's first byte is 0 or 1, the two cases
      // fix_relative_address tells apart. The operand follows its item, hence the offset + 4.
      if (out.operands[0] & 0xFE000000) return stop(d, out, qxo_defect::fix_long_operand, out.offset + 4);
      return true;
    case item_file:
      if (d.named[out.y]) {
        if (out.z != 0) return stop(d, out, qxo_defect::file_renamed, out.offset);
      } else {
        if (out.z == 0) return stop(d, out, qxo_defect::file_unnamed, out.offset);
        if (!read_operands(d, out, out.z, short_operands)) return false;
        // Marked once the whole name has been read, so a file that ends inside the name leaves the
        // entry unnamed.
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
      if (out.z < 32) return stop(d, out, qxo_defect::postamble_g, out.offset);
      d.G = out.z;
      // Values are numbered upward from G to 255: Z = 254 announces two of them, for registers 254
      // and 255.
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
  // This test must come before is_item, because the quote is itself an item and would end the
  // special data. A quote with another YZ does not match, goes on to item() and is reported there
  // as quote_yz.
  if (out.tet == quote_next) {
    out.unit = qxo_unit::special_tetra;
    return read_operands(d, out, 1, qxo_defect::ends_in_operands);
  }
  if (!is_item(out.tet)) {
    out.unit = qxo_unit::special_tetra;
    return true;
  }
  // The phase is set before item() runs, since that item may change it again: another special item
  // or the postamble would otherwise have its phase overwritten.
  d.at = qxo_decoder::phase::items;
  return item(d, out);
}

bool register_value(qxo_decoder& d, qxo_item& out) {
  // After register 255 nothing more is read, so the source stays just behind the last value, where
  // a symbol table may begin. out.unit is still `end`, as decode_item set it.
  if (d.next_register > 255) {
    d.at = qxo_decoder::phase::done;
    return false;
  }
  out.unit = qxo_unit::register_value;
  out.reg = d.next_register;
  // read_unit is not used for values, so the offset is set here, while tet, kind and the other
  // parts keep what the previous unit left in `out`.
  out.offset = d.offset;
  if (!read_operands(d, out, 2, qxo_defect::ends_in_postamble)) return false;
  d.next_register++;
  return true;
}

}  // namespace

bool decode_item(qxo_decoder& d, qxo_item& out) {
  // The same `out` can be passed again and again: these three fields are reset, and operands past
  // operand_count may be left over from earlier units.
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

octabyte item_address(const qxo_item& item) {
  // Y is the top byte of the address. Y = #20 with the single operand #100 gives
  // #2000000000000100; with two operands the first is added to the high tetra and the second is
  // the low one. At least one operand must have been read.
  tetra high = tetra(item.y) << 24;
  if (item.z == 2) high += item.operands[0];
  return make_octa(high, item.operands[item.operand_count - 1]);
}

octabyte fix_relative_address(const qxo_item& item, octabyte load_location) {
  if (item.kind == item_fix_rel) return load_location - 4 * octabyte(item.yz);
  // An operand below #1000000 counts tetras backwards. Otherwise its low 24 bits are subtracted
  // from 2^YZ and the result counts forwards: YZ = 16 and d = #0100FFFE give 65536 - 65534 = 2
  // tetras, so the address is the load location + 8.
  tetra d = item.operands[0];
  if (d < 0x1000000) return load_location - 4 * octabyte(d);
  return load_location + 4 * ((octabyte(1) << item.yz) - (d & 0xFFFFFF));
}

// ----- The symbol table ------------------------------------------------------

namespace {

bool name_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9'); }

bool symbol_stop(symbol_reader& r, symbol_defect defect, long offset, tetra t = 0) {
  r.defect = defect;
  r.defect_offset = offset;
  r.defect_tetra = t;
  r.at = symbol_reader::phase::done;
  return false;
}

// The next tetra of the table; the file's end there is `at_end`.
bool symbol_tetra(symbol_reader& r, tetra& t, symbol_defect at_end) {
  unsigned char b[4];
  std::size_t got = r.source.read(r.source.context, b);
  if (got < 4) return symbol_stop(r, got == 0 ? at_end : symbol_defect::partial_tetra, r.offset);
  t = tetra_from_bytes(b);
  r.offset += 4;
  return true;
}

bool symbol_start(symbol_reader& r) {
  const long start = r.offset;
  unsigned char b[4];
  std::size_t got = r.source.read(r.source.context, b);
  // No bytes at all means there is no table, which is not a defect: `present` stays false and the
  // defect stays none.
  if (got == 0) {
    r.at = symbol_reader::phase::done;
    return false;
  }
  // The first two bytes decide whether this is a table; the other two are its format. So #980B0002
  // counts as present and is then refused as a version, while a cut-off tetra here is not_a_table
  // rather than partial_tetra.
  if (got < 4 || b[0] != item_escape || b[1] != item_symbols) return symbol_stop(r, symbol_defect::not_a_table, start);
  r.offset += 4;
  r.present = true;
  const tetra first = tetra_from_bytes(b);
  if (first != symbol_table_start) return symbol_stop(r, symbol_defect::version, start, first);
  const long count_offset = r.offset;
  if (!symbol_tetra(r, r.count, symbol_defect::ends_early)) return false;
  if (r.count > max_symbols) return symbol_stop(r, symbol_defect::too_many, count_offset, r.count);
  r.at = symbol_reader::phase::entries;
  return true;
}

// Fills `out` as it goes, so after a false return it may hold part of an entry.
bool symbol_entry(symbol_reader& r, qxo_symbol& out) {
  const long start = r.offset;
  tetra head, high, low;
  if (!symbol_tetra(r, head, symbol_defect::ends_early)) return false;
  const byte kind = byte(head >> 24);
  const tetra length = head & 0xFFFFFF;
  if (kind != symbol_value && kind != symbol_register) return symbol_stop(r, symbol_defect::entry_kind, start, head);
  if (length == 0 || length > max_symbol_name) return symbol_stop(r, symbol_defect::name_length, start, head);
  if (!symbol_tetra(r, high, symbol_defect::ends_early) || !symbol_tetra(r, low, symbol_defect::ends_early))
    return false;
  out.value = make_octa(high, low);
  out.is_register = kind == symbol_register;
  // The place reported is the value's high tetra, whichever half makes the number too large.
  if (out.is_register && out.value > 255) return symbol_stop(r, symbol_defect::register_range, start + 4, high);
  // The caller may reuse one symbol for the whole table, as read_whole_table does, and the
  // characters below are appended.
  out.name.clear();
  // Rounds up to whole tetras: a name of 5 bytes takes 2, and in the second one position 4 is the
  // last character while positions 5 to 7 must be zero.
  for (tetra k = 0; k < (length + 3) / 4; k++) {
    const long at = r.offset;
    tetra t;
    if (!symbol_tetra(r, t, symbol_defect::ends_early)) return false;
    for (int i = 0; i < 4; i++) {
      const unsigned char c = byte(t >> (24 - 8 * i));
      const tetra position = 4 * k + tetra(i);
      if (position >= length) {
        if (c != 0) return symbol_stop(r, symbol_defect::name_padding, at, t);
      } else if (position == 0 ? !name_start(c) : !name_char(c)) {
        return symbol_stop(r, symbol_defect::name_character, at, t);
      } else {
        out.name += char(c);
      }
    }
  }
  r.read++;
  return true;
}

std::size_t read_from_stream(void* file, unsigned char* bytes) {
  // Reading 4 elements of 1 byte makes fread return a byte count, so a cut-off tetra (1 to 3) can
  // be told from a clean end (0).
  return std::fread(bytes, 1, 4, static_cast<std::FILE*>(file));
}

// The in-memory counterpart of read_from_stream. It refers to the caller's bytes without owning
// them, and `pos` carries the place from one call to the next.
struct byte_span {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t pos = 0;
  static std::size_t read(void* context, unsigned char* b) {
    byte_span& s = *static_cast<byte_span*>(context);
    std::size_t k = 0;
    while (k < 4 && s.pos < s.size) b[k++] = s.bytes[s.pos++];
    return k;
  }
};

symbol_table read_whole_table(qxo_source source, long offset) {
  symbol_reader r;
  r.source = source;
  r.offset = offset;
  symbol_table table;
  qxo_symbol s;
  while (next_symbol(r, s)) table.symbols.push_back(s);
  table.present = r.present;
  table.defect = r.defect;
  table.defect_offset = r.defect_offset;
  return table;
}

}  // namespace

bool next_symbol(symbol_reader& r, qxo_symbol& out) {
  // A successful start falls through to the entries, so the first call already delivers a symbol.
  // With a count of 0 it goes straight to the check of the end tetra.
  if (r.at == symbol_reader::phase::start && !symbol_start(r)) return false;
  if (r.at != symbol_reader::phase::entries) return false;
  if (r.read < r.count) return symbol_entry(r, out);
  // The end tetra is checked on the call after the last entry, so a table without it still hands
  // out its entries before no_end is reported.
  const long end = r.offset;
  tetra t;
  if (!symbol_tetra(r, t, symbol_defect::ends_early)) return false;
  if (t != symbol_table_end) return symbol_stop(r, symbol_defect::no_end, end, t);
  r.at = symbol_reader::phase::done;
  return false;
}

symbol_table read_symbol_table(std::FILE* file, long offset) {
  // `offset` does not move the file; it is the base from which defect places are counted.
  return read_whole_table({read_from_stream, file}, offset);
}

symbol_table read_symbol_table(const unsigned char* bytes, std::size_t size, long offset) {
  // A local span is enough, because the table is read completely before this returns and the
  // symbols hold their own names.
  byte_span span{bytes, size};
  return read_whole_table({byte_span::read, &span}, offset);
}

bool valid_symbol_name(const std::string& name) {
  // The empty test comes first because name[0] is looked at afterwards. These are the rules
  // symbol_entry applies when reading.
  if (name.empty() || name.size() > max_symbol_name || !name_start((unsigned char)name[0])) return false;
  for (unsigned char c : name)
    if (!name_char(c)) return false;
  return true;
}

void append_symbol_table(std::vector<unsigned char>& out, const std::vector<qxo_symbol>& symbols) {
  append_tetra(out, symbol_table_start);
  append_tetra(out, tetra(symbols.size()));
  for (const qxo_symbol& s : symbols) {
    const byte kind = s.is_register ? symbol_register : symbol_value;
    // A valid name's length is at most 1020, so it stays clear of the kind in the top byte.
    append_tetra(out, tetra(kind) << 24 | tetra(s.name.size()));
    append_tetra(out, hi_tetra(s.value));
    append_tetra(out, lo_tetra(s.value));
    out.insert(out.end(), s.name.begin(), s.name.end());
    // The outer % 4 turns a full 4 into 0: a name of 5 bytes gets 3 zeros, one of 8 gets none,
    // which matches the rounding in symbol_entry.
    out.insert(out.end(), (4 - s.name.size() % 4) % 4, 0);
  }
  append_tetra(out, symbol_table_end);
}
