// The host shell on Linux: the console is the standard streams and the
// two start-up dialogs are questions on the terminal.
#include "shell/host.h"

#include <cstring>
#include <deque>

#include "platform/platform.h"
#include "base/fatal.h"
#include "sim/startup.h"

namespace {

const char program_file_question[] = "Object file to run: ";
const char option_question_format[] = "%s? [y/N] ";
const char yes_or_no_please[] = "Please answer y or n.\n";
const char arguments_question[] = "Arguments for the program: ";
const char arguments_incomplete[] = "A quote is not closed, or a backslash ends the line; type them again.\n";
const char answer_with_nul[] = "An answer cannot hold a NUL character; type it again.\n";
const char controlling_terminal[] = "/dev/tty";
constexpr int max_arg_count = command_line_word_room + 1;  // slot 0 and the words

// The set-up dialog's check boxes, in the order their words are appended.
struct setup_choice {
  const char* text;
  const char* option_word;
};
const setup_choice setup_choices[] = {
    {"Trace hidden details of the register stack", "-r"},
    {"Show statistics after each traced instruction", "-s"},
    {"Print a profile when simulation ends", "-P"},
    {"Be verbose: show almost everything", "-v"},
    {"Be quiet: show only the simulated standard output", "-q"},
    {"Run interactively (prompt for online commands)", "-i"},
    {"Interact, but only after the program halts", "-I"},
};

// A line of `in` without its line end, or nothing at the end of input
// (a last line without a line end still counts as a line).
struct answer {
  bool ended = false;
  std::string text;
};

answer read_answer(std::FILE* in) {
  answer a;
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') a.text += char(c);
  // Tested before the carriage return is dropped, so a last line holding only a carriage return is
  // an empty answer, not the end of input.
  if (c == EOF && a.text.empty()) a.ended = true;
  if (!a.text.empty() && a.text.back() == '\r') a.text.pop_back();
  return a;
}

// Asks until the answer is a line without a NUL (which would cut a word
// short where it stands), or input ends.
answer ask(std::FILE* in, std::FILE* out, const char* question) {
  for (;;) {
    std::fputs(question, out);
    std::fflush(out);
    answer a = read_answer(in);
    if (a.ended || a.text.find('\0') == std::string::npos) return a;
    std::fputs(answer_with_nul, out);
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// For a text of blanks only, first runs up to the size and the result is empty.
std::string trimmed(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && is_blank(s[first])) first++;
  while (last > first && is_blank(s[last - 1])) last--;
  return s.substr(first, last - first);
}

// Compares without regard to case; `word` must be lower-case letters. Setting bit 0x20 turns 'Y'
// (0x59) into 'y' (0x79) and leaves 'y' as it is.
bool same_letters(const std::string& s, const char* word) {
  if (s.size() != std::strlen(word)) return false;
  for (std::size_t k = 0; k < s.size(); k++)
    if ((s[k] | 0x20) != word[k]) return false;
  return true;
}

enum class yes_no { yes, no, neither };

yes_no yes_or_no(const std::string& raw) {
  std::string s = trimmed(raw);
  if (s.empty() || same_letters(s, "n") || same_letters(s, "no")) return yes_no::no;
  if (same_letters(s, "y") || same_letters(s, "yes")) return yes_no::yes;
  return yes_no::neither;
}

// The words of the argument vector live here until the process ends (a
// deque never moves what it holds).
std::deque<std::string> word_store;

// The pointer returned stays good only while the stored string is neither changed nor removed, so
// words are only ever added to the store.
const char* stored_word(std::string word) {
  word_store.push_back(std::move(word));
  return word_store.back().c_str();
}

// Appends a word to the argument vector (the caller checks the room).
void append_word(startup_state& startup, const char* word) {
  // Needs two free slots, the word's and the one after it for the null: with 23 words, the last is
  // in slot 23 and the null in slot 24.
  startup.arg_vector[startup.arg_count++] = word;
  startup.arg_vector[startup.arg_count] = nullptr;
}

// What a cancelled dialog leaves: only an empty program file.
bool cancel(startup_state& startup) {
  // Going back to slot 1 drops the options already appended; the null that append_word puts in
  // slot 2 hides what is left of them.
  startup.arg_count = 1;
  append_word(startup, "");
  return false;
}

}  // namespace

void take_command_line_words(startup_state& startup, int count, char** words) {
  startup.arg_count = 1;
  for (int k = 0; k < count; k++) {
    // Checked before appending: 23 words leave arg_count at 24, so the next one is refused before
    // it can overrun the vector.
    if (startup.arg_count == max_arg_count) {
      std::fflush(stdout);
      std::fputs(too_many_arguments_text, stderr);
      end_run(simulator_streams{}, exit_usage);
    }
    append_word(startup, stored_word(words[k]));
  }
  // With no words at all append_word never ran, so the closing null is put here.
  startup.arg_vector[startup.arg_count] = nullptr;
}

// Goes through the line once, building the current word from adjoining plain and quoted pieces:
// a'b c'd "" gives the two words "ab cd" and an empty one. in_word is kept apart from the word's
// text so that empty quotes still count as a word.
shell_words split_shell_words(const std::string& line) {
  shell_words result;
  std::string word;
  bool in_word = false;
  for (std::size_t k = 0; k < line.size(); k++) {
    char c = line[k];
    if (c == ' ' || c == '\t') {
      if (in_word) result.words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      // Steps onto the character after the backslash, which is then taken as it is, even a blank
      // or a quote.
      if (++k == line.size()) {
        result.complete = false;
        break;
      }
      word += line[k];
    } else if (c == '\'') {
      std::size_t close = line.find('\'', k + 1);
      if (close == std::string::npos) {
        result.complete = false;
        break;
      }
      word.append(line, k + 1, close - k - 1);
      // Leaves k on the closing quote, and the loop's own step moves past it. For 'ab' at the
      // start of a line, k is 0 and close is 3, so two characters are copied from position 1.
      k = close;
    } else if (c == '"') {
      for (k++;; k++) {
        if (k == line.size()) {
          result.complete = false;
          break;
        }
        char d = line[k];
        if (d == '"') break;
        // Inside double quotes \$ gives $, but \n stays two characters. A backslash at the very
        // end is kept as text, and the next turn finds the quote still open.
        if (d == '\\' && k + 1 < line.size() && std::strchr("$`\"\\", line[k + 1]) != nullptr) d = line[++k];
        word += d;
      }
      // The break above left only the inner loop; this one ends the scan of the line.
      if (!result.complete) break;
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to push it. An incomplete line gives no words, not even
  // those finished before the fault.
  if (result.complete && in_word) result.words.push_back(word);
  if (!result.complete) result.words.clear();
  return result;
}

// Appends in the order options, object file, arguments, and expects arg_count to be 1 on entry, as
// take_command_line_words leaves it for an empty command line.
bool ask_for_program_and_options(startup_state& startup, std::FILE* in, std::FILE* out) {
  std::string name;
  for (;;) {
    answer a = ask(in, out, program_file_question);
    if (a.ended) return cancel(startup);
    name = trimmed(a.text);
    if (name.empty()) return cancel(startup);
    // Opened only to see that it can be; the name, not the open file, is what gets passed on.
    if (std::FILE* f = try_object_file(name.c_str())) {
      std::fclose(f);
      break;
    }
    report_cannot_open_object_file(out, name.c_str(), suffixed_object_name(name.c_str()).c_str());
  }
  for (const setup_choice& choice : setup_choices) {
    char question[128];
    std::snprintf(question, sizeof question, option_question_format, choice.text);
    for (;;) {
      answer a = ask(in, out, question);
      if (a.ended) return cancel(startup);
      yes_no v = yes_or_no(a.text);
      if (v == yes_no::yes) append_word(startup, choice.option_word);
      if (v != yes_no::neither) break;
      std::fputs(yes_or_no_please, out);
    }
  }
  // Appended only now, though asked for first, so that the options stand before the object file
  // and the program's arguments after it.
  append_word(startup, stored_word(name));
  for (;;) {
    answer a = ask(in, out, arguments_question);
    if (a.ended) return cancel(startup);
    shell_words split = split_shell_words(a.text);
    if (!split.complete) {
      std::fputs(arguments_incomplete, out);
      continue;
    }
    // The whole line is measured before any word is appended, so a refused line leaves nothing
    // behind. With all seven options chosen arg_count is 9, and up to 15 arguments fit.
    if (startup.arg_count + int(split.words.size()) > max_arg_count) {
      std::fputs(too_many_arguments_text, out);
      continue;
    }
    for (std::string& w : split.words) append_word(startup, stored_word(std::move(w)));
    return true;
  }
}

void build_arg_vector(startup_state& startup, int argc, char** argv) {
  take_command_line_words(startup, argc - 1, argv + 1);
  // Questions are asked only when there were no words and someone can answer at a terminal.
  if (startup.arg_count > 1 || !stream_is_terminal(stdin)) return;
  std::FILE* out = stderr;
  // If the controlling terminal cannot be opened either, the questions go to standard error after
  // all.
  if (!stream_is_terminal(stderr))
    if (std::FILE* tty = std::fopen(controlling_terminal, "w")) out = tty;
  // The result is not needed: a cancelled dialog has already left its empty program file in the
  // vector.
  ask_for_program_and_options(startup, stdin, out);
  if (out != stderr) std::fclose(out);
}
