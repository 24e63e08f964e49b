// The assembler: turns the text of a source file into the bytes of a QXO
// object file. The language is described in docs/assembly.md.
#pragma once
#include <string>
#include <vector>

#include "arith/octabyte.h"

// What INCLUDE reads: the file `name` (already made relative to the
// including file), its bytes and modification time; false with the
// reason when it cannot be read.
struct included_file {
  bool ok = false;
  std::string bytes;
  tetra time_stamp = 0;
  std::string reason;
};
using include_reader = included_file (*)(void* context, const std::string& name);

struct assembly_options {
  std::string source_name;        // used in messages and recorded in the file item
  tetra time_stamp = 0;           // the source's modification time, for the preamble
  bool resolve_forward = false;   // resolve every forward reference instead of writing fix-ups
  bool symbol_table = true;       // write the symbol table after the postamble
  bool listing = false;           // make the listing of the source
  // Reads the files that INCLUDE names; null: INCLUDE is an error.
  include_reader read_include = nullptr;
  void* include_context = nullptr;
};

struct assembly_result {
  std::vector<unsigned char> object;  // the object file, empty when there are errors
  std::vector<std::string> errors;    // "file:line: message", in source order
  // Each error as it is shown to the user: its message, then the source
  // line, then a caret under the cause.
  std::vector<std::string> shown_errors;
  std::string listing;                // with options.listing, when there are no errors
  bool ok() const { return errors.empty(); }
};

assembly_result assemble_text(const std::string& text, const assembly_options& options);
