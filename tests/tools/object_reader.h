// A small loader for QXO files written for the tests, straight from the
// file format: it places the data tetras, applies the fix-ups, records
// each tetra's line and counts the items of each kind. The assembler's
// tests use it as the reference for what a file means.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Turns the bytes of an object file into the memory, lines and registers they stand for, in one
// pass over big-endian tetras. The cursor loc says where the next data goes, and fix-ups take
// their value or distance from it, so items must be handled in file order. Memory is filled by
// XOR, so data and fix-ups for one tetra combine. Only the postamble sets ok; check it first,
// since a failed load still returns what was placed before the problem.
struct loaded_object {
  bool ok = false;
  std::string problem;
  std::map<std::uint64_t, std::uint32_t> memory;  // aligned address -> tetra
  std::map<std::uint64_t, int> line;              // aligned address -> source line
  std::map<int, std::string> file_names;
  std::uint32_t time_stamp = 0;
  int G = 0;
  std::vector<std::uint64_t> globals;             // $G .. $255
  int item_count[11] = {};
  // An address inside a tetra finds that tetra, as #102 finds #100; one that was not loaded reads
  // as 0.
  std::uint32_t at(std::uint64_t address) const {
    auto it = memory.find(address & ~std::uint64_t(3));
    return it == memory.end() ? 0 : it->second;
  }
  std::uint64_t octa_at(std::uint64_t address) const {
    return (std::uint64_t(at(address)) << 32) | at(address + 4);
  }
};

inline loaded_object load_object_bytes(const std::string& bytes) {
  loaded_object r;
  size_t pos = 0;
  auto read = [&](std::uint32_t& t) {
    if (pos + 4 > bytes.size()) return false;
    t = 0;
    for (int k = 0; k < 4; k++) t = (t << 8) | (unsigned char)bytes[pos + k];
    pos += 4;
    return true;
  };
  auto fail = [&](const char* why) {
    r.problem = why;
    return r;
  };
  std::uint32_t t;
  if (!read(t) || (t >> 16) != 0x9809 || ((t >> 8) & 0xff) != 1) return fail("preamble");
  int n = t & 0xff;
  for (int k = 0; k < n; k++) {
    std::uint32_t extra;
    if (!read(extra)) return fail("preamble operands");
    if (k == 0) r.time_stamp = extra;
  }
  std::uint64_t loc = 0;
  int file = -1;
  long current_line = 0;
  // The data goes to loc rounded down, and loc ends just past it: from #102 the tetra lands at
  // #100 and loc becomes #104. The line number steps once per tetra, and 0 means that no line is
  // recorded.
  auto load = [&](std::uint32_t data) {
    std::uint64_t a = loc & ~std::uint64_t(3);
    r.memory[a] ^= data;
    if (current_line != 0) r.line[a] = int(current_line++);
    loc = a + 4;
  };
  auto read_address = [&](int y, int z, std::uint64_t& a) {
    std::uint32_t t1 = 0, t2;
    if (z == 2 && !read(t1)) return false;
    if (!read(t2)) return false;
    // y is the top byte of the address: y = #20, z = 1 and a tetra of 8 give #2000000000000008.
    a = (std::uint64_t(std::uint32_t((std::uint32_t(y) << 24) + t1)) << 32) | t2;
    return true;
  };
  auto xor_tetra = [&](std::uint64_t p, std::uint32_t v) { r.memory[p & ~std::uint64_t(3)] ^= v; };
  bool have_item = false;  // an item that ended a run of special data
  for (;;) {
    if (have_item) {
      have_item = false;
    } else if (!read(t)) {
      return fail("ends before postamble");
    }
    if ((t >> 24) != 0x98) {
      load(t);
      continue;
    }
    int kind = (t >> 16) & 0xff, y = (t >> 8) & 0xff, z = t & 0xff, yz = t & 0xffff;
    if (kind <= 10) r.item_count[kind]++;
    switch (kind) {
      case 0: {
        std::uint32_t d;
        if (yz != 1 || !read(d)) return fail("quote");
        load(d);
        break;
      }
      case 1:
        if ((z != 1 && z != 2) || !read_address(y, z, loc)) return fail("location");
        break;
      case 2: loc += yz; break;
      case 3: {
        std::uint64_t p;
        if ((z != 1 && z != 2) || !read_address(y, z, p)) return fail("fix octa");
        xor_tetra(p, std::uint32_t(loc >> 32));
        xor_tetra(p + 4, std::uint32_t(loc));
        break;
      }
      case 4: xor_tetra(loc - 4 * std::uint64_t(yz), std::uint32_t(yz)); break;
      case 5: {
        std::uint32_t d;
        if ((yz != 16 && yz != 24) || !read(d) || (d & 0xfe000000)) return fail("fix relative long");
        // A d below #1000000 counts tetras back from loc. Otherwise the tetra to patch lies ahead:
        // yz = 16 and d = #100fffe give 65536 - 65534 = 2, so p is loc + 8. The XOR with d then
        // also flips the lowest opcode bit, which selects the backward form.
        std::uint64_t p = d < 0x1000000 ? loc - 4 * std::uint64_t(d)
                                        : loc + 4 * ((std::uint64_t(1) << yz) - (d & 0xffffff));
        xor_tetra(p, d);
        break;
      }
      case 6:
        if (r.file_names.count(y)) {
          if (z != 0) return fail("file renamed");
        } else {
          if (z == 0) return fail("file unnamed");
          std::string name;
          for (int k = 0; k < z; k++) {
            std::uint32_t part;
            if (!read(part)) return fail("file name");
            for (int b = 3; b >= 0; b--) name += char(part >> (8 * b));
          }
          r.file_names[y] = name.substr(0, name.find('\0'));
        }
        file = y;
        // Tetras after a change of file have no line until a line item gives one.
        current_line = 0;
        break;
      case 7:
        if (file < 0) return fail("line before file");
        current_line = yz;
        break;
      case 8:
        for (;;) {
          if (!read(t)) return fail("special data");
          // A quoted tetra is skipped along with its quote, so it cannot end the run even if it
          // starts with #98.
          if (t == 0x98000001) {
            std::uint32_t ignored;
            if (!read(ignored)) return fail("special data");
          } else if ((t >> 24) == 0x98) {
            break;
          }
        }
        // The item that ended the run is already in t; reading again would lose it.
        have_item = true;
        break;
      case 10:
        if (y != 0 || z < 32) return fail("postamble");
        r.G = z;
        // One octabyte follows for each register from $z up, so z = 254 means two values.
        for (int k = z; k < 256; k++) {
          std::uint32_t hi, lo;
          if (!read(hi) || !read(lo)) return fail("postamble values");
          r.globals.push_back((std::uint64_t(hi) << 32) | lo);
        }
        r.ok = true;
        return r;
      default:
        return fail("item kind");
    }
  }
}
