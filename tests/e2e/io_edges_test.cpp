// The I/O primitives' edge cases from end to end: one assembled program
// performs a table of TRAPs on real files in a temporary folder, keeps
// every result that comes back in $255, and at the end writes the results
// as big-endian octabytes to StdErr. The expected results are the
// primitives' conventions: 0, -1, the count read or missing, -1 minus the
// size on failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assemble.h"
#include "run.h"

using std::string;

namespace {

struct trap_step {
  const char* setup;     // puts the argument into $255 (may be empty)
  const char* trap;      // primitive and handle, as TRAP's operands
  std::int64_t result;   // what $255 must hold afterwards
  const char* what;
};

const std::int64_t two_31 = std::int64_t(1) << 31;

const trap_step steps[] = {
    // Short reads and size 0 on a 4-byte file.
    {"GETA $255,open_four_rb", "Fopen,3", 0, "open four.txt rb"},
    {"GETA $255,read_a_10", "Fread,3", -6, "10 bytes from a 4-byte file: 6 missing"},
    {"GETA $255,read_b_0", "Fread,3", 0, "size 0 reads nothing"},
    {"GETA $255,write_a_4", "Fwrite,StdOut", 0, "the 4 bytes read reach StdOut"},
    {"GETA $255,hello", "Fputs,3", -1, "Fputs on a read-only handle"},
    {"GETA $255,write_hello_5", "Fwrite,3", -5, "Fwrite on a read-only handle: minus size"},
    // A write-only handle cannot be read.
    {"GETA $255,open_wo_wb", "Fopen,4", 0, "open wo.txt wb"},
    {"GETA $255,read_b_10", "Fread,4", -11, "Fread on a write-only handle: -1 - 10"},
    {"GETA $255,read_b_10", "Fgets,4", -1, "Fgets on a write-only handle"},
    // Positioning: -1 is the end, the out-of-range offsets fail.
    {"NEG $255,0,1", "Fseek,3", 0, "seek to the end"},
    {"", "Ftell,3", 4, "the end of a 4-byte file"},
    {"LDO $255,$3,0", "Fseek,3", -1, "offset 2^31"},
    {"LDO $255,$3,8", "Fseek,3", -1, "offset -2^31 - 1"},
    {"LDO $255,$3,24", "Fseek,3", 0, "offset 2^31 - 1 is in range"},
    {"", "Ftell,3", two_31 - 1, "the position 2^31 - 1"},
    {"NEG $255,0,5", "Fseek,3", 0, "-5: 4 bytes before the end"},
    {"", "Ftell,3", 0, "the start"},
    {"LDO $255,$3,16", "Fseek,3", -1, "-2^31: before the start of the file"},
    // A text handle cannot be positioned.
    {"GETA $255,open_four_r", "Fopen,5", 0, "open four.txt r"},
    {"SETL $255,0", "Fseek,5", -1, "Fseek on an \"r\" handle"},
    {"", "Ftell,5", -1, "Ftell on an \"r\" handle"},
    // Mode index 5 leaves the handle closed.
    {"GETA $255,open_four_5", "Fopen,6", -1, "mode index 5"},
    {"GETA $255,read_b_1", "Fread,6", -2, "Fread on the closed handle: -1 - 1"},
    {"", "Fclose,6", -1, "Fclose of the closed handle"},
    // An update stream: no read after a write, no write after a read,
    // until an Fseek.
    {"GETA $255,open_rw_wpb", "Fopen,7", 0, "open rw.bin w+b"},
    {"GETA $255,write_hello_5", "Fwrite,7", 0, "write hello"},
    {"GETA $255,read_c_3", "Fread,7", -4, "read right after a write: -1 - 3"},
    {"GETA $255,read_c_3", "Fgets,7", -1, "Fgets right after a write"},
    {"SETL $255,0", "Fseek,7", 0, "seek to the start"},
    {"GETA $255,read_c_3", "Fread,7", 0, "now 3 bytes can be read"},
    {"GETA $255,write_hello_5", "Fwrite,7", -5, "write right after a read: minus size"},
    {"NEG $255,0,1", "Fseek,7", 0, "seek to the end"},
    {"GETA $255,write_hello_5", "Fwrite,7", 0, "write hello again"},
    {"", "Ftell,7", 10, "two hellos"},
    {"GETA $255,write_c_3", "Fwrite,StdOut", 0, "the 3 bytes read reach StdOut"},
    // Fputws writes wydes as they are and counts wydes.
    {"GETA $255,open_w_wb", "Fopen,8", 0, "open w.bin wb"},
    {"GETA $255,wide", "Fputws,8", 2, "two wydes"},
    {"", "Fclose,8", 0, "close w.bin"},
    // Lines: size 1 stores only a zero; a long line comes in pieces of
    // 255 but counts whole; the last line has no newline; then the end.
    {"GETA $255,open_long_r", "Fopen,9", 0, "open long.txt r"},
    {"GETA $255,gets_z_1", "Fgets,9", 0, "Fgets of size 1"},
    {"GETA $255,zed", "Fputs,StdOut", 0, "the sentinel was replaced by a zero byte"},
    {"GETA $255,gets_line1", "Fgets,9", 601, "600 characters and the newline"},
    {"GETA $255,gets_line2", "Fgets,9", 4, "the last line, without newline"},
    {"GETA $255,gets_line3", "Fgets,9", -1, "nothing left"},
    {"GETA $255,line1", "Fputs,StdOut", 601, "the long line reaches StdOut whole"},
    {"GETA $255,line2", "Fputs,StdOut", 4, "the last line reaches StdOut"},
    // Fclose of handle 1: later writes fail, the host stream stays open.
    {"", "Fclose,StdOut", 0, "close StdOut"},
    {"GETA $255,hello", "Fputs,StdOut", -1, "Fputs on the closed StdOut"},
    {"GETA $255,write_hello_5", "Fwrite,StdOut", -5, "Fwrite on the closed StdOut"},
    {"", "Fclose,StdOut", -1, "StdOut is closed already"},
};
constexpr int step_count = int(sizeof steps / sizeof steps[0]);

const char* const data_part = R"(
        LOC     #4000
four    BYTE    "four.txt",0
        LOC     #4010
wo      BYTE    "wo.txt",0
        LOC     #4020
rw      BYTE    "rw.bin",0
        LOC     #4030
wbin    BYTE    "w.bin",0
        LOC     #4040
long    BYTE    "long.txt",0
        LOC     #4050
hello   BYTE    "hello",0
        LOC     #4060
wide    WYDE    #0048,#0069,0,#0041
        LOC     #4070
zed     BYTE    "Z",0
        LOC     #4100
open_four_rb OCTA four,OpenReadBinary
open_four_r  OCTA four,OpenRead
open_four_5  OCTA four,5
open_wo_wb   OCTA wo,OpenWriteBinary
open_rw_wpb  OCTA rw,OpenUpdateBinary
open_w_wb    OCTA wbin,OpenWriteBinary
open_long_r  OCTA long,OpenRead
read_a_10    OCTA buf_a,10
read_b_0     OCTA buf_b,0
read_b_1     OCTA buf_b,1
read_b_10    OCTA buf_b,10
read_c_3     OCTA buf_c,3
write_a_4    OCTA buf_a,4
write_c_3    OCTA buf_c,3
write_hello_5 OCTA hello,5
gets_z_1     OCTA zed,1
gets_line1   OCTA line1,1000
gets_line2   OCTA line2,1000
gets_line3   OCTA line3,1000
        LOC     #4400
consts  OCTA    #80000000,#FFFFFFFF7FFFFFFF,#FFFFFFFF80000000,#7FFFFFFF
        LOC     #5000
buf_a   BYTE    0
        LOC     #5100
buf_b   BYTE    0
        LOC     #5200
buf_c   BYTE    0
        LOC     #6000
line1   BYTE    0
        LOC     #6800
line2   BYTE    0
        LOC     #7000
line3   BYTE    0
        LOC     #8000
results OCTA    0
)";

