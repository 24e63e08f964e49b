#include "lister.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>

#include "arith/octabyte.h"
#include "disassemble.h"
#include "qxo_format.h"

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
const char* const trailing = "%ld byte%s after the postamble (not read)\n";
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
}  // namespace defect

// Where the bytes come from: a buffer held by the caller, or a stream read
// a tetra at a time.
struct byte_source {
  const unsigned char* data = nullptr;
  size_t size = 0;
  std::FILE* in = nullptr;

  // Up to n bytes at offset `pos` (the next unread one) into b; the count
  // given.
  size_t take(size_t pos, unsigned char* b, size_t n) const {
    if (in != nullptr) return std::fread(b, 1, n, in);
    size_t k = pos < size ? std::min(n, size - pos) : 0;
    for (size_t i = 0; i < k; i++) b[i] = data[pos + i];
    return k;
  }
};

// What the loader has built so far, as the simulator's store holds it:
// chunks of 512 tetras found by their address, so the image costs about
// its own size whatever the number of tetras.
struct image {
  static constexpr int chunk_shift = 11;
  static constexpr size_t chunk_tetras = size_t(1) << (chunk_shift - 2);
  std::unordered_map<octabyte, std::unique_ptr<tetra[]>> chunks;

  tetra& at(octabyte address) {
    std::unique_ptr<tetra[]>& c = chunks[address >> chunk_shift];
    if (!c) c = std::make_unique<tetra[]>(chunk_tetras);
    return c[(address >> 2) & (chunk_tetras - 1)];
  }
};

struct reader {
  byte_source file;
  listing& out;
  std::FILE* out_stream;   // where lines go as they are made; null: into out.text
  size_t pos = 0;
  bool failed = false;

  octabyte load_location = 0;
  int current_file = -1;
  long current_line = 0;
  std::optional<std::string> names[256];
  image memory;

  reader(byte_source f, listing& o, std::FILE* stream) : file(f), out(o), out_stream(stream) {}

  void emit(const std::string& s) {
    if (out_stream != nullptr) std::fputs(s.c_str(), out_stream);
    else out.text += s;
  }

  void line(size_t offset, tetra t, const std::string& description) {
    emit(format(text::line_format, (long)offset, t, description.empty() ? "" : "  ", description.c_str()));
  }

  void fail(long offset, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    if (failed) return;
    char buf[200];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    out.defect = buf;
    out.defect_offset = offset;
    failed = true;
  }

  // A defect in the item tetra t at `offset`: the tetra is listed, then named.
  void bad(size_t offset, tetra t, const char* format, ...) __attribute__((format(printf, 4, 5))) {
    line(offset, t, "");
    char buf[200];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    fail(long(offset), "%s", buf);
  }

  // Reads the next tetra; at the end of the file, names the defect with
  // `at_end` (what the file was in the middle of).
  bool read(tetra& t, const char* at_end) {
    if (failed) return false;
    unsigned char b[4];
    size_t got = file.take(pos, b, 4);
    if (got < 4) {
      fail(long(pos), "%s", got == 0 ? at_end : defect::partial_tetra);
      return false;
    }
    t = (tetra(b[0]) << 24) | (tetra(b[1]) << 16) | (tetra(b[2]) << 8) | b[3];
    pos += 4;
    return true;
  }

  // Reads the n operand tetras of an item. The item's line and the
  // operands are listed afterwards by `show`, also when the file ends
  // among them, so the listing shows everything that was read.
  bool operands(int n, std::vector<tetra>& ops) {
    for (int k = 0; k < n; k++) {
      tetra t;
      if (!read(t, defect::ends_in_operands)) return false;
      ops.push_back(t);
    }
    return true;
  }

  void show(size_t offset, tetra item, const std::string& description, const std::vector<tetra>& ops,
            const std::vector<std::string>& op_descriptions = {}) {
    line(offset, item, description);
    for (size_t k = 0; k < ops.size(); k++)
      line(offset + 4 * (k + 1), ops[k], k < op_descriptions.size() ? op_descriptions[k] : "");
  }

  // Formats text of any length (file names may be long); the common short
  // line is formatted once, into a buffer on the stack.
  static std::string format(const char* f, ...) __attribute__((format(printf, 1, 2))) {
    va_list ap, again;
    va_start(ap, f);
    va_copy(again, ap);
    char buffer[256];
    int n = std::vsnprintf(buffer, sizeof buffer, f, ap);
    va_end(ap);
    std::string s;
    if (n > 0 && size_t(n) < sizeof buffer) {
      s.assign(buffer, size_t(n));
    } else if (n > 0) {
      s.assign(size_t(n), '\0');
      std::vsnprintf(s.data(), size_t(n) + 1, f, again);
    }
    va_end(again);
    return s;
  }

