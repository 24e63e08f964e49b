// ZOVided: lists what a QXO object file holds, item by item, and then its
// symbol table.
//   ZOVided file.qxo
// The file is read under its name, or with .qxo added, and must be a
// regular file. Exit status: 0 for a sound file (and for --help), 1 when
// the file or its symbol table has a defect (named on standard error with
// its byte offset, after the listing of what was read), 2 when the file
// cannot be read or the command line is wrong.
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "lister.h"

namespace {
const char* const usage_text = "Usage: ZOVided file.qxo\n";
const char* const help_text =
    "Usage: ZOVided file.qxo\n"
    "Lists every item of a QXO object file, then its symbol table; the file is\n"
    "read under its name, or with .qxo added.\n";
const char* const object_suffix = ".qxo";
const char* const cannot_read = "ZOVided: cannot read '%s': %s\n";
const char* const defect_text = "ZOVided: %s: defect at byte %ld: %s\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
    std::fputs(help_text, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  // Only a plain file: a device such as /dev/zero would be listed for
  // ever, and a FIFO could hold the open until a writer comes.
  opened_input input = open_input_file(argv[1], object_suffix, true);
  if (input.stream == nullptr) {
    std::fprintf(stderr, cannot_read, input.name.c_str(), input.reason.c_str());
    return 2;
  }
  listing l = list_object_stream(input.stream, stdout);
  bool read_failed = std::ferror(input.stream);
  std::fclose(input.stream);
  std::fflush(stdout);
  if (read_failed) {
    std::fprintf(stderr, cannot_read, input.name.c_str(), "read error");
    return 2;
  }
  if (!l.complete) {
    std::fprintf(stderr, defect_text, input.name.c_str(), l.defect_offset, l.defect.c_str());
    return 1;
  }
  if (!l.table_defect.empty()) {
    std::fprintf(stderr, defect_text, input.name.c_str(), l.table_defect_offset, l.table_defect.c_str());
    return 1;
  }
  return 0;
}
