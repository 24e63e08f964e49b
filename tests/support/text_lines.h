// Lines of text: the lines of a text, and a source line as the listing
// prints it.
#pragma once
#include <sstream>
#include <string>
#include <vector>

// The lines of a text, without their newlines; a last line without one
// counts too. Element k - 1 is line k.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How source line k whose text is `text` is listed: "line", a blank, k and
// its colon left-aligned in six columns, a blank, the text.
inline std::string listed_line(int k, const std::string& text) {
  std::string number = std::to_string(k) + ":";
  while (number.size() < 6) number += ' ';
  return "line " + number + " " + text + "\n";
}
