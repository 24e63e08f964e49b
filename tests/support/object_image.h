// The meaning of an object file for the tools' tests, read with the
// format's own decoder (the one the loader acts on): the data tetras
// placed, the fix-ups applied, each tetra's line and the items of each
// kind counted, without touching the simulator's memory.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct loaded_object {
  bool ok = false;
  std::string problem;                            // the decoder's defect, when not ok
  std::map<std::uint64_t, std::uint32_t> memory;  // aligned address -> tetra
  std::map<std::uint64_t, int> line;              // aligned address -> source line
  std::map<std::uint64_t, int> file;              // aligned address -> its line's file
  std::map<int, std::string> file_names;
  std::uint32_t time_stamp = 0;
  int G = 0;
  std::vector<std::uint64_t> globals;             // $G .. $255
  int item_count[11] = {};
  long end_offset = 0;                            // the byte after the postamble's values
  std::uint32_t at(std::uint64_t address) const {
    auto it = memory.find(address & ~std::uint64_t(3));
    return it == memory.end() ? 0 : it->second;
  }
  std::uint64_t octa_at(std::uint64_t address) const {
    return (std::uint64_t(at(address)) << 32) | at(address + 4);
  }
};

loaded_object load_object_bytes(const std::string& bytes);
