// docs/instructions.md is made from the opcode table by opcode_doc; the
// page in the tree must be exactly what the program writes now.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "run.h"

TEST(instructions_page, is_what_opcode_doc_writes) {
  const std::string page_path = std::string(SOURCE_DIR) + "/docs/instructions.md";
  const run_result r = run_process({OPCODE_DOC_PATH});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(page_path))
      << "docs/instructions.md is stale: remake it with build/opcode_doc > docs/instructions.md";
  // Every opcode has its row, with operands and a meaning (the third and
  // fourth cells).
  int rows = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| #", 0) != 0) continue;
    rows++;
    const std::size_t operands = line.find(" | `", 4);
    ASSERT_NE(operands, std::string::npos) << line;
    const std::size_t meaning = line.find("` | ", operands);
    ASSERT_NE(meaning, std::string::npos) << line;
    EXPECT_NE(line.substr(meaning + 4, 2), "| ") << line;
  }
  EXPECT_EQ(rows, 256);
}
