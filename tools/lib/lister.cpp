#include "lister.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>

#include "arith/octabyte.h"
#include "core/disassemble.h"
#include "memory/qxo_format.h"

namespace {

// The listing's texts and the names of the defects, in one place.
namespace text {
const char* const header = "  offset  tetra     contents\n";
const char* const line_format = "%8lx  %08x%s%s\n";
const char* const preamble = "preamble: %d more tetra%s";
const char* const time_stamp = "time stamp %s";
const char* const no_time_stamp = "preamble: no time stamp";
const char* const ignored = "(ignored)";
const char* const quote = "quote: the next tetra is data";
const char* const location = "location #%016llx";
const char* const skip = "skip %d bytes: location #%016llx";
const char* const fix_octa = "fix: octabyte at #%016llx ^= #%016llx; now #%016llx";
const char* const fix_rel = "fix: tetra at #%016llx ^= #%04x (relative address #%016llx); now %s";
const char* const fix_rel_long =
    "fix: tetra at #%016llx ^= #%08x (relative address #%016llx, %d bits); now %s";
const char* const file_new = "file %d: \"%s\"";
const char* const file_again = "file %d again: \"%s\"";
const char* const line = "line %d";
const char* const special = "special data: tetras up to the next item are skipped";
const char* const special_tetra = "(special data, skipped)";
const char* const postamble = "postamble: G = %d, %d register%s";
const char* const register_value = "$%d = #%016llx";
const char* const data = "#%016llx  %s";
const char* const data_with_source = "#%016llx  %-31s %s";
const char* const source_line = "%s:%d";
const char* const unnamed = "?";
const char* const trailing = "%ld byte%s after the postamble (not read)\n";
const char* const trailing_table = "%ld byte%s after the symbol table (not read)\n";
const char* const symbol_table = "symbol table at offset %lx: %u entr%s\n";
const char* const symbol_address = "  #%016llx  %s\n";
const char* const symbol_register = "  $%-16d  %s\n";
}  // namespace text

namespace defect {
const char* const partial_tetra = "the file ends inside a tetra";
const char* const empty = "the file is empty";
const char* const ends_in_items = "the file ends before the postamble";
const char* const ends_in_operands = "the file ends inside an item's operands";
const char* const ends_in_postamble = "the file ends before the postamble's register values are complete";
const char* const no_preamble = "the file does not begin with a preamble item";
const char* const preamble_version = "the preamble's Y is %d, not 1";
const char* const second_preamble = "a preamble item after the start of the file";
const char* const unknown_kind = "unknown item kind #%02x";
const char* const quote_yz = "a quote item with YZ = %d, not 1";
const char* const location_z = "a location item with Z = %d, not 1 or 2";
const char* const fix_octa_z = "a fix octabyte item with Z = %d, not 1 or 2";
const char* const fix_long_yz = "a long fix relative item with YZ = %d, not 16 or 24";
const char* const fix_long_operand = "a long fix relative operand #%08x with bits set among its top 7";
const char* const file_renamed = "a file item names file %d again (Z = %d, not 0)";
const char* const file_unnamed = "a file item for new file %d without a name (Z = 0)";
const char* const line_before_file = "a line item before any file item";
const char* const postamble_y = "a postamble with Y = %d, not 0";
const char* const postamble_g = "a postamble with G = %d, below 32";

// The symbol table's, said as such: the program itself loads.
const char* const in_table = "in the symbol table (the program itself loads): %s";
const char* const table_partial_tetra = "the file ends inside a tetra";
const char* const table_ends_early = "the file ends before the table's end";
const char* const table_version = "a table of format %d, not 1";
const char* const table_too_many = "%u entries, more than 16777216";
const char* const table_entry_kind = "an entry of kind %d, not 1 (a value) or 2 (a register)";
const char* const table_name_length = "a name of %u bytes, not 1 to 1020";
const char* const table_name_character = "a name with a byte that no name holds (in #%08x)";
const char* const table_name_padding = "a name padded with bytes that are not zero (#%08x)";
const char* const table_register_range = "a register above 255";
const char* const table_no_end = "#%08x after the last entry, not the table's end #980b0000";
}  // namespace defect

// Where the bytes come from: a buffer held by the caller, or a stream read
// a tetra at a time.
struct byte_source {
  const unsigned char* data = nullptr;
  size_t size = 0;
  std::FILE* in = nullptr;
  size_t pos = 0;  // the next unread byte of the buffer
  long delivered = 0;  // the bytes read so far

