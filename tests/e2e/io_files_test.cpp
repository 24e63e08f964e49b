// Host files, the example program and read breakpoints, from end to end.
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "run.h"

using std::string;

namespace {

// Writes out.txt, reads it back from its seventh byte, then finds its
// length with Fseek and Ftell and copies the whole file to StdOut with
// Fread and Fwrite. The file name lies alone in the tetras at #200.
const char* const files_source = R"(        LOC     #100
Main    GETA    $255,open_out
        TRAP    0,Fopen,3
        BNZ     $255,fail
        GETA    $255,text
        TRAP    0,Fputs,3
        TRAP    0,Fclose,3
        GETA    $255,open_in
        TRAP    0,Fopen,4
        BNZ     $255,fail
        SETL    $255,6              ; from the seventh byte on
        TRAP    0,Fseek,4
        GETA    $255,part_args
        TRAP    0,Fread,4
        GETA    $255,part
        TRAP    0,Fputs,StdOut
        NEG     $255,0,1            ; -1: the end of the file
        TRAP    0,Fseek,4
        TRAP    0,Ftell,4
        GETA    $1,whole_args
        STO     $255,$1,8           ; its length is the size to read
        SETL    $255,0
        TRAP    0,Fseek,4
        GETA    $255,whole_args
        TRAP    0,Fread,4
        BNZ     $255,fail
        GETA    $255,whole_args
        TRAP    0,Fwrite,StdOut     ; the same block: buffer and size
        TRAP    0,Halt,0
fail    GETA    $255,failed
        TRAP    0,Fputs,StdErr
        TRAP    0,Halt,0
        LOC     #200
name    BYTE    "out.txt",0
        LOC     #210
text    BYTE    "first line",10,"second",10,0
        LOC     #230
open_out OCTA   name,OpenWrite
open_in OCTA    name,OpenReadBinary
part_args OCTA  part,100
whole_args OCTA whole,0
        LOC     #300
failed  BYTE    "failed",10,0
        LOC     #400
part    BYTE    0
        LOC     #500
whole   BYTE    0
)";

const string file_text = "first line\nsecond\n";

TEST(io_files, a_program_writes_seeks_and_reads_a_host_file) {
  temp_dir dir;
  string program = assemble(dir, "files", files_source);
  run_result r = run_process({RARIZAV_PATH, program}, "", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, file_text.substr(6) + file_text);
  EXPECT_EQ(read_file(dir.file("out.txt")), file_text);
}

TEST(io_files, the_hello_example_greets) {
  temp_dir dir;
  string program = assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  run_result r = run_process({RARIZAV_PATH, program});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Hello, world!\n");
}

TEST(io_files, a_read_breakpoint_on_a_file_name_stops_after_each_fopen) {
  temp_dir dir;
  string program = assemble(dir, "files", files_source);
  run_result plain = run_process({RARIZAV_PATH, "-i", program}, "c\nq\n", dir.path);
  if (plain.out.find("debugger is not built yet") != string::npos ||
      plain.err.find("debugger is not built yet") != string::npos)
    GTEST_SKIP() << "needs the interactive debugger";
  EXPECT_EQ(plain.out.find("Fopen("), string::npos) << plain.out;

  run_result r = run_process({RARIZAV_PATH, "-i", program}, "br200\nc\nc\nc\nq\n", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each Fopen is traced, and the run stops right after its TRAP (at
  // #104 and #11C).
  std::size_t first = r.out.find("$255 = Fopen(3,");
  ASSERT_NE(first, string::npos) << r.out;
  std::size_t second = r.out.find("$255 = Fopen(4,", first);
  ASSERT_NE(second, string::npos) << r.out;
  EXPECT_EQ(r.out.find("Fopen(", second + 8), string::npos) << r.out;
  std::size_t stop = r.out.find("(now at location #0000000000000108)", first);
  EXPECT_LT(stop, second) << r.out;
  EXPECT_NE(r.out.find("(now at location #0000000000000120)", second), string::npos) << r.out;
  // Both stops come before the program's own output.
  EXPECT_LT(second, r.out.find(file_text.substr(6))) << r.out;
  EXPECT_EQ(read_file(dir.file("out.txt")), file_text);
}

}  // namespace
