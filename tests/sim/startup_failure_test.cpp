// Start-up failures through the real executable: the messages and the exit
// codes as a POSIX shell sees them (-1 .. -5 become 255 .. 251).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qxo_writer.h"
#include "run.h"
#include "base/fatal.h"

namespace {

const std::string usage_text =
    "Usage: rarizav <options> progfile command-line-args...\n"
    " with these options: (<n>=decimal number, <x>=hex number)\n"
    "-t<n> trace each instruction the first n times\n"
    "-e<x> trace each instruction with an exception matching x\n"
    "-r    trace hidden details of the register stack\n"
    "-l<n> list source lines when tracing, filling gaps <= n\n"
    "-s    show statistics after each traced instruction\n"
    "-P    print a profile when simulation ends\n"
    "-L<n> list source lines with the profile\n"
    "-v    be verbose: show almost everything\n"
    "-q    be quiet: show only the simulated standard output\n"
    "-i    run interactively (prompt for online commands)\n"
    "-I    interact, but only after the program halts\n"
    "-b<n> change the buffer size for source lines\n"
    "-c<n> change the cyclic local register ring size\n"
    "-f<filename> use given file to simulate standard input\n"
    "-D<filename> dump a file for use by other simulators\n"
    "-h    show this help and end (also --help)\n";

// A wrong option is named before the usage.
std::string unknown(const std::string& option) { return "rarizav: unknown option '" + option + "'\n" + usage_text; }

// The hint after the message when the file given is a program's source.
std::string source_hint(const std::string& source, const std::string& object, const std::string& source_word = "") {
  return "Bad object file! (Try running ZOVided.)\n" + source +
         " looks like assembly source; assemble it first, then run the object file:\n"
         "  qxoas -o " + object + " " + (source_word.empty() ? source : source_word) + "\n"
         "  rarizav " + object + "\n";
}

// One row of the table below: `words` follow the executable's path, `status` is the exit status as
// the parent process sees it, and `err` must equal standard error exactly. Standard output has no
// field because each row expects it empty.
struct failure_case {
  const char* name;
  std::vector<std::string> words;  // after the executable; run in the folder
  int status;
  std::string err;
};

// Gives n words in which the current size numbers the next word: many_words(24) is p, w1, ... w23.
// The list starts with p, so it never comes out empty, whatever n is.
std::vector<std::string> many_words(int n) {
  std::vector<std::string> w = {"p"};
  while (int(w.size()) < n) w.push_back("w" + std::to_string(w.size()));
  return w;
}

const failure_case failure_cases[] = {
    {"unknown_option", {"-x", "p"}, 255, unknown("-x")},
    {"letter_missing", {"-", "p"}, 255, unknown("-")},
    {"options_are_case_sensitive", {"-S", "p"}, 255, unknown("-S")},
    {"long_option", {"--verbose", "p"}, 255, unknown("--verbose")},
    {"no_program_file", {"-t5", "-s"}, 255, usage_text},
    {"unknown_option_before_missing_file", {"-t5", "-z"}, 255, unknown("-z")},
    // After the program file, -h is the program's own argument.
    {"help_after_the_program_file", {"missing", "-h"}, 253, "Can't open the object file missing or missing.qxo!\n"},
    {"twenty_four_words", many_words(24), 255, "Too many command line arguments\n"},
    {"ring_not_a_power_of_two", {"-c300", "p"}, 254,
     "Panic: The number of local registers must be a power of 2!\n"},
    {"ring_below_256_rounds_up_then_checks", {"-c100", "-c257", "p"}, 254,
     "Panic: The number of local registers must be a power of 2!\n"},
    {"ring_one_below_two_to_the_31", {"-c2147483647", "p"}, 254,
     "Panic: The number of local registers must be a power of 2!\n"},
    {"ring_of_two_to_the_31_has_no_room", {"-c2147483648", "p"}, 254,
     "Panic: No room for the local registers!\n"},
    {"ring_of_two_to_the_32_has_no_room", {"-c4294967296", "p"}, 254,
     "Panic: No room for the local registers!\n"},
    {"ring_of_two_to_the_62_has_no_room", {"-c4611686018427387904", "p"}, 254,
     "Panic: No room for the local registers!\n"},
    {"ring_beyond_64_bits_is_no_power_of_two", {"-c99999999999999999999", "p"}, 254,
     "Panic: The number of local registers must be a power of 2!\n"},
    {"object_file_missing", {"nope"}, 253, "Can't open the object file nope or nope.qxo!\n"},
    {"object_file_missing_with_suffix", {"nope.qxo"}, 253,
     "Can't open the object file nope.qxo or nope.qxo.qxo!\n"},
    {"folder_is_not_an_object_file", {"folder"}, 253,
     "Can't open the object file folder or folder.qxo!\n"},
    {"bad_object_file", {"bad"}, 252, "Bad object file! (Try running ZOVided.)\n"},
    {"truncated_postamble", {"short"}, 252, "Bad object file! (Try running ZOVided.)\n"},
    // A program's source run by mistake: named .qxs, or defining Main.
    {"source_by_its_suffix", {"prog.qxs"}, 252, source_hint("prog.qxs", "prog.qxo")},
    {"source_in_a_folder", {"src/prog.qxs"}, 252, source_hint("src/prog.qxs", "src/prog.qxo")},
    {"source_without_a_suffix", {"main"}, 252, source_hint("main", "main.qxo")},
    {"source_with_main_and_a_colon", {"colon"}, 252, source_hint("colon", "colon.qxo")},
    {"source_with_a_blank_in_its_name", {"my prog.qxs"}, 252, source_hint("my prog.qxs", "'my prog.qxo'", "'my prog.qxs'")},
    // Text that is no program, and a source found only with .qxo added,
    // get the message alone.
    {"text_that_is_no_source", {"notes.txt"}, 252, "Bad object file! (Try running ZOVided.)\n"},
    {"source_under_the_suffixed_name", {"other"}, 252, "Bad object file! (Try running ZOVided.)\n"},
    {"binary_named_as_source", {"binary.qxs"}, 252, "Bad object file! (Try running ZOVided.)\n"},
};

TEST(startup_failure, messages_and_exit_codes) {
  temp_dir dir;
  write_file(dir.file("p.qxo"), qxo_writer{}.preamble_plain().postamble(255, {0x100}).bytes());
  write_file(dir.file("bad.qxo"), "hello, world\n");
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  std::string cut = qxo_writer{}.preamble_plain().postamble(250, std::vector<std::uint64_t>(6, 1)).bytes();
  write_file(dir.file("short.qxo"), cut.substr(0, cut.size() - 4));
  const std::string source = "; a program\n        LOC   #100\nMain    TRAP  0,Halt,0\n";
  write_file(dir.file("prog.qxs"), source);
  ASSERT_EQ(mkdir(dir.file("src").c_str(), 0755), 0);
  write_file(dir.file("src/prog.qxs"), source);
  write_file(dir.file("main"), source);
  write_file(dir.file("my prog.qxs"), source);
  write_file(dir.file("colon"), "; first\r\nMain: swym\r\n");
  write_file(dir.file("notes.txt"), "Things to do\nMain things: the loader\nMain\n");
  write_file(dir.file("other.qxo"), source);
  write_file(dir.file("binary.qxs"), std::string("Main\0\x01", 6));
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    run_result r = run_process(argv, "", dir.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// -h and --help before the program file print the usage on standard
// output and end well, whatever comes with them.
TEST(startup_failure, help_is_asked_for_and_given) {
  temp_dir dir;
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-t5", "-h", "prog", "a"}, {"--help", "-x"}}) {
    std::vector<std::string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), words.begin(), words.end());
    run_result r = run_process(argv, "", dir.path);
    EXPECT_EQ(r.status, 0) << words[0];
    EXPECT_EQ(r.out, usage_text);
    EXPECT_EQ(r.err, "");
  }
}

