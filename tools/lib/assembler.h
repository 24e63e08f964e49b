// The assembler: turns the text of a source file into the bytes of a QXO
// object file. The language is described in docs/assembly.md.
#pragma once
#include <string>
#include <vector>

#include "arith/octabyte.h"

struct assembly_options {
  std::string source_name;        // used in messages and recorded in the file item
  tetra time_stamp = 0;           // the source's modification time, for the preamble
  bool resolve_forward = false;   // resolve every forward reference instead of writing fix-ups
};

struct assembly_result {
  std::vector<unsigned char> object;  // the object file, empty when there are errors
  std::vector<std::string> errors;    // "file:line: message", in source order
  bool ok() const { return errors.empty(); }
};

assembly_result assemble_text(const std::string& text, const assembly_options& options);
