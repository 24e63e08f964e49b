// Reading a tool's input file whole, under its name or with the tool's
// suffix added, with the reason when neither opens.
#pragma once
#include <cstdio>
#include <string>

struct input_file {
  bool ok = false;
  std::string name;     // the name that was read, or the one the reason is about
  std::string bytes;    // the file's contents, when ok
  std::string reason;   // why it could not be read, when not ok
};

// Reads `given`, or `given` + `suffix` when `given` does not open (is
// missing, unreadable or a folder). When neither is read, the reason is
// about the suffixed name if that file exists, else about `given`.
// With `regular_only`, anything but a plain file is refused.
input_file read_input_file(const std::string& given, const std::string& suffix, bool regular_only);

// The same choice of name, for a tool that reads its input as a stream:
// `stream` open for reading in binary, or null with the reason. With
// `regular_only`, anything but a plain file is refused (a device or a FIFO
// might never end, or hold the open itself).
struct opened_input {
  std::FILE* stream = nullptr;
  std::string name;
  std::string reason;
};
opened_input open_input_file(const std::string& given, const std::string& suffix, bool regular_only);
