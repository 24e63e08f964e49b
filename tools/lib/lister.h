// The object-file lister: reads a QXO file the way the simulator's loader
// does and describes every tetra it reads, item by item.
#pragma once
#include <string>
#include <vector>

struct listing {
  std::string text;         // one line per tetra read
  bool complete = false;    // the file was read up to its last postamble value without a defect
  std::string defect;       // what is wrong, when not complete
  long defect_offset = 0;   // byte offset in the file of the defect
};

listing list_object_file(const std::vector<unsigned char>& file);
