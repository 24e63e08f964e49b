/*
 * Skips the program name at the front of a command line, and splits text at white space into the
 * start-up's argument vector, quotes included as plain characters.
 */
#include "shell/command_tail.h"

#include <cctype>
#include <deque>
#include <string>

#include "sim/startup.h"

namespace {

constexpr int max_arg_count = 24;  // slot 0 and 23 words

// The words live here until the process ends (a deque never moves what
// it holds).
std::deque<std::string> tail_words;

bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* command_tail(const char* p) {
  // A quoted name may hold blanks: "a b" c leaves c.
  if (*p == '"') {
    for (p++; *p != '\0' && *p != '"'; p++) {}
    if (*p == '"') p++;
  } else {
    while (*p != '\0' && !is_blank_or_tab(*p)) p++;
  }
  while (is_blank_or_tab(*p)) p++;
  return p;
}

bool split_command_line(startup_state& startup, const char* p) {
  startup.arg_count = 1;
  for (;;) {
    while (is_white(*p)) p++;
    if (*p == '\0') break;
    // Tested only once another word begins: 23 words pass, a 24th fails with the earlier ones
    // already stored.
    if (startup.arg_count == max_arg_count) return false;
    const char* start = p;
    while (*p != '\0' && !is_white(*p)) p++;
    tail_words.emplace_back(start, p);
    startup.arg_vector[startup.arg_count++] = tail_words.back().c_str();
  }
  // After 23 words this writes index 24, so the vector needs 25 slots.
  startup.arg_vector[startup.arg_count] = nullptr;
  return true;
}