  // The decoder's reading: up to four bytes into b; the count given.
  static size_t read(void* context, unsigned char* b) {
    byte_source& s = *static_cast<byte_source*>(context);
    size_t k;
    if (s.in != nullptr) {
      k = std::fread(b, 1, 4, s.in);
    } else {
      k = s.pos < s.size ? std::min(size_t(4), s.size - s.pos) : 0;
      for (size_t i = 0; i < k; i++) b[i] = s.data[s.pos + i];
      s.pos += k;
    }
    s.delivered += long(k);
    return k;
  }

  // The number of bytes of the whole file, reading what is left of a stream.
  long total() {
    if (in == nullptr) return long(size);
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) delivered += long(n);
    return delivered;
  }
};

// What the loader has built so far, as far as fix-ups can show it: the
// tetras that are not zero, in blocks of 64 found by their address. A
// zero tetra costs nothing (a file of zero data is listed in memory
// bounded by its largest item); contiguous data costs about its own size,
// and data scattered over memory a block per item, not a 2 KB chunk.
struct image {
  static constexpr int block_shift = 8;  // 256 bytes, 64 tetras
  static constexpr size_t block_tetras = size_t(1) << (block_shift - 2);
  using block = std::array<tetra, block_tetras>;
  std::unordered_map<octabyte, block> blocks;

  tetra at(octabyte address) const {
    auto it = blocks.find(address >> block_shift);
    return it == blocks.end() ? 0 : it->second[(address >> 2) & (block_tetras - 1)];
  }
  // Exclusive-or of x into the tetra at `address`; gives the new tetra.
  tetra flip(octabyte address, tetra x) {
    if (x == 0) return at(address);
    block& b = blocks.try_emplace(address >> block_shift).first->second;
    return b[(address >> 2) & (block_tetras - 1)] ^= x;
  }
};

struct reader {
  listing& out;
  std::FILE* out_stream;   // where lines go as they are made; null: into out.text

  octabyte load_location = 0;
  int current_file = -1;
  // Zero means that no source line is known, and data is then listed without one.
  long current_line = 0;
  // Each file's name as it is shown (made once, when the file is named).
  std::optional<std::string> names[256];
  image memory;

  reader(listing& o, std::FILE* stream) : out(o), out_stream(stream) {}

  void emit(const char* s) {
    if (out_stream != nullptr) std::fputs(s, out_stream);
    else out.text += s;
  }
  void emit(const std::string& s) { emit(s.c_str()); }

  // A line of the listing, formatted on the stack when it fits: most lines
  // cost no allocation.
  void line(size_t offset, tetra t, const char* description) {
    char buffer[256];
    const char* separator = *description ? "  " : "";
    int n = std::snprintf(buffer, sizeof buffer, text::line_format, (long)offset, t, separator, description);
    if (n >= 0 && size_t(n) < sizeof buffer) emit(buffer);
    else emit(format(text::line_format, (long)offset, t, separator, description).c_str());
  }
  void line(size_t offset, tetra t, const std::string& description) { line(offset, t, description.c_str()); }

  // Names the defect the decoder found in unit u.
  void fail(const qxo_item& u) {
    std::string why;
    // There is no default case, so the compiler can warn when a new qxo_defect value lacks a text
    // here.
    switch (u.defect) {
      case qxo_defect::none: return;
      case qxo_defect::partial_tetra: why = defect::partial_tetra; break;
      case qxo_defect::empty: why = defect::empty; break;
      case qxo_defect::ends_in_items: why = defect::ends_in_items; break;
      case qxo_defect::ends_in_operands: why = defect::ends_in_operands; break;
      case qxo_defect::ends_in_postamble: why = defect::ends_in_postamble; break;
      case qxo_defect::no_preamble: why = defect::no_preamble; break;
      case qxo_defect::preamble_version: why = format(defect::preamble_version, u.y); break;
      case qxo_defect::second_preamble: why = defect::second_preamble; break;
      case qxo_defect::unknown_kind: why = format(defect::unknown_kind, u.kind); break;
      case qxo_defect::quote_yz: why = format(defect::quote_yz, int(u.yz)); break;
      case qxo_defect::location_z: why = format(defect::location_z, u.z); break;
      case qxo_defect::fix_octa_z: why = format(defect::fix_octa_z, u.z); break;
      case qxo_defect::fix_long_yz: why = format(defect::fix_long_yz, int(u.yz)); break;
      case qxo_defect::fix_long_operand: why = format(defect::fix_long_operand, u.operands[0]); break;
      case qxo_defect::file_renamed: why = format(defect::file_renamed, u.y, u.z); break;
      case qxo_defect::file_unnamed: why = format(defect::file_unnamed, u.y); break;
      case qxo_defect::line_before_file: why = defect::line_before_file; break;
      case qxo_defect::postamble_y: why = format(defect::postamble_y, u.y); break;
      case qxo_defect::postamble_g: why = format(defect::postamble_g, u.z); break;
    }
    // The reason goes into the result and is not emitted as a line; reporting it is left to the
    // caller.
    out.defect = why;
    out.defect_offset = u.defect_offset;
  }

