// ZOVided: lists what a QXO object file holds, item by item.
//   ZOVided file.qxo
// Exit status: 0 for a sound file, 1 when the file has a defect (named on
// standard error with its byte offset, after the listing of what was read),
// 2 when the file cannot be read.
#include <cstdio>

#include "lister.h"

namespace {
const char* const usage_text = "Usage: ZOVided file.qxo\n";
const char* const cannot_read = "ZOVided: cannot read '%s'\n";
const char* const defect_text = "ZOVided: %s: defect at byte %ld: %s\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::fprintf(stderr, cannot_read, argv[1]);
    return 2;
  }
  listing l = list_object_stream(f, stdout);
  bool read_failed = std::ferror(f);
  std::fclose(f);
  std::fflush(stdout);
  if (read_failed) {
    std::fprintf(stderr, cannot_read, argv[1]);
    return 2;
  }
  if (!l.complete) {
    std::fprintf(stderr, defect_text, argv[1], l.defect_offset, l.defect.c_str());
    return 1;
  }
  return 0;
}
