// The host shell: splitting the command line into the argument vector, and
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

struct split_case {
  const char* tail;
  std::vector<std::string> slots;
};

const split_case split_cases[] = {
    {"", {"rarizav"}},
    {"   \t  ", {"rarizav"}},
    {"hello", {"rarizav", "hello"}},
    {"  -s -i\tprog  arg1 -x  ", {"rarizav", "-s", "-i", "prog", "arg1", "-x"}},
    {"\"my file.qxo\" a", {"rarizav", "\"my", "file.qxo\"", "a"}},
    {"a\nb\rc", {"rarizav", "a", "b", "c"}},
};

TEST(split_command_line, words_at_white_space_without_quoting) {
  for (const split_case& c : split_cases) {
    SCOPED_TRACE(c.tail);
    startup = startup_state{};
    split_command_line(c.tail);
    EXPECT_EQ(used_slots(), c.slots);
    EXPECT_EQ(startup.arg_vector[startup.arg_count], nullptr);
  }
}

std::string words(int n) {
  std::string s;
  for (int k = 1; k <= n; k++) s += "w" + std::to_string(k) + " ";
  return s;
}

TEST(split_command_line, twenty_three_words_fit) {
  startup = startup_state{};
  split_command_line(words(23).c_str());
  EXPECT_EQ(startup.arg_count, 24);
  EXPECT_STREQ(startup.arg_vector[23], "w23");
  EXPECT_EQ(startup.arg_vector[24], nullptr);
}

TEST(split_command_line_death, the_twenty_fourth_word_ends_the_process) {
  startup = startup_state{};
  EXPECT_EXIT(split_command_line(words(24).c_str()), testing::ExitedWithCode(255),
              "^Too many command line arguments\n$");
}

TEST(command_line_tail, joins_argv_words_with_blanks) {
  char a0[] = "rarizav", a1[] = "-s", a2[] = "my prog", a3[] = "x";
  char* argv[] = {a0, a1, a2, a3, nullptr};
  EXPECT_EQ(command_line_tail(4, argv), "-s my prog x");
  EXPECT_EQ(command_line_tail(1, argv), "");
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