  static std::string printable_name(const std::string& name) {
    std::string s;
    for (unsigned char c : name) {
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
    if (!gmtime_r(&seconds, &parts) || !std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &parts))
      return "?";
    return buf;
  }

  void data(size_t offset, tetra t) {
    octabyte address = load_location & ~octabyte(3);
    std::string source;
    if (current_line != 0) {
      const std::optional<std::string>& name = names[current_file];
      source = (name ? printable_name(*name) : "?") + ":" + std::to_string(current_line & 0xffff);
      current_line++;
    }
    std::string instruction = disassemble(t, address);
    line(offset, t,
         source.empty() ? format(text::data, (unsigned long long)address, instruction.c_str())
                        : format(text::data_with_source, (unsigned long long)address, instruction.c_str(),
                                 source.c_str()));
    memory.at(address) ^= t;
    load_location = address + 4;
  }

  // Applies a fix-up to the tetra at p and gives its new disassembly.
  std::string patch(octabyte p, tetra x) {
    octabyte address = p & ~octabyte(3);
    tetra& t = memory.at(address);
    t ^= x;
    return disassemble(t, address);
  }

  // The address held by a location or fix octabyte item and its operands.
  static octabyte address_of(byte y, byte z, const std::vector<tetra>& ops) {
    tetra t1 = z == 2 ? ops[0] : 0;
    return make_octa((tetra(y) << 24) + t1, ops.back());
  }

  void preamble() {
    tetra t;
    if (!read(t, defect::empty)) return;
    byte kind = byte(t >> 16), y = byte(t >> 8), z = byte(t);
    if ((t >> 24) != item_escape || kind != item_preamble) {
      bad(0, t, "%s", defect::no_preamble);
      return;
    }
    if (y != 1) {
      bad(0, t, defect::preamble_version, y);
      return;
    }
    std::vector<tetra> ops;
    operands(z, ops);
    std::vector<std::string> descriptions;
    for (size_t k = 0; k < ops.size(); k++)
      descriptions.push_back(k == 0 ? format(text::time_stamp, time_text(ops[0]).c_str()) : text::ignored);
    show(0, t, z == 0 ? text::no_time_stamp : format(text::preamble, z, z == 1 ? "" : "s"), ops, descriptions);
  }

  // One item or data tetra of the loop; false when the loop is over.
  bool step(bool& postamble_seen, int& G) {
    tetra t;
    size_t offset = pos;
    if (!read(t, defect::ends_in_items)) return false;
    if ((t >> 24) != item_escape) {
      data(offset, t);
      return true;
    }
    return item(offset, t, postamble_seen, G);
  }