  // Names what is wrong with the symbol table.
  void fail_table(const symbol_reader& r) {
    const tetra t = r.defect_tetra;
    std::string why;
    switch (r.defect) {
      case symbol_defect::none:
      case symbol_defect::not_a_table: return;
      case symbol_defect::partial_tetra: why = defect::table_partial_tetra; break;
      case symbol_defect::ends_early: why = defect::table_ends_early; break;
      case symbol_defect::version: why = format(defect::table_version, int(wyde(t))); break;
      case symbol_defect::too_many: why = format(defect::table_too_many, t); break;
      case symbol_defect::entry_kind: why = format(defect::table_entry_kind, int(t >> 24)); break;
      case symbol_defect::name_length: why = format(defect::table_name_length, t & 0xFFFFFF); break;
      case symbol_defect::name_character: why = format(defect::table_name_character, t); break;
      case symbol_defect::name_padding: why = format(defect::table_name_padding, t); break;
      case symbol_defect::register_range: why = defect::table_register_range; break;
      case symbol_defect::no_end: why = format(defect::table_no_end, t); break;
    }
    out.table_defect = format(defect::in_table, why.c_str());
    out.table_defect_offset = r.defect_offset;
  }

  // The symbol table after the postamble, one line an entry, its value
  // first so that the names stand in one column.
  void symbols(byte_source& source, long start) {
    symbol_reader r;
    r.source = {byte_source::read, &source};
    r.offset = start;
    qxo_symbol s;
    bool more = next_symbol(r, s);
    if (r.present) emit(format(text::symbol_table, start, r.count, r.count == 1 ? "y" : "ies"));
    for (; more; more = next_symbol(r, s)) {
      if (s.is_register) emit(format(text::symbol_register, int(s.value), s.name.c_str()));
      else emit(format(text::symbol_address, (unsigned long long)s.value, s.name.c_str()));
    }
    fail_table(r);
    if (r.defect != symbol_defect::none && r.defect != symbol_defect::not_a_table) return;
    // Bytes that are no table, or that follow it, are not read by anyone.
    const long end = r.present ? r.offset : start;
    const long rest = source.total() - end;
    if (rest > 0) emit(format(r.present ? text::trailing_table : text::trailing, rest, rest == 1 ? "" : "s"));
  }

  // The unit's first tetra with `description`, then its operands, each
  // with its own description or none; when the file ends among them, the
  // ones read.
  void show(const qxo_item& u, const std::string& description,
            const std::vector<std::string>& op_descriptions = {}) {
    line(size_t(u.offset), u.tet, description);
    // Operands follow the first tetra directly: with the unit at offset 0x20, operand 0 is listed
    // at 0x24 and operand 1 at 0x28.
    for (int k = 0; k < u.operand_count; k++)
      line(size_t(u.offset) + 4 * size_t(k + 1), u.operands[k],
           size_t(k) < op_descriptions.size() ? op_descriptions[size_t(k)] : "");
  }

  // Formats text of any length (file names may be long); the common short
  // line is formatted once, into a buffer on the stack.
  static std::string format(const char* f, ...) __attribute__((format(printf, 1, 2))) {
    va_list ap, again;
    va_start(ap, f);
    // The first vsnprintf uses up `ap`, so a second pass needs a copy taken beforehand.
    va_copy(again, ap);
    char buffer[256];
    int n = std::vsnprintf(buffer, sizeof buffer, f, ap);
    va_end(ap);
    std::string s;
    // vsnprintf returns the length without the closing zero, so 255 characters still fit the
    // buffer and 256 do not. A negative result, an encoding error, leaves the string empty.
    if (n > 0 && size_t(n) < sizeof buffer) {
      s.assign(buffer, size_t(n));
    } else if (n > 0) {
      s.assign(size_t(n), '\0');
      // The size passed counts the closing zero, which lands on the string's own terminator.
      std::vsnprintf(s.data(), size_t(n) + 1, f, again);
    }
    va_end(again);
    return s;
  }

