// The runs shown in the user's guide are real: every example block of the
// guide's pages that starts with "$ rarizav ..." is run again here, and
// its output must be the text the page shows.
//
// How a page is read:
//  - a fenced block whose first line is "$ rarizav <words>" is a run; the
//    words that name a program ("tour", "hello.qxo") are that program,
//    assembled into a fresh folder where the run takes place: a source
//    shown on the page before it ("$ cat pitfall.qxs"), or else one of
//    examples/;
//  - a fenced block whose first line is "$ cat <name>" shows a file; it is
//    written into the folder before the runs that follow it (command files,
//    input files); a file of the tree ("$ cat examples/tour.qxs") must be
//    shown as it is;
//  - in a run, a line that begins with a prompt ("qoxu> " or "StdIn> ")
//    holds what the user typed after it: that text and its newline are the
//    run's standard input, and the program itself printed only the prompt;
//    "^D" after a prompt is the end of the input (nothing more is typed).
//
// The runs' standard error must be empty: the pages show standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assemble.h"
#include "run.h"
#include "text_lines.h"

namespace {

const char* const prompts[] = {"qoxu> ", "StdIn> "};
const char* const end_of_input = "^D";

struct shown_file {
  int line = 0;
  std::string name;
  std::string contents;
};

struct shown_run {
  int line = 0;                     // where the block starts on its page
  std::vector<std::string> words;   // the command line after "rarizav"
  std::string input;                // what the user typed
  std::string output;               // what the page says it printed
  bool ended = false;               // the input ended at a "^D"
  bool typed_after_end = false;     // a page's mistake: typing after that
  std::vector<shown_file> files;    // files shown before it on the page
};

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + ' ') {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

struct shown_page {
  std::vector<shown_run> runs;
  std::vector<shown_file> tree_files;  // files of the tree it quotes
};

shown_page read_page(const std::string& page) {
  shown_page shown;
  std::vector<shown_run>& runs = shown.runs;
  std::vector<shown_file> files;
  const std::vector<std::string> lines = lines_of(page);
  for (std::size_t i = 0; i < lines.size(); i++) {
    if (lines[i].rfind("```", 0) != 0 || i + 1 >= lines.size()) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].rfind("```", 0) != 0) end++;
    const std::string& first = lines[i + 1];
    if (first.rfind("$ cat ", 0) == 0) {
      shown_file f{int(i) + 1, first.substr(6), ""};
      for (std::size_t k = i + 2; k < end; k++) f.contents += lines[k] + "\n";
      if (f.name.find('/') == std::string::npos)
        files.push_back(f);
      else
        shown.tree_files.push_back(f);
    } else if (first.rfind("$ rarizav", 0) == 0) {
      shown_run r;
      r.line = int(i) + 1;
      r.words = words_of(first.substr(9));
      r.files = files;
      for (std::size_t k = i + 2; k < end; k++) {
        std::string text = lines[k];
        for (const char* prompt : prompts) {
          const std::string p = prompt;
          if (text.rfind(p, 0) == 0) {
            const std::string typed = text.substr(p.size());
            if (typed == end_of_input)
              r.ended = true;
            else if (r.ended)
              r.typed_after_end = true;
            else
              r.input += typed + "\n";
            text = p;
            break;
          }
        }
        r.output += text;
        if (text.rfind(prompts[0], 0) != 0 && text.rfind(prompts[1], 0) != 0) r.output += "\n";
      }
      runs.push_back(r);
    }
    i = end;
  }
  return shown;
}

// A word of the command line as the name of a program: without ".qxo".
std::string program_name(const std::string& word) {
  return word.size() > 4 && word.substr(word.size() - 4) == ".qxo" ? word.substr(0, word.size() - 4) : word;
}

bool is_example(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name[0] != '-' &&
         std::filesystem::exists(std::string(SOURCE_DIR) + "/examples/" + name + ".qxs");
}

void check_page(const char* page_name) {
  const std::string page = read_file(std::string(SOURCE_DIR) + "/docs/" + page_name);
  ASSERT_FALSE(page.empty()) << page_name;
  const shown_page shown = read_page(page);
  for (const shown_file& f : shown.tree_files)
    EXPECT_EQ(f.contents, read_file(std::string(SOURCE_DIR) + "/" + f.name)) << page_name << ":" << f.line;
  const std::vector<shown_run>& runs = shown.runs;
  EXPECT_FALSE(runs.empty()) << page_name << " shows no run";
  for (const shown_run& shown : runs) {
    SCOPED_TRACE(std::string(page_name) + ":" + std::to_string(shown.line));
    EXPECT_FALSE(shown.typed_after_end);
    temp_dir dir;
    for (const shown_file& f : shown.files) write_file(dir.file(f.name), f.contents);
    std::vector<std::string> argv = {RARIZAV_PATH};
    for (const std::string& word : shown.words) {
      const std::string name = program_name(word);
      bool shown_source = false;
      for (const shown_file& f : shown.files)
        if (f.name == name + ".qxs") {
          assemble(dir, name, f.contents);
          shown_source = true;
        }
      if (!shown_source && is_example(name))
        assemble(dir, name, read_file(std::string(SOURCE_DIR) + "/examples/" + name + ".qxs"));
      argv.push_back(word);
    }
    run_result r = run_process(argv, shown.input, dir.path);
    const std::string folder = dir.path + "/";
    for (std::size_t at; (at = r.out.find(folder)) != std::string::npos;) r.out.erase(at, folder.size());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, shown.output);
  }
}

TEST(guide_pages, assembly_shows_real_runs) { check_page("assembly.md"); }

TEST(guide_pages, tracing_shows_real_runs) { check_page("tracing.md"); }

TEST(guide_pages, debugger_shows_real_sessions) { check_page("debugger.md"); }

// The reading of the pages itself: a run with its input and output, and a
// file shown before it.
TEST(guide_pages, reads_runs_prompts_and_files) {
  const std::string page =
      "text\n"
      "```\n"
      "$ cat cmds\n"
      "s\n"
      "```\n"
      "```\n"
      "$ rarizav -i hello\n"
      "qoxu> n\n"
      "output line\n"
      "qoxu> \n"
      "StdIn> typed\n"
      "StdIn> ^D\n"
      "qoxu> ^D\n"
      "```\n"
      "```\n"
      "plain block\n"
      "```\n"
      "```\n"
      "$ cat examples/x.qxs\n"
      "Main SWYM\n"
      "```\n";
  const shown_page shown = read_page(page);
  ASSERT_EQ(shown.tree_files.size(), 1u);
  EXPECT_EQ(shown.tree_files[0].name, "examples/x.qxs");
  EXPECT_EQ(shown.tree_files[0].contents, "Main SWYM\n");
  const std::vector<shown_run>& runs = shown.runs;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].line, 6);
  EXPECT_EQ(runs[0].words, (std::vector<std::string>{"-i", "hello"}));
  EXPECT_EQ(runs[0].input, "n\n\ntyped\n");
  EXPECT_EQ(runs[0].output, "qoxu> output line\nqoxu> StdIn> StdIn> qoxu> ");
  EXPECT_TRUE(runs[0].ended);
  EXPECT_FALSE(runs[0].typed_after_end);
  ASSERT_EQ(runs[0].files.size(), 1u);
  EXPECT_EQ(runs[0].files[0].name, "cmds");
  EXPECT_EQ(runs[0].files[0].contents, "s\n");
}

}  // namespace
