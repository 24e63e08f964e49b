// The object-file lister: reads a QXO file with the simulator loader's own
// decoder and describes every tetra it reads, item by item.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct listing {
  std::string text;         // one line per tetra read
  bool complete = false;    // the file was read up to its last postamble value without a defect
  std::string defect;       // what is wrong, when not complete
  long defect_offset = 0;   // byte offset in the file of the defect
  // What is wrong with the symbol table after the postamble, when it is
  // damaged (the program itself still loads).
  std::string table_defect;
  long table_defect_offset = 0;
};

listing list_object_file(const std::vector<unsigned char>& file);

// The same for a file read from `in` as it is listed: each line goes to
// `out` as soon as its tetras are read, and only the program image that
// the fix-ups need is kept, so memory stays bounded by the image and the
// largest item, not the file. The result's text stays empty. A host read
// error counts as the end of the file; the caller checks ferror(in).
listing list_object_stream(std::FILE* in, std::FILE* out);
