// The host shell: the command line's words in the argument vector, and
// the terminal questions that replace the start-up dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/host.h"
#include "sim/startup.h"

namespace {

std::vector<std::string> used_slots() {
  std::vector<std::string> v;
  for (int k = 0; k < startup.arg_count; k++) v.push_back(startup.arg_vector[k]);
  return v;
}

struct words_case {
  const char* name;
  std::vector<std::string> words;
  std::vector<std::string> slots;
};

const words_case words_cases[] = {
    {"none", {}, {"rarizav"}},
    {"options_program_and_its_arguments", {"-s", "-i", "prog", "arg1", "-x"},
     {"rarizav", "-s", "-i", "prog", "arg1", "-x"}},
    // The shell has split the line already: a quoted path stays one word.
    {"a_word_with_blanks", {"my file.qxo", "a"}, {"rarizav", "my file.qxo", "a"}},
    {"an_empty_word", {""}, {"rarizav", ""}},
};

std::vector<char*> as_argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return argv;
}

TEST(take_command_line_words, each_word_takes_one_slot) {
  for (const words_case& c : words_cases) {
    SCOPED_TRACE(c.name);
    startup = startup_state{};
    std::vector<std::string> words = c.words;
    std::vector<char*> argv = as_argv(words);
    take_command_line_words(int(argv.size()), argv.data());
    EXPECT_EQ(used_slots(), c.slots);
    EXPECT_EQ(startup.arg_vector[startup.arg_count], nullptr);
  }
}

std::vector<std::string> words(int n) {
  std::vector<std::string> v;
  for (int k = 1; k <= n; k++) v.push_back("w" + std::to_string(k));
  return v;
}

TEST(take_command_line_words, twenty_three_words_fit) {
  startup = startup_state{};
  std::vector<std::string> w = words(23);
  std::vector<char*> argv = as_argv(w);
  take_command_line_words(23, argv.data());
  EXPECT_EQ(startup.arg_count, 24);
  EXPECT_STREQ(startup.arg_vector[23], "w23");
  EXPECT_EQ(startup.arg_vector[24], nullptr);
}

TEST(take_command_line_words_death, the_twenty_fourth_word_ends_the_process) {
  startup = startup_state{};
  std::vector<std::string> w = words(24);
  std::vector<char*> argv = as_argv(w);
  EXPECT_EXIT(take_command_line_words(24, argv.data()), testing::ExitedWithCode(255),
              "^Too many command line arguments\n$");
}

struct dialog_case {
  const char* name;
  std::string input;
  std::vector<std::string> slots;
};

const dialog_case dialog_cases[] = {
    {"statistics_and_interaction", "dir/x.qxo\nn\ny\n\nno\n\nyes\nN\n",
     {"rarizav", "-s", "-i", "dir/x.qxo"}},
    {"every_box", "p\ny\nY\ny\ny\ny\ny\ny\n", {"rarizav", "-r", "-s", "-P", "-v", "-q", "-i", "-I", "p"}},
    {"crlf_line_ends", "p q\r\ny\r\n\r\n\r\n\r\n\r\n\r\ny\r\n", {"rarizav", "-r", "-I", "p q"}},
    {"input_ends_at_once", "", {"rarizav", ""}},
};

TEST(ask_for_program_and_options, appends_the_chosen_words_in_box_order) {
  const std::string questions =
      "Object file to run: "
      "Trace hidden details of the register stack? [y/N] "
      "Show statistics after each traced instruction? [y/N] "
      "Print a profile when simulation ends? [y/N] "
      "Be verbose: show almost everything? [y/N] "
      "Be quiet: show only the simulated standard output? [y/N] "
      "Run interactively (prompt for online commands)? [y/N] "
      "Interact, but only after the program halts? [y/N] ";
  for (const dialog_case& c : dialog_cases) {
    SCOPED_TRACE(c.name);
    startup = startup_state{};
    std::string input = c.input;
    std::FILE* in = input.empty() ? std::tmpfile() : fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    char* shown = nullptr;
    size_t shown_size = 0;
    std::FILE* out = open_memstream(&shown, &shown_size);
    ask_for_program_and_options(in, out);
    std::fclose(out);
    std::fclose(in);
    EXPECT_EQ(std::string(shown, shown_size), questions);
    std::free(shown);
    EXPECT_EQ(used_slots(), c.slots);
    EXPECT_EQ(startup.arg_vector[startup.arg_count], nullptr);
  }
}

}  // namespace
