// The object-file lister on any bytes: it never crashes, it names a defect
// exactly when it does not reach the end of the postamble, and it finds a
// file sound exactly when the simulator's loader loads it cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "lister.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> bytes(data, data + size);
  listing l = list_object_file(bytes);
  if (l.complete != l.defect.empty()) fuzz::broken("a complete listing with a defect, or the reverse");
  if (!l.complete && (l.defect_offset < 0 || std::size_t(l.defect_offset) > size))
    fuzz::broken("a defect outside the file");
  fuzz::load_outcome outcome = fuzz::load_object_bytes(data, size);
  if (outcome.clean != l.complete) fuzz::broken("the lister and the loader disagree on a file");
  return 0;
}
