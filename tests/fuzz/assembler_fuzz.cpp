// The assembler on any text: it never crashes, it gives either messages
// (each shown with its line) or an object file and its listing, and every
// object file it gives is sound: the lister reads it and its symbol table
// to their ends and the simulator's loader loads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assembler.h"
#include "fuzz_support.h"
#include "lister.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  assembly_options options;
  options.source_name = "fuzz.qxs";
  options.resolve_forward = size > 0 && (data[0] & 1);
  options.listing = true;
  assembly_result result = assemble_text(text, options);
  if (!result.ok()) {
    if (!result.object.empty()) fuzz::broken("messages and an object file");
    if (result.shown_errors.size() != result.errors.size()) fuzz::broken("a message not shown");
    return 0;
  }
  if (result.object.empty()) fuzz::broken("no messages and no object file");
  listing l = list_object_file(result.object);
  if (!l.complete) fuzz::broken("the lister finds a defect in an assembled file");
  if (!l.table_defect.empty()) fuzz::broken("the lister finds a defect in an assembled symbol table");
  fuzz::load_outcome outcome = fuzz::load_object_bytes(result.object.data(), result.object.size());
  if (!outcome.clean) fuzz::broken("the loader refuses an assembled file");
  return 0;
}
