// The object-file loader on any bytes: a clean load or the "Bad object
// file" end, never another end, a crash or a read outside the bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "base/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::load_outcome outcome = fuzz::load_object_bytes(data, size);
  if (!outcome.clean && outcome.code != exit_bad_object) fuzz::broken("a load ended otherwise than as a bad object file");
  return 0;
}
