// The host shell: the command line's words in the argument vector, and
// the terminal questions that replace the start-up dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "qxo_writer.h"
#include "run.h"
#include "shell/host.h"
#include "sim/startup.h"

namespace {

// Copies the filled slots into strings so that a test can compare them by value. The copy stops at
// arg_count because the slot after the last word is null, which a std::string can't be built from.
std::vector<std::string> used_slots(const startup_state& startup) {
  std::vector<std::string> v;
  for (int k = 0; k < startup.arg_count; k++) v.push_back(startup.arg_vector[k]);
  return v;
}

struct words_case {
  const char* name;
  std::vector<std::string> words;
  // The whole expected vector. The name in slot 0 is not among the words passed in, so n words
  // give n + 1 slots.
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

// The pointers lead into the caller's strings, so `words` must outlive the result and stay
// unchanged while it is in use. The parameter is not const because data() must give a writable
// char*. No null is added at the end, so callers pass the count as well.
std::vector<char*> as_argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return argv;
}

TEST(take_command_line_words, each_word_takes_one_slot) {
  for (const words_case& c : words_cases) {
    SCOPED_TRACE(c.name);
    startup_state startup;
    // The table is const and as_argv needs writable strings, hence the copy.
    std::vector<std::string> words = c.words;
    std::vector<char*> argv = as_argv(words);
    take_command_line_words(startup, int(argv.size()), argv.data());
    EXPECT_EQ(used_slots(startup), c.slots);
    EXPECT_EQ(startup.arg_vector[startup.arg_count], nullptr);
  }
}

// Counting from 1 gives each word the number of the slot it should land in, as slot 0 holds the
// program name: "w23" belongs in slot 23.
std::vector<std::string> words(int n) {
  std::vector<std::string> v;
  for (int k = 1; k <= n; k++) v.push_back("w" + std::to_string(k));
  return v;
}

// The largest count accepted: 23 words and the name fill slots 0 to 23, and slot 24 still has to
// hold the closing null.
TEST(take_command_line_words, twenty_three_words_fit) {
  startup_state startup;
  std::vector<std::string> w = words(23);
  std::vector<char*> argv = as_argv(w);
  take_command_line_words(startup, 23, argv.data());
  EXPECT_EQ(startup.arg_count, 24);
  EXPECT_STREQ(startup.arg_vector[23], "w23");
  EXPECT_EQ(startup.arg_vector[24], nullptr);
}

// One word more than fits. EXPECT_EXIT runs the call in a child process, so the exit doesn't take
// the other tests with it, and the anchored pattern allows nothing else on standard error.
TEST(take_command_line_words_death, the_twenty_fourth_word_ends_the_process) {
  startup_state startup;
  std::vector<std::string> w = words(24);
  std::vector<char*> argv = as_argv(w);
  EXPECT_EXIT(take_command_line_words(startup, 24, argv.data()), testing::ExitedWithCode(255),
              "^Too many command line arguments\n$");
}

struct split_case {
  const char* line;
  bool complete;
  // Empty whenever `complete` is false, even if whole words came before the fault: `a b\` yields
  // neither "a" nor "b". The loop compares the words in that case too.
  std::vector<std::string> words;
};

// What a POSIX shell makes of each line, with nothing expanded.
const split_case split_cases[] = {
    {"", true, {}},
    {"  \t ", true, {}},
    {"a b\tc", true, {"a", "b", "c"}},
    {"  lead and trail  ", true, {"lead", "and", "trail"}},
    {"'two words' \"and two\"", true, {"two words", "and two"}},
    {"'' \"\" x", true, {"", "", "x"}},
    {"ab'cd'\"ef\"gh", true, {"abcdefgh"}},
    {R"(a\ b \'c\' \\)", true, {"a b", "'c'", "\\"}},
    {R"('no \escape "here"')", true, {"no \\escape \"here\""}},
    {R"("\$ \` \" \\ \n")", true, {"$ ` \" \\ \\n"}},
    {"$HOME *.qxo ~ `x`", true, {"$HOME", "*.qxo", "~", "`x`"}},
    {"-s -x --", true, {"-s", "-x", "--"}},
    {"'open", false, {}},
    {"\"open", false, {}},
    {"a b\\", false, {}},
    {R"("ends in \")", false, {}},
};

