// Helpers for the end-to-end listing and profile tests: the lines of a
// source text, the lines a listing prints for them, trace and profile
// heads, and a filter that keeps of a run's output only what the listing
// and the heads say.
#pragma once
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "text_lines.h"

// The head of a trace line or a profile line, up to the opcode's name in
// parentheses.
inline std::string head(unsigned count, unsigned long long address, unsigned tetra,
                        const char* name) {
  char text[80];
  std::snprintf(text, sizeof text, "%10u. %016llx: %08x (%s)\n", count, address, tetra, name);
  return text;
}

const char separator_line[] = " ...............................................";
const char skip_marker[] = "     ...";
const char back_marker[] = "--------";
const char never_executed[] = "         0.        ...";

inline bool is_hex(const std::string& s, size_t from, size_t n) {
  if (s.size() < from + n) return false;
  for (size_t i = from; i < from + n; i++)
    if (!std::isxdigit(static_cast<unsigned char>(s[i])) || std::isupper(static_cast<unsigned char>(s[i])))
      return false;
  return true;
}

// The head of a line "%10d. %016x: %08x (%s)...", cut after the name's
// closing parenthesis, or "" when the line has no such head.
inline std::string head_of(const std::string& line) {
  if (line.size() < 42 || line.compare(10, 2, ". ") != 0 || !std::isdigit(static_cast<unsigned char>(line[9])))
    return "";
  for (size_t i = 0; i < 9; i++)
    if (line[i] != ' ' && !std::isdigit(static_cast<unsigned char>(line[i]))) return "";
  if (!is_hex(line, 12, 16) || line.compare(28, 2, ": ") != 0 || !is_hex(line, 30, 8) ||
      line.compare(38, 2, " (") != 0)
    return "";
  size_t close = line.find(')', 40);
  if (close == std::string::npos) return "";
  return line.substr(0, close + 1);
}

// Keeps file-name lines, source lines, the markers, the separator and
// the heads of trace and profile lines; drops everything else (the rest
// of each trace line, statistics, register-stack notes).
inline std::string listing_and_heads(const std::string& out) {
  std::string kept;
  for (const std::string& line : lines_of(out)) {
    if ((!line.empty() && line[0] == '"') || line.compare(0, 5, "line ") == 0 ||
        line == skip_marker || line == back_marker || line == separator_line ||
        line == never_executed)
      kept += line + "\n";
    else if (std::string h = head_of(line); !h.empty())
      kept += h + "\n";
  }
  return kept;
}

inline std::string joined(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += p;
  return s;
}
