// The host shell on Linux: the console is the standard streams and the
// two start-up dialogs are questions on the terminal.
#include "shell/host.h"

#include <deque>

#include "platform/platform.h"
#include "sim/fatal.h"
#include "sim/startup.h"

namespace {

const char too_many_arguments[] = "Too many command line arguments\n";
const char program_file_question[] = "Object file to run: ";
const char option_question_format[] = "%s? [y/N] ";
constexpr int max_arg_count = 24;  // slot 0 and 23 words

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

// A line of `in` without its line end; empty at the end of input.
std::string read_answer(std::FILE* in) {
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line += char(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The words of the argument vector live here until the process ends (a
// deque never moves what it holds).
std::deque<std::string> word_store;

const char* stored_word(std::string word) {
  word_store.push_back(std::move(word));
  return word_store.back().c_str();
}

// Appends a word to the argument vector (the caller checks the room).
void append_word(const char* word) {
  startup.arg_vector[startup.arg_count++] = word;
  startup.arg_vector[startup.arg_count] = nullptr;
}

}  // namespace

void take_command_line_words(int count, char** words) {
  startup.arg_count = 1;
  for (int k = 0; k < count; k++) {
    if (startup.arg_count == max_arg_count) {
      std::fflush(stdout);
      std::fputs(too_many_arguments, stderr);
      end_process(exit_usage);
    }
    append_word(stored_word(words[k]));
  }
  startup.arg_vector[startup.arg_count] = nullptr;
}

void ask_for_program_and_options(std::FILE* in, std::FILE* out) {
  std::fputs(program_file_question, out);
  std::fflush(out);
  const char* program_file = stored_word(read_answer(in));
  for (const setup_choice& choice : setup_choices) {
    std::fprintf(out, option_question_format, choice.text);
    std::fflush(out);
    std::string answer = read_answer(in);
    if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) append_word(choice.option_word);
  }
  append_word(program_file);
}

void build_arg_vector(int argc, char** argv) {
  take_command_line_words(argc - 1, argv + 1);
  if (startup.arg_count > 1) return;
  if (stream_is_terminal(stdin)) ask_for_program_and_options(stdin, stdout);
  else append_word("");
}
