// Every row of the opcode table has exactly one meaning, in its family's
// file, and every meaning has rows. (A row without a meaning does not
// compile: each family's function ends in a static_assert; a meaning whose
// rows are missing, reversed or of another family does not compile
// either. What only reading the files shows: a meaning hidden behind an
// earlier one, or two meanings for one row.)
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/opcodes.h"

namespace {

struct family_file {
  instruction_family family;
  const char* path;   // under src/core
};
const family_file family_files[] = {
    {family_integer, "integer_semantics.h"},
    {family_floating, "floating.h"},
    {family_memory, "memory_access.h"},
    {family_register_stack, "register_stack.h"},
    {family_special, "special.h"},
};

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(meanings, every_row_has_one_meaning_in_its_familys_file) {
  int meanings_of[256] = {};
  for (const family_file& f : family_files) {
    const std::string text = file_text(std::string(SOURCE_DIR) + "/src/core/" + f.path);
    ASSERT_FALSE(text.empty()) << f.path;
    const std::regex meaning("MEANING\\(([0-9A-Z]+), ([0-9A-Z]+)\\)");
    for (std::sregex_iterator m(text.begin(), text.end(), meaning), end; m != end; ++m) {
      const std::string first = (*m)[1], last = (*m)[2];
      if (first == "first") continue;   // the macro's own definition
      const int a = find_opcode(first.c_str()), b = find_opcode(last.c_str());
      ASSERT_GE(a, 0) << f.path << ": " << first;
      ASSERT_GE(b, a) << f.path << ": " << first << ", " << last;
      bool rows = false;
      for (int op = a; op <= b; op++) {
        EXPECT_EQ(opcode_table[op].family, f.family) << f.path << " has " << opcode_table[op].name;
        meanings_of[op]++;
        rows = true;
      }
      EXPECT_TRUE(rows) << f.path << ": " << first << ", " << last;
    }
  }
  for (int op = 0; op < 256; op++)
    EXPECT_EQ(meanings_of[op], 1) << opcode_table[op].name << " has " << meanings_of[op] << " meanings";
}

}  // namespace