// Words are split at blanks inside argv words too, as on a command line
// without quoting: these 24 words come in 2 argv entries.
TEST(startup_failure, twenty_four_words_are_too_many) {
  temp_dir dir;
  std::vector<std::string> argv{RARIZAV_PATH};
  // No file w0 exists in the new folder, so getting the message about the count also shows that
  // the words are counted before the program file is opened.
  for (int k = 0; k < 24; k++) argv.push_back("w" + std::to_string(k));
  run_result r = run_process(argv, "", dir.path);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Too many command line arguments\n");
}

// The shell has split the command line: a word with blanks is one word.
TEST(startup_failure, a_word_with_blanks_names_one_file) {
  temp_dir dir;
  // Had the word been split at its blank, the message would name my and my.qxo.
  run_result r = run_process({RARIZAV_PATH, "my prog", "x"}, "", dir.path);
  EXPECT_EQ(r.status, 253);
  EXPECT_EQ(r.err, "Can't open the object file my prog or my prog.qxo!\n");
}

// An empty command line with standard input not a terminal: there is
// nothing to ask, so it is a command line without a program file.
TEST(startup_failure, empty_command_line_without_a_terminal) {
  temp_dir dir;
  // With empty input run_process closes the write end of the pipe at once, so standard input is a
  // pipe already at its end.
  run_result r = run_process({RARIZAV_PATH}, "", dir.path);
  EXPECT_EQ(r.status, 255);
  // A search with rfind from position 0 can match only at the very start, so this checks the first
  // line and leaves the rest of the usage text to the table above.
  EXPECT_EQ(r.err.rfind("Usage: rarizav <options> progfile command-line-args...\n", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
}

// Each fatal exit prints its text and ends with its code (outside a guarded
// call, the end of the process).
TEST(startup_failure_death, fatal_exits) {
  const simulator_streams streams;
  EXPECT_EXIT(end_run(streams, exit_usage), testing::ExitedWithCode(255), "^$");
  EXPECT_EXIT(panic(streams, "Something"), testing::ExitedWithCode(254), "^Panic: Something!\n$");
  EXPECT_EXIT(cannot_open_object_file(streams, "a"), testing::ExitedWithCode(253),
              "^Can't open the object file a or a\\.qxo!\n$");
  EXPECT_EXIT(bad_object_file(streams), testing::ExitedWithCode(252),
              "^Bad object file! \\(Try running ZOVided\\.\\)\n$");
  EXPECT_EXIT(no_room_for_file_name(streams), testing::ExitedWithCode(251),
              "^No room to store the file name!\n$");
  EXPECT_EXIT(end_run(streams, exit_after_dump), testing::ExitedWithCode(1), "^$");
}

}  // namespace
