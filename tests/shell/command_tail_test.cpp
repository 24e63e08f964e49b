// The Windows shell's command line: the tail after the program's name,
// and its split into words without quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_tail.h"
#include "sim/startup.h"

namespace {

// Checks the two steps that turn a command line into arguments: command_tail drops the program's
// name, quoted or not, and the blanks after it, and split_command_line cuts the rest into the
// slots of a startup_state. Quotes matter only to the first step; in the second they are ordinary
// characters.
struct tail_case {
  const char* line;
  const char* tail;
};

TEST(command_tail, skips_the_program_name_and_the_blanks_and_tabs_after_it) {
  const tail_case cases[] = {
      {"rarizav.exe prog.qxo", "prog.qxo"},
      {"rarizav.exe \t  -s prog", "-s prog"},
      {"\"C:\\Program Files\\rarizav.exe\" prog", "prog"},
      {"\"C:\\a b\\rarizav.exe\"prog", "prog"},  // a quoted name ends at its quote
      {"rarizav.exe", ""},
      {"rarizav.exe    ", ""},                    // only blanks: the dialogs follow
      {"\"unclosed name", ""},
      {"rarizav.exe  \"a b\"", "\"a b\""},
      {"", ""},
  };
  for (const tail_case& c : cases) EXPECT_STREQ(command_tail(c.line), c.tail) << c.line;
}

// Copies the slots below arg_count, including slot 0, which holds the program's name and not a
// word of the tail.
std::vector<std::string> used_slots(const startup_state& startup) {
  std::vector<std::string> v;
  for (int k = 0; k < startup.arg_count; k++) v.push_back(startup.arg_vector[k]);
  return v;
}

struct split_case {
  const char* tail;
  std::vector<std::string> slots;
};

TEST(split_command_line, words_are_runs_of_non_white_space_with_no_quoting) {
  startup_state startup;
  const split_case cases[] = {
      {"", {"rarizav"}},
      {"   \t ", {"rarizav"}},
      {"-s -i prog arg", {"rarizav", "-s", "-i", "prog", "arg"}},
      {"  prog\t\targ  \n", {"rarizav", "prog", "arg"}},
      // A quoted path with blanks is split at the blanks and keeps its quotes.
      {"\"C:\\my files\\prog.qxo\" x", {"rarizav", "\"C:\\my", "files\\prog.qxo\"", "x"}},
  };
  // One startup_state serves all the cases, so each split must start over. The five slots of "-s
  // -i prog arg" are followed by a case with three, where slot 3 must become null again although
  // it held "prog".
  for (const split_case& c : cases) {
    ASSERT_TRUE(split_command_line(startup, c.tail)) << c.tail;
    EXPECT_EQ(used_slots(startup), c.slots) << c.tail;
    EXPECT_EQ(startup.arg_vector[startup.arg_count], nullptr) << c.tail;
  }
}

TEST(split_command_line, takes_23_words_and_refuses_the_24th) {
  startup_state startup;
  std::string tail;
  // With the name in slot 0, 23 words give an arg_count of 24 and put the closing null in slot 24.
  // The blank after "w23" starts no further word, but lets "w24" be appended as one.
  for (int k = 1; k <= 23; k++) tail += "w" + std::to_string(k) + " ";
  ASSERT_TRUE(split_command_line(startup, tail.c_str()));
  EXPECT_EQ(startup.arg_count, 24);
  EXPECT_STREQ(startup.arg_vector[23], "w23");
  EXPECT_EQ(startup.arg_vector[24], nullptr);
  tail += "w24";
  EXPECT_FALSE(split_command_line(startup, tail.c_str()));
}

TEST(split_command_line, keeps_long_words_whole) {
  startup_state startup;
  std::string word(300, 'a');
  ASSERT_TRUE(split_command_line(startup, word.c_str()));
  EXPECT_EQ(startup.arg_count, 2);
  EXPECT_EQ(std::string(startup.arg_vector[1]), word);
}

}  // namespace