string program_source() {
  string s = "        LOC     #100\nMain    GETA    $2,results\n        GETA    $3,consts\n";
  for (const trap_step& st : steps) {
    if (st.setup[0]) s += string("        ") + st.setup + "\n";
    s += string("        TRAP    0,") + st.trap + "\n";
    s += "        STO     $255,$2,0\n        ADDU    $2,$2,8\n";
  }
  s += "        GETA    $255,report\n        TRAP    0,Fwrite,StdErr\n        TRAP    0,Halt,0\n";
  s += "report  OCTA    results," + std::to_string(8 * step_count) + "\n";
  return s + data_part;
}

std::vector<std::int64_t> octabytes_of(const string& bytes) {
  std::vector<std::int64_t> v;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t o = 0;
    for (std::size_t k = 0; k < 8; k++) o = (o << 8) | static_cast<unsigned char>(bytes[i + k]);
    v.push_back(std::int64_t(o));
  }
  return v;
}

TEST(io_edges, every_result_convention_through_an_assembled_program) {
  temp_dir dir;
  const string long_line(600, 'x');
  write_file(dir.file("four.txt"), "abcd");
  write_file(dir.file("long.txt"), long_line + "\nlast");
  string program = assemble(dir, "edges", program_source());
  run_result r = run_process({RARIZAV_PATH, program}, "", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;

  ASSERT_EQ(r.err.size(), 8u * step_count) << r.err;
  std::vector<std::int64_t> got = octabytes_of(r.err);
  for (int k = 0; k < step_count; k++)
    EXPECT_EQ(got[k], steps[k].result) << "step " << k << ": TRAP " << steps[k].trap << ", "
                                       << steps[k].what;

  // StdOut got the 4 bytes of the short read, the 3 bytes read back from
  // the update stream, nothing for the size-1 Fgets, the two lines, and
  // nothing after it was closed.
  EXPECT_EQ(r.out, "abcd" + string("hel") + long_line + "\n" + "last");
  EXPECT_EQ(read_file(dir.file("rw.bin")), "hellohello");
  EXPECT_EQ(read_file(dir.file("w.bin")), string("\0H\0i", 4));
  EXPECT_EQ(read_file(dir.file("wo.txt")), "");
}

}  // namespace
