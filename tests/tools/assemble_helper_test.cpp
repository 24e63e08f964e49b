// The helper that end-to-end tests use to build their programs.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "assemble.h"

TEST(assemble_helper, writes_the_object_beside_the_source) {
  temp_dir dir;
  std::string path = assemble(dir, "tiny", "Main TRAP 0,Halt,0\n");
  EXPECT_EQ(path, dir.file("tiny.qxo"));
  std::string bytes = read_file(path);
  // Preamble, time stamp, file item and name, line item, the TRAP, the
  // postamble with G = 255 and $255 = Main = 0, then the symbol table:
  // its start, one entry (a value, a name of 4 bytes, the value 0, the
  // name), its end.
  ASSERT_GE(bytes.size(), 48u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x98\x09\x01\x01", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 40, 12), std::string("\x98\x0a\x00\xff\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(bytes.substr(bytes.size() - 28),
            std::string("\x98\x0b\x00\x01\0\0\0\x01\x01\0\0\x04\0\0\0\0\0\0\0\0Main\x98\x0b\0\0", 28));
}

TEST(assemble_helper, failed_assembly_is_a_test_failure_with_the_messages) {
  temp_dir dir;
  EXPECT_NONFATAL_FAILURE(assemble(dir, "bad", "Main FROB $1\n"), "bad.qxs:1: unknown operation 'FROB'");
}