TEST(split_shell_words, splits_as_a_shell_does_without_expansion) {
  for (const split_case& c : split_cases) {
    SCOPED_TRACE(c.line);
    shell_words w = split_shell_words(c.line);
    EXPECT_EQ(w.complete, c.complete);
    EXPECT_EQ(w.words, c.words);
  }
}

struct dialog_case {
  const char* name;
  // The typed lines, with {p} for the folder. A std::string with an explicit length where needed,
  // because one case holds NUL characters that would end a C string early.
  std::string input;
  // Options follow the order of the questions, whatever the answers looked like. In the first case
  // the seven answers n, y, empty, no, empty, yes, N pick the second and sixth, so -s and -i come
  // before the file name.
  std::vector<std::string> slots;
  // False when the questions were cancelled. The slots then hold just the name and an empty word:
  // a yes given before the input ended leaves no option behind.
  bool completed;
  std::string shown;  // what the questions print, with {p} for the folder
};

// The order matters: the cases answer by position, and the matching options are -r, -s, -P, -v,
// -q, -i, -I.
const char* const option_questions[] = {
    "Trace hidden details of the register stack? [y/N] ",
    "Show statistics after each traced instruction? [y/N] ",
    "Print a profile when simulation ends? [y/N] ",
    "Be verbose: show almost everything? [y/N] ",
    "Be quiet: show only the simulated standard output? [y/N] ",
    "Run interactively (prompt for online commands)? [y/N] ",
    "Interact, but only after the program halts? [y/N] ",
};

// The output when each question is asked once. The prompts run together without line breaks
// because the answers come from another stream and are not echoed here.
std::string all_option_questions() {
  std::string s;
  for (const char* q : option_questions) s += q;
  return s;
}

// Strings rather than char pointers, so that the table below can join them with +. They must stay
// above it, since the table is built from them at start-up.
const std::string file_q = "Object file to run: ";
const std::string args_q = "Arguments for the program: ";

