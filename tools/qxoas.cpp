// qxoas: assembles one source file into a QXO object file.
//   qxoas [-r] [-n] [-l listing] [-o out.qxo] file.qxs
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
    "Usage: qxoas [-r] [-n] [-l listing] [-o output.qxo] source.qxs\n"
    "  -o FILE  write the object file to FILE (default: the source name with .qxo)\n"
    "  -l FILE  write a listing to FILE: each line's address, what it assembles to, the line\n"
    "  -n       write no symbol table after the program (the labels, for the debugger)\n"
    "  -r       resolve every forward reference; write no fix-up items\n"
    "  -h, --help  show this text\n"
    "The source is read under its name, or with .qxs added; INCLUDE \"file\" reads\n"
    "another file, relative to the one that includes it.\n";
const char* const source_suffix = ".qxs";
const char* const cannot_read = "qxoas: cannot read '%s': %s\n";
const char* const unknown_option = "qxoas: unknown option '%s'\n";
const char* const missing_file_name = "qxoas: option '%s' needs a file name\n";
const char* const second_source = "qxoas: one source file only, not also '%s'\n";
const char* const cannot_write = "qxoas: cannot write '%s': %s\n";
const char* const would_overwrite = "qxoas: the output '%s' would overwrite the source\n";
const char* const same_outputs = "qxoas: the listing and the object file are both '%s'\n";

// A wrong command line: what is wrong (when there is a message), then the usage.
int usage(const char* message = nullptr, const char* word = "") {
  if (message) std::fprintf(stderr, message, word);
  std::fputs(usage_text, stderr);
  return 2;
}

// Bytes to be written, for write_whole_file.
struct byte_span {
  const void* bytes;
  size_t size;
};
bool put_bytes(std::FILE* to, void* span) {
  const byte_span& b = *static_cast<const byte_span*>(span);
  return std::fwrite(b.bytes, 1, b.size, to) == b.size;
}

// A regular file (or a name not yet taken) is replaced only by a whole
// file, written beside it and renamed, so a failure never leaves a
// truncated file behind; a symbolic link is written through, and a device
// or a FIFO in place, never replaced. On failure, `reason` is the
// system's text for what went wrong.
bool write_whole(const std::string& path, const void* bytes, size_t size, std::string& reason) {
  byte_span span{bytes, size};
  if (int error = write_whole_file(path.c_str(), put_bytes, &span)) {
    reason = std::strerror(error);
    return false;
  }
  return true;
}

bool write_output(const std::string& path, const void* bytes, size_t size) {
  std::string reason;
  if (write_whole(path, bytes, size, reason)) return true;
  std::fprintf(stderr, cannot_write, path.c_str(), reason.c_str());
  return false;
}

// INCLUDE reads plain files only, as the source itself is read.
included_file read_included(void*, const std::string& name) {
  included_file f;
  input_file input = read_input_file(name, "", true);
  if (!input.ok) {
    f.reason = input.reason;
    return f;
  }
  struct stat info;
  f.ok = true;
  f.bytes = std::move(input.bytes);
  if (stat(name.c_str(), &info) == 0) f.time_stamp = tetra(info.st_mtime);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  assembly_options options;
  options.read_include = read_included;
  std::string output, listing;
  const char* source = nullptr;
  for (int k = 1; k < argc; k++) {
    if (!std::strcmp(argv[k], "-h") || !std::strcmp(argv[k], "--help")) {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (!std::strcmp(argv[k], "-o") || !std::strcmp(argv[k], "-l")) {
      if (k + 1 >= argc) return usage(missing_file_name, argv[k]);
      (argv[k][1] == 'o' ? output : listing) = argv[k + 1];
      k++;
    } else if (!std::strcmp(argv[k], "-r")) {
      options.resolve_forward = true;
    } else if (!std::strcmp(argv[k], "-n")) {
      options.symbol_table = false;
    } else if (argv[k][0] == '-' && argv[k][1] != '\0') {
      return usage(unknown_option, argv[k]);
    } else if (source) {
      return usage(second_source, argv[k]);
    } else {
      source = argv[k];
    }
  }
  if (!source) return usage();
  if (!output.empty() && listing == output) return usage(same_outputs, output.c_str());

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
  options.listing = !listing.empty();

  if (output.empty()) {
    output = input.name;
    // The extension is the last dot's part of the file's own name; a name
    // that only begins with a dot (".prog") has none.
    size_t base = folder_part_length(output.c_str());
    size_t dot = output.rfind('.');
    if (dot != std::string::npos && dot > base) output.erase(dot);
    output += ".qxo";
  }

  if (listing == output) return usage(same_outputs, output.c_str());  // the default output
  for (const std::string& written : {output, listing}) {
    if (!written.empty() && same_existing_file(written.c_str(), input.name.c_str())) {
      std::fprintf(stderr, would_overwrite, written.c_str());
      return 1;
    }
  }

  assembly_result result = assemble_text(text, options);
  for (const std::string& e : result.shown_errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!result.ok()) return 1;
  // The listing first: when it cannot be written, no object file is either.
  if (!listing.empty() && !write_output(listing, result.listing.data(), result.listing.size())) return 1;
  if (!write_output(output, result.object.data(), result.object.size())) return 1;
  return 0;
}