  static std::string printable_name(const std::string& name) {
    std::string s;
    for (unsigned char c : name) {
      // Quotes and backslashes are escaped too, because names are listed between quotes and a
      // backslash starts an escape. A newline becomes \x0a, so a name cannot break its line.
      if (c >= ' ' && c < 127 && c != '"' && c != '\\') {
        s += char(c);
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        s += buf;
      }
    }
    return s;
  }

  static std::string time_text(tetra t) {
    std::time_t seconds = std::time_t(t);
    std::tm parts;
    char buf[64];
    // The tetra counts seconds from the start of 1970, so 0 gives "1970-01-01 00:00:00 UTC".
    if (!gmtime_r(&seconds, &parts) || !std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &parts))
      return "?";
    return buf;
  }

  void data(size_t offset, tetra t) {
    const octabyte address = load_location & ~octabyte(3);
    const unsigned long long shown_address = address;
    const std::string instruction = disassemble(t, address);
    // The line is made on the stack; only a long file name takes the
    // slower way.
    char description[192];
    int n;
    if (current_line == 0) {
      n = std::snprintf(description, sizeof description, text::data, shown_address, instruction.c_str());
      if (n < 0 || size_t(n) >= sizeof description) {
        line(offset, t, format(text::data, shown_address, instruction.c_str()));
        n = -1;
      }
    } else {
      const char* name = names[current_file] ? names[current_file]->c_str() : text::unnamed;
      const int number = int(current_line++ & 0xffff);
      char source[160];
      n = std::snprintf(source, sizeof source, text::source_line, name, number);
      if (n >= 0 && size_t(n) < sizeof source)
        n = std::snprintf(description, sizeof description, text::data_with_source, shown_address,
                          instruction.c_str(), source);
      else
        n = -1;
      if (n < 0 || size_t(n) >= sizeof description) {
        line(offset, t, format(text::data_with_source, shown_address, instruction.c_str(),
                               format(text::source_line, name, number).c_str()));
        n = -1;
      }
    }
    if (n >= 0) line(offset, t, description);
    memory.flip(address, t);
    load_location = address + 4;
  }

  // Applies a fix-up to the tetra at p and gives its new disassembly.
  std::string patch(octabyte p, tetra x) {
    octabyte address = p & ~octabyte(3);
    return disassemble(memory.flip(address, x), address);
  }

  void preamble(const qxo_item& u) {
    if (u.unit == qxo_unit::end) return;  // not even one tetra
    if (u.defect == qxo_defect::no_preamble || u.defect == qxo_defect::preamble_version) {
      show(u, "");
      return;
    }
    std::vector<std::string> descriptions;
    // Only the first operand is read as a time; further preamble tetras are listed as ignored.
    for (int k = 0; k < u.operand_count; k++)
      descriptions.push_back(k == 0 ? format(text::time_stamp, time_text(u.operands[0]).c_str()) : text::ignored);
    show(u, u.z == 0 ? text::no_time_stamp : format(text::preamble, u.z, u.z == 1 ? "" : "s"), descriptions);
  }

  // Lists one unit as the decoder reported it, defect or not.
  void list(const qxo_item& u) {
    switch (u.unit) {
      case qxo_unit::end:
        return;
      case qxo_unit::data:
        data(size_t(u.offset), u.tet);
        return;
      case qxo_unit::special_tetra:
        show(u, text::special_tetra, {text::special_tetra});
        return;
      case qxo_unit::register_value:
        // This unit has no leading tetra, so its first operand sits at the unit's own offset. A
        // lone operand means that the file ended halfway through the value, and it is listed
        // without a register.
        if (u.operand_count == 1) line(size_t(u.offset), u.operands[0], "");
        // The full value is shown beside its high half; the low half follows with no description.
        if (u.operand_count == 2) line(size_t(u.offset), u.operands[0],
                  format(text::register_value, u.reg, (unsigned long long)make_octa(u.operands[0], u.operands[1])));
        if (u.operand_count == 2) line(size_t(u.offset) + 4, u.operands[1], "");
        return;
      case qxo_unit::item:
        break;
    }
    switch (u.defect) {
      case qxo_defect::none:
        item(u);
        return;
      case qxo_defect::partial_tetra:
      case qxo_defect::ends_in_operands:
        // A quote cut off from its data still gets its description, since its meaning does not
        // depend on the tetra that follows.
        if (u.kind == item_quote) line(size_t(u.offset), u.tet, text::quote);
        else show(u, "");
        return;
      default:  // the item itself is wrong; a long fix's operand is shown with it
        // Defective items are shown without being applied, so they leave the location, names and
        // memory as they were.
        show(u, "");
        return;
    }
  }

  // A well-formed item other than the preamble: what it does.
  void item(const qxo_item& u) {
    switch (u.kind) {
      case item_quote:
        line(size_t(u.offset), u.tet, text::quote);
        data(size_t(u.offset) + 4, u.operands[0]);
        return;
      case item_location:
        load_location = item_address(u);
        show(u, format(text::location, (unsigned long long)load_location));
        return;
      case item_skip:
        load_location += octabyte(u.yz);
        show(u, format(text::skip, int(u.yz), (unsigned long long)load_location));
        return;
      case item_fix_octa: {
        octabyte p = item_address(u);
        patch(p, hi_tetra(load_location));
        patch(p + 4, lo_tetra(load_location));
        octabyte now = make_octa(memory.at(p & ~octabyte(3)), memory.at((p + 4) & ~octabyte(3)));
        show(u, format(text::fix_octa, (unsigned long long)p, (unsigned long long)load_location,
                       (unsigned long long)now));
        return;
      }
      case item_fix_rel: {
        octabyte p = fix_relative_address(u, load_location);
        std::string now = patch(p, tetra(u.yz));
        show(u, format(text::fix_rel, (unsigned long long)p, int(u.yz), (unsigned long long)load_location,
                       now.c_str()));
        return;
      }
      case item_fix_rel_long: {
        tetra d = u.operands[0];
        octabyte p = fix_relative_address(u, load_location);
        std::string now = patch(p, d);
        show(u, format(text::fix_rel_long, (unsigned long long)p, d, (unsigned long long)load_location,
                       int(u.yz), now.c_str()));
        return;
      }
      case item_file:
        if (u.z == 0) {  // the decoder has checked that the file has a name
          show(u, format(text::file_again, u.y, names[u.y]->c_str()));
        } else {
          std::string name;
          for (int k = 0; k < u.operand_count; k++)
            for (int b = 3; b >= 0; b--) name += char(u.operands[k] >> (8 * b));
          name = name.substr(0, name.find('\0'));
          show(u, format(text::file_new, u.y, printable_name(name).c_str()));
          names[u.y] = printable_name(name);
        }
        current_file = u.y;
        current_line = 0;
        return;
      case item_line:
        current_line = u.yz;
        show(u, format(text::line, int(u.yz)));
        return;
      case item_special:
        show(u, text::special);
        return;
      case item_postamble:
        show(u, format(text::postamble, int(u.z), 256 - u.z, u.z == 255 ? "" : "s"));
        return;
      default:  // the decoder reports every other kind as a defect
        return;
    }
  }
};

}  // namespace

namespace {

// The listing of the file `source`; its lines go to `out_stream`, or into
// the result's text when that is null.
listing list_from(byte_source source, std::FILE* out_stream) {
  listing out;
  reader r(out, out_stream);
  r.emit(text::header);
  qxo_decoder decoder;
  decoder.source = {byte_source::read, &source};
  auto unit = std::make_unique<qxo_item>();
  bool first = true;
  for (;;) {
    bool more = decode_item(decoder, *unit);
    if (first) r.preamble(*unit);
    else r.list(*unit);
    first = false;
    if (!more) break;
  }
  if (unit->defect != qxo_defect::none) {
    r.fail(*unit);
    return out;
  }
  out.complete = true;
  r.symbols(source, decoder.offset);
  return out;
}

}  // namespace

// The lines gather in the result's text, and the vector is only read during the call.
listing list_object_file(const std::vector<unsigned char>& file) {
  byte_source source;
  source.data = file.data();
  source.size = file.size();
  return list_from(source, nullptr);
}

// Lines are written to `out` as they are made, and with a non-null `out` the result's text gets
// none of them. Neither stream is closed here.
listing list_object_stream(std::FILE* in, std::FILE* out) {
  byte_source source;
  source.in = in;
  return list_from(source, out);
}
