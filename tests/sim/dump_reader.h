// Reading a dump file back for the start-up tests: the octabytes it
// holds by address, and whether it keeps to the format.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dump_reader {

using octa = std::uint64_t;

// The non-zero octabytes of a dump file by address; `well_formed` is false
// when the file breaks the format (runs out of order, a missing end).
struct dump_contents {
  std::map<octa, octa> octabytes;
  bool well_formed = false;
};

inline dump_contents read_dump(const std::string& bytes) {
  dump_contents d;
  if (bytes.size() % 8 != 0) return d;
  std::vector<octa> os;
  for (size_t k = 0; k < bytes.size(); k += 8) {
    octa o = 0;
    for (size_t j = 0; j < 8; j++) o = (o << 8) | static_cast<unsigned char>(bytes[k + j]);
    os.push_back(o);
  }
  size_t k = 0;
  bool first = true;
  octa last_end = 0;
  while (k < os.size()) {
    if (first && k + 1 == os.size()) {  // no runs: a single zero octabyte
      d.well_formed = os[k] == 0;
      return d;
    }
    if (k + 1 >= os.size()) return d;
    octa address = os[k++];
    if (address % 8 != 0 || (!first && address <= last_end)) return d;
    if (os[k] == 0) return d;  // a run has at least one data octabyte
    while (k < os.size() && os[k] != 0) {
      d.octabytes[address] = os[k++];
      address += 8;
    }
    last_end = address;
    first = false;
    if (k == os.size()) return d;  // no end marker
    if (k + 1 == os.size()) { d.well_formed = true; return d; }
    k++;  // the zero octabyte between runs
  }
  return d;
}

}  // namespace dump_reader
