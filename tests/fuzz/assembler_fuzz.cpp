// The assembler on any text: it never crashes, it gives either messages
// or an object file, and every object file it gives is sound: the lister
// reads it to its end and the simulator's loader loads it.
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
  assembly_result result = assemble_text(text, options);
  if (!result.ok()) {
    if (!result.object.empty()) fuzz::broken("messages and an object file");
    return 0;
  }
  if (result.object.empty()) fuzz::broken("no messages and no object file");
  listing l = list_object_file(result.object);
  if (!l.complete) fuzz::broken("the lister finds a defect in an assembled file");
  fuzz::load_outcome outcome = fuzz::load_object_bytes(result.object.data(), result.object.size());
  if (!outcome.clean) fuzz::broken("the loader refuses an assembled file");
  return 0;
}
