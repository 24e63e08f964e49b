// The object-file lister on any bytes: it never crashes, it names a defect
// exactly when it does not reach the end of the postamble, it finds a file
// sound exactly when the simulator's loader loads it cleanly, and listing
// from a stream as it is read gives the same text and verdict as listing
// from memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lister.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> bytes(data, data + size);
  listing l = list_object_file(bytes);
  if (l.complete != l.defect.empty()) fuzz::broken("a complete listing with a defect, or the reverse");
  if (!l.complete && (l.defect_offset < 0 || std::size_t(l.defect_offset) > size))
    fuzz::broken("a defect outside the file");

  static const std::uint8_t nothing = 0;
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(size ? data : &nothing), size, "rb");
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (in == nullptr || out == nullptr) fuzz::broken("no memory streams");
  listing streamed = list_object_stream(in, out);
  std::fclose(in);
  std::fclose(out);
  bool same = std::string(text, length) == l.text && streamed.complete == l.complete &&
              streamed.defect == l.defect && streamed.defect_offset == l.defect_offset;
  std::free(text);
  if (!same) fuzz::broken("the streamed listing differs from the one made in memory");

  fuzz::load_outcome outcome = fuzz::load_object_bytes(data, size);
  if (outcome.clean != l.complete) fuzz::broken("the lister and the loader disagree on a file");
  return 0;
}