// The folder holds p.qxo and a folder named q.
const dialog_case dialog_cases[] = {
    {"statistics_and_interaction", "{p}/p.qxo\nn\ny\n\nno\n\nyes\nN\n\n",
     {"rarizav", "-s", "-i", "{p}/p.qxo"}, true, file_q + all_option_questions() + args_q},
    {"every_box_in_any_case", "{p}/p\ny\nY\nyes\nYES\nyEs\n y \ny\n\n",
     {"rarizav", "-r", "-s", "-P", "-v", "-q", "-i", "-I", "{p}/p"}, true,
     file_q + all_option_questions() + args_q},
    {"blanks_around_the_name", " \t{p}/p.qxo  \nn\nn\nn\nn\nn\nn\nn\n\n", {"rarizav", "{p}/p.qxo"}, true,
     file_q + all_option_questions() + args_q},
    {"crlf_line_ends", "{p}/p\r\ny\r\n\r\n\r\n\r\n\r\n\r\ny\r\na\r\n", {"rarizav", "-r", "-I", "{p}/p", "a"},
     true, file_q + all_option_questions() + args_q},
    {"missing_file_and_folder_asked_again", "{p}/none\n{p}/q\n{p}/p\nn\nn\nn\nn\nn\nn\nn\n\n",
     {"rarizav", "{p}/p"}, true,
     file_q + "Can't open the object file {p}/none or {p}/none.qxo!\n" + file_q +
         "Can't open the object file {p}/q or {p}/q.qxo!\n" + file_q + all_option_questions() + args_q},
    {"neither_yes_nor_no_asked_again", "{p}/p\nmaybe\nyeah\ny\nn\nn\nn\nn\nn\nn\n\n", {"rarizav", "-r", "{p}/p"},
     true,
     file_q + option_questions[0] + "Please answer y or n.\n" + option_questions[0] + "Please answer y or n.\n" +
         all_option_questions() + args_q},
    {"arguments_split_as_a_shell_does", "{p}/p\n\n\n\n\n\n\n\n-x 'two words' \"\" last\n",
     {"rarizav", "{p}/p", "-x", "two words", "", "last"}, true, file_q + all_option_questions() + args_q},
    {"open_quote_asked_again", "{p}/p\n\n\n\n\n\n\n\n'a b\n'a b'\n", {"rarizav", "{p}/p", "a b"}, true,
     file_q + all_option_questions() + args_q +
         "A quote is not closed, or a backslash ends the line; type them again.\n" + args_q},
    // A NUL would cut the word short where it stands: the line is refused.
    {"nul_in_an_answer_asked_again",
     std::string("{p}/p\0x\n{p}/p\ny\0es\nn\nn\nn\nn\nn\nn\nn\na\0b\nc\n", 39),
     {"rarizav", "{p}/p", "c"}, true,
     file_q + "An answer cannot hold a NUL character; type it again.\n" + file_q + option_questions[0] +
         "An answer cannot hold a NUL character; type it again.\n" + all_option_questions() + args_q +
         "An answer cannot hold a NUL character; type it again.\n" + args_q},
    // 23 words at most: with two options and the name, twenty arguments.
    {"too_many_arguments_asked_again",
     "{p}/p\ny\ny\n\n\n\n\n\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n"
     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n",
     {"rarizav", "-r", "-s", "{p}/p", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
      "15", "16", "17", "18", "19", "20"},
     true, file_q + all_option_questions() + args_q + "Too many command line arguments\n" + args_q},
    // The end of input or an empty name cancels: only an empty program file.
    {"input_ends_at_once", "", {"rarizav", ""}, false, file_q},
    {"empty_name", "  \nn\n", {"rarizav", ""}, false, file_q},
    {"input_ends_at_a_box", "{p}/p\ny\n", {"rarizav", ""}, false,
     file_q + option_questions[0] + option_questions[1]},
    {"input_ends_at_the_arguments", "{p}/p\nn\nn\nn\nn\nn\nn\nn\n", {"rarizav", ""}, false,
     file_q + all_option_questions() + args_q},
};

// Replaces each {p}, searching from the front again every time, so `folder` itself must not
// contain {p} or the loop would not end.
std::string with_folder(std::string s, const std::string& folder) {
  for (std::size_t at; (at = s.find("{p}")) != std::string::npos;) s.replace(at, 3, folder);
  return s;
}

TEST(ask_for_program_and_options, appends_the_chosen_words_in_box_order) {
  temp_dir dir;
  write_file(dir.file("p.qxo"), halt_program());
  // A folder can exist under the typed name and still must be refused as an object file.
  ASSERT_EQ(mkdir(dir.file("q").c_str(), 0755), 0);
  for (const dialog_case& c : dialog_cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, since the chosen words are appended to what it already holds.
    startup_state startup;
    std::string input = with_folder(c.input, dir.path);
    // fmemopen may refuse a size of zero, so an empty temporary file stands for input that ends at
    // once. Otherwise the stream reads straight from `input`, which must live until `in` is
    // closed; passing the size lets NULs through.
    std::FILE* in = input.empty() ? std::tmpfile() : fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    char* shown = nullptr;
    size_t shown_size = 0;
    std::FILE* out = open_memstream(&shown, &shown_size);
    EXPECT_EQ(ask_for_program_and_options(startup, in, out), c.completed);
    // `shown` and `shown_size` are only settled by a flush or close, so this comes before they are
    // read. The buffer then belongs to the test, which frees it once compared.
    std::fclose(out);
    std::fclose(in);
    EXPECT_EQ(std::string(shown, shown_size), with_folder(c.shown, dir.path));
    std::free(shown);
    std::vector<std::string> slots;
    for (const std::string& s : c.slots) slots.push_back(with_folder(s, dir.path));
    EXPECT_EQ(used_slots(startup), slots);
    // Holds for cancelled cases as well: the vector stays null-terminated.
    EXPECT_EQ(startup.arg_vector[startup.arg_count], nullptr);
  }
}

}  // namespace