  bool item(size_t offset, tetra t, bool& postamble_seen, int& G) {
    byte kind = byte(t >> 16), y = byte(t >> 8), z = byte(t);
    int yz = int(t & 0xffff);
    switch (kind) {
      case item_quote: {
        if (yz != 1) {
          bad(offset, t, defect::quote_yz, yz);
          return false;
        }
        line(offset, t, text::quote);
        tetra d;
        size_t data_offset = pos;
        if (!read(d, defect::ends_in_operands)) return false;
        data(data_offset, d);
        return true;
      }
      case item_location: {
        if (z != 1 && z != 2) {
          bad(offset, t, defect::location_z, z);
          return false;
        }
        std::vector<tetra> ops;
        if (!operands(z, ops)) {
          show(offset, t, "", ops);
          return false;
        }
        load_location = address_of(y, z, ops);
        show(offset, t, format(text::location, (unsigned long long)load_location), ops);
        return true;
      }
      case item_skip:
        load_location += octabyte(yz);
        line(offset, t, format(text::skip, yz, (unsigned long long)load_location));
        return true;
      case item_fix_octa: {
        if (z != 1 && z != 2) {
          bad(offset, t, defect::fix_octa_z, z);
          return false;
        }
        std::vector<tetra> ops;
        if (!operands(z, ops)) {
          show(offset, t, "", ops);
          return false;
        }
        octabyte p = address_of(y, z, ops);
        patch(p, hi_tetra(load_location));
        patch(p + 4, lo_tetra(load_location));
        octabyte now = make_octa(memory.at(p & ~octabyte(3)), memory.at((p + 4) & ~octabyte(3)));
        show(offset, t,
             format(text::fix_octa, (unsigned long long)p, (unsigned long long)load_location,
                    (unsigned long long)now),
             ops);
        return true;
      }
      case item_fix_rel: {
        octabyte p = load_location - 4 * octabyte(yz);
        std::string now = patch(p, tetra(yz));
        line(offset, t, format(text::fix_rel, (unsigned long long)p, yz, (unsigned long long)load_location,
                               now.c_str()));
        return true;
      }
      case item_fix_rel_long: {
        if (yz != 16 && yz != 24) {
          bad(offset, t, defect::fix_long_yz, yz);
          return false;
        }
        std::vector<tetra> ops;
        if (!operands(1, ops)) {
          show(offset, t, "", ops);
          return false;
        }
        tetra d = ops[0];
        if (d & 0xfe000000) {
          show(offset, t, "", ops);
          fail(long(offset + 4), defect::fix_long_operand, d);
          return false;
        }
        octabyte p = d < 0x1000000 ? load_location - 4 * octabyte(d)
                                   : load_location + 4 * ((octabyte(1) << yz) - (d & 0xffffff));
        std::string now = patch(p, d);
        show(offset, t,
             format(text::fix_rel_long, (unsigned long long)p, d, (unsigned long long)load_location, yz,
                    now.c_str()),
             ops);
        return true;
      }
      case item_file: {
        if (names[y]) {
          if (z != 0) {
            bad(offset, t, defect::file_renamed, y, z);
            return false;
          }
          line(offset, t, format(text::file_again, y, printable_name(*names[y]).c_str()));
        } else {
          if (z == 0) {
            bad(offset, t, defect::file_unnamed, y);
            return false;
          }
          std::vector<tetra> ops;
          if (!operands(z, ops)) {
            show(offset, t, "", ops);
            return false;
          }
          std::string name;
          for (tetra part : ops)
            for (int b = 3; b >= 0; b--) name += char(part >> (8 * b));
          name = name.substr(0, name.find('\0'));
          show(offset, t, format(text::file_new, y, printable_name(name).c_str()), ops);
          names[y] = name;
        }
        current_file = y;
        current_line = 0;
        return true;
      }
      case item_line:
        if (current_file < 0) {
          bad(offset, t, "%s", defect::line_before_file);
          return false;
        }
        current_line = yz;
        line(offset, t, format(text::line, yz));
        return true;
      case item_special: {
        line(offset, t, text::special);
        for (;;) {
          tetra s;
          size_t at = pos;
          if (!read(s, defect::ends_in_items)) return false;
          if ((s >> 24) == item_escape && s != make_item(item_quote, 0, 1)) return item(at, s, postamble_seen, G);
          line(at, s, text::special_tetra);
          if (s == make_item(item_quote, 0, 1)) {
            tetra skipped;
            if (!read(skipped, defect::ends_in_operands)) return false;
            line(pos - 4, skipped, text::special_tetra);
          }
        }
      }
      case item_postamble:
        postamble_seen = true;
        if (y != 0) {
          bad(offset, t, defect::postamble_y, y);
          return false;
        }
        if (z < 32) {
          bad(offset, t, defect::postamble_g, z);
          return false;
        }
        G = z;
        line(offset, t, format(text::postamble, G, 256 - G, G == 255 ? "" : "s"));
        return false;
      case item_preamble:
        bad(offset, t, "%s", defect::second_preamble);
        return false;
      default:
        bad(offset, t, defect::unknown_kind, kind);
        return false;
    }
  }

  void postamble_values(int G) {
    for (int k = G; k < 256; k++) {
      tetra high, low;
      if (!read(high, defect::ends_in_postamble)) return;
      if (!read(low, defect::ends_in_postamble)) {
        line(pos - 4, high, "");
        return;
      }
      line(pos - 8, high, format(text::register_value, k, (unsigned long long)make_octa(high, low)));
      line(pos - 4, low, "");
    }
  }
};

}  // namespace

namespace {

// The listing of the file `source`; its lines go to `out_stream`, or into
// the result's text when that is null.
listing list_from(byte_source source, std::FILE* out_stream) {
  listing out;
  reader r(source, out, out_stream);
  r.emit(text::header);
  r.preamble();
  bool postamble_seen = false;
  int G = 255;
  while (!r.failed && !postamble_seen && r.step(postamble_seen, G)) {
  }
  if (r.failed) return out;
  r.postamble_values(G);
  if (r.failed) return out;
  out.complete = true;
  long rest = 0;
  if (source.in != nullptr) {
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, source.in)) > 0;) rest += long(n);
  } else {
    rest = long(source.size - r.pos);
  }
  if (rest > 0) {
    char buf[100];
    std::snprintf(buf, sizeof buf, text::trailing, rest, rest == 1 ? "" : "s");
    r.emit(buf);
  }
  return out;
}

}  // namespace

listing list_object_file(const std::vector<unsigned char>& file) {
  byte_source source;
  source.data = file.data();
  source.size = file.size();
  return list_from(source, nullptr);
}

listing list_object_stream(std::FILE* in, std::FILE* out) {
  byte_source source;
  source.in = in;
  return list_from(source, out);
}
