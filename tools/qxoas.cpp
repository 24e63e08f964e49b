// qxoas: assembles one source file into a QXO object file.
//   qxoas [-r] [-o out.qxo] file.qxs
// The source is read under its name, or with .qxs added. Exit status: 0
// when the object file is written (and for --help), 1 for a source that
// cannot be read or assembled or an output that cannot be written, 2 for a
// wrong command line.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assembler.h"
#include "input_file.h"
#include "platform/platform.h"

namespace {

const char* const usage_text =
    "Usage: qxoas [-r] [-o output.qxo] source.qxs\n"
    "  -o FILE  write the object file to FILE (default: the source name with .qxo)\n"
    "  -r       resolve every forward reference; write no fix-up items\n"
    "  -h, --help  show this text\n"
    "The source is read under its name, or with .qxs added.\n";
const char* const source_suffix = ".qxs";
const char* const cannot_read = "qxoas: cannot read '%s': %s\n";
const char* const unknown_option = "qxoas: unknown option '%s'\n";
const char* const missing_output = "qxoas: option '-o' needs a file name\n";
const char* const second_source = "qxoas: one source file only, not also '%s'\n";
const char* const cannot_write = "qxoas: cannot write '%s': %s\n";
const char* const would_overwrite = "qxoas: the output '%s' would overwrite the source\n";

// A wrong command line: what is wrong (when there is a message), then the usage.
int usage(const char* message = nullptr, const char* word = "") {
  if (message) std::fprintf(stderr, message, word);
  std::fputs(usage_text, stderr);
  return 2;
}

// The object file's bytes, for write_whole_file.
bool put_bytes(std::FILE* to, void* bytes) {
  const std::vector<unsigned char>& b = *static_cast<const std::vector<unsigned char>*>(bytes);
  return std::fwrite(b.data(), 1, b.size(), to) == b.size();
}

}  // namespace

int main(int argc, char** argv) {
  assembly_options options;
  std::string output;
  const char* source = nullptr;
  for (int k = 1; k < argc; k++) {
    if (!std::strcmp(argv[k], "-h") || !std::strcmp(argv[k], "--help")) {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (!std::strcmp(argv[k], "-o")) {
      if (++k >= argc) return usage(missing_output);
      output = argv[k];
    } else if (!std::strcmp(argv[k], "-r")) {
      options.resolve_forward = true;
    } else if (argv[k][0] == '-' && argv[k][1] != '\0') {
      return usage(unknown_option, argv[k]);
    } else if (source) {
      return usage(second_source, argv[k]);
    } else {
      source = argv[k];
    }
  }
  if (!source) return usage();

  input_file input = read_input_file(source, source_suffix, true);
  if (!input.ok) {
    std::fprintf(stderr, cannot_read, input.name.c_str(), input.reason.c_str());
    return 1;
  }
  const std::string& text = input.bytes;
  struct stat info;
  stat(input.name.c_str(), &info);
  options.source_name = input.name;
  options.time_stamp = tetra(info.st_mtime);

  if (output.empty()) {
    output = input.name;
    // The extension is the last dot's part of the file's own name; a name
    // that only begins with a dot (".prog") has none.
    size_t base = output.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = output.rfind('.');
    if (dot != std::string::npos && dot > base) output.erase(dot);
    output += ".qxo";
  }

  struct stat out_info;
  if (stat(output.c_str(), &out_info) == 0 && out_info.st_dev == info.st_dev && out_info.st_ino == info.st_ino) {
    std::fprintf(stderr, would_overwrite, output.c_str());
    return 1;
  }

  assembly_result result = assemble_text(text, options);
  for (const std::string& e : result.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!result.ok()) return 1;
  // A regular file is replaced only by a whole object file; a symbolic
  // link is written through, and a device or a FIFO in place.
  if (int error = write_whole_file(output.c_str(), put_bytes, &result.object)) {
    std::fprintf(stderr, cannot_write, output.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}
