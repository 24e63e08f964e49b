// The lister on hand-built files: one with every item kind, and a table of
// defective files, each named with its byte offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "lister.h"
#include "run.h"

// A sanitized build keeps freed memory in quarantine: its peak says
// nothing about what the lister holds.
#if defined(__SANITIZE_ADDRESS__)
#define LISTER_TEST_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LISTER_TEST_UNDER_ASAN
#endif
#endif

namespace {

// Builds a file image from tetras, each written high byte first, so 0x98090100 becomes the bytes
// 98 09 01 00. The tail is appended as raw bytes without padding, which lets a case end in the
// middle of a tetra or carry bytes beyond the postamble.
std::vector<unsigned char> tetras(std::initializer_list<std::uint32_t> list, const std::string& tail = "") {
  std::vector<unsigned char> bytes;
  for (std::uint32_t t : list)
    for (int b = 3; b >= 0; b--) bytes.push_back((unsigned char)(t >> (8 * b)));
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// One file holds the item kinds 0 to 10, and the whole listing is compared as text, so column
// widths and the order of lines count as well. Location and line number carry over from one item
// to the next; inserting an item changes the expected offsets and usually the addresses of all
// that follow.
TEST(lister, every_item_kind_is_described) {
  // The location runs 8, c, 10 in its last digits; skipping 3 makes it 13, yet the next tetra is
  // stored at 10, the multiple of four below, and leaves 14. The fix-ups are worked out from that
  // 14. In the long backward form the operand's low 24 bits, fffffe, count as fffffe - 2^24 = -2,
  // and 14 - 4 * -2 = 1c is the tetra changed.
  std::vector<unsigned char> file = tetras(
      {
          0x98090102, 0x12345678, 0xabcdef01,  // preamble, time stamp, one ignored tetra
          0x98060102, 0x61622e71, 0x78730000,  // file 1 = "ab.qxs"
          0x98070005,                          // line 5
          0x98012001, 0x00000008,              // location #2000000000000008
          0xe3010203,                          // data, line 5
          0x98000001, 0x98010002,              // quoted data, line 6
          0x98020003,                          // skip 3: #2000000000000013
          0x00000001,                          // data at #2000000000000010, line 7
          0x98030001, 0x00000100,              // fix octabyte at #100
          0x98040002,                          // fix relative: #2000000000000014 - 8
          0x98050010, 0x00000001,              // long form, forward: #2000000000000014 - 4
          0x98050018, 0x01fffffe,              // long form, backward bit: #2000000000000014 + 8
          0x98010002, 0x00000001, 0x00000004,  // location #0000000100000004
          0x98060100,                          // file 1 again: no line
          0xfd000000,                          // data without a line
          0x98080000, 0x11111111, 0x98000001, 0x98222222,  // special data
          0x980a00fe, 0x00000000, 0x00000007, 0x00000000, 0x00000100,
      },
      std::string("\x01\x02", 2));
  listing l = list_object_file(file);
  EXPECT_TRUE(l.complete) << l.defect;
  // The text after each "now" is the earlier contents XORed with the operand: 98010002 ^ 0002 =
  // 98010000, shown as LDVTS $1,$0,$0. A tetra that nothing was loaded into counts as zero, so the
  // one at 1c becomes 01fffffe itself. The line number goes up by one with each data tetra, from 5
  // to 7, and choosing file 1 again drops it until another line item comes.
  EXPECT_EQ(l.text,
            "  offset  tetra     contents\n"
            "       0  98090102  preamble: 2 more tetras\n"
            "       4  12345678  time stamp 1979-09-05 22:51:36 UTC\n"
            "       8  abcdef01  (ignored)\n"
            "       c  98060102  file 1: \"ab.qxs\"\n"
            "      10  61622e71\n"
            "      14  78730000\n"
            "      18  98070005  line 5\n"
            "      1c  98012001  location #2000000000000008\n"
            "      20  00000008\n"
            "      24  e3010203  #2000000000000008  SETL $1,#0203                   ab.qxs:5\n"
            "      28  98000001  quote: the next tetra is data\n"
            "      2c  98010002  #200000000000000c  LDVTS $1,$0,$2                  ab.qxs:6\n"
            "      30  98020003  skip 3 bytes: location #2000000000000013\n"
            "      34  00000001  #2000000000000010  TRAP 0,0,1                      ab.qxs:7\n"
            "      38  98030001  fix: octabyte at #0000000000000100 ^= #2000000000000014; now #2000000000000014\n"
            "      3c  00000100\n"
            "      40  98040002  fix: tetra at #200000000000000c ^= #0002 (relative address #2000000000000014); "
            "now LDVTS $1,$0,$0\n"
            "      44  98050010  fix: tetra at #2000000000000010 ^= #00000001 (relative address "
            "#2000000000000014, 16 bits); now TRAP 0,0,0\n"
            "      48  00000001\n"
            "      4c  98050018  fix: tetra at #200000000000001c ^= #01fffffe (relative address "
            "#2000000000000014, 24 bits); now FCMP $255,$255,$254\n"
            "      50  01fffffe\n"
            "      54  98010002  location #0000000100000004\n"
            "      58  00000001\n"
            "      5c  00000004\n"
            "      60  98060100  file 1 again: \"ab.qxs\"\n"
            "      64  fd000000  #0000000100000004  SWYM\n"
            "      68  98080000  special data: tetras up to the next item are skipped\n"
            "      6c  11111111  (special data, skipped)\n"
            "      70  98000001  (special data, skipped)\n"
            "      74  98222222  (special data, skipped)\n"
            "      78  980a00fe  postamble: G = 254, 2 registers\n"
            "      7c  00000000  $254 = #0000000000000007\n"
            "      80  00000007\n"
            "      84  00000000  $255 = #0000000000000100\n"
            "      88  00000100\n"
            "2 bytes after the postamble (not read)\n");
}

// The two ends of the range of G. A postamble carries 256 - G registers of two tetras each, so G =
// 255 needs two tetras and G = 32, the lowest value accepted, needs 448.
TEST(lister, smallest_file_and_a_large_postamble) {
  listing small = list_object_file(tetras({0x98090100, 0x980a00ff, 0, 0x90}));
  EXPECT_TRUE(small.complete);
  EXPECT_NE(small.text.find("preamble: no time stamp"), std::string::npos);
  EXPECT_NE(small.text.find("$255 = #0000000000000090"), std::string::npos);

  std::vector<unsigned char> big = tetras({0x98090100, 0x980a0020});
  // Growing the vector fills it with zero bytes: 224 registers * 2 tetras * 4 bytes, all of value
  // 0.
  big.resize(big.size() + 448 * 4);
  listing l = list_object_file(big);
  EXPECT_TRUE(l.complete) << l.defect;
  EXPECT_NE(l.text.find("postamble: G = 32, 224 registers"), std::string::npos);
  EXPECT_NE(l.text.find("$32 = #0000000000000000"), std::string::npos);
  // One byte short, the last tetra is broken off and the listing must no longer count as complete.
  big.pop_back();
  EXPECT_FALSE(list_object_file(big).complete);
}

// Z = 255 is the longest name a file item can give in its one-byte count: 255 * 4 = 1020 bytes.
// The name fills them all, so there is no zero byte to end it and the reader has to stop by the
// count.
TEST(lister, long_and_odd_file_names_are_listed_whole) {
  std::vector<unsigned char> file = tetras({0x98090100, 0x980600ff});
  std::string name(1019, 'n');
  name += '\x01';
  file.insert(file.end(), name.begin(), name.end());
  std::vector<unsigned char> rest = tetras({0x98070002, 0xfd000000, 0x980a00ff, 0, 0});
  file.insert(file.end(), rest.begin(), rest.end());
  listing l = list_object_file(file);
  ASSERT_TRUE(l.complete) << l.defect;
  // The unprintable last byte appears as the four characters \x01, both in the file item's own
  // line and in the file:line note beside the instruction.
  std::string shown = std::string(1019, 'n') + "\\x01";
  EXPECT_NE(l.text.find("file 0: \"" + shown + "\"\n"), std::string::npos);
  EXPECT_NE(l.text.find("SWYM                            " + shown + ":2\n"), std::string::npos);
}

// A name with DEL (#7F) and other bytes that a terminal acts on is shown
// with those bytes as escapes, in the file item's line and beside the data.
TEST(lister, control_bytes_and_del_in_a_file_name_are_escaped) {
  std::vector<unsigned char> file = tetras({0x98090100, 0x98060002, 0x617f1b5b, 0x32314a00, 0x98070001,
                                            0xfd000000, 0x980a00ff, 0, 0});
  listing l = list_object_file(file);
  ASSERT_TRUE(l.complete) << l.defect;
  EXPECT_EQ(l.text,
            "  offset  tetra     contents\n"
            "       0  98090100  preamble: no time stamp\n"
            "       4  98060002  file 0: \"a\\x7f\\x1b[21J\"\n"
            "       8  617f1b5b\n"
            "       c  32314a00\n"
            "      10  98070001  line 1\n"
            "      14  fd000000  #0000000000000000  SWYM                            a\\x7f\\x1b[21J:1\n"
            "      18  980a00ff  postamble: G = 255, 1 register\n"
            "      1c  00000000  $255 = #0000000000000000\n"
            "      20  00000000\n");
}

// The symbol table comes after the postamble: a line with its offset and
// size, then each entry with its value first, a register as $n.
TEST(lister, the_symbol_table_follows_the_postamble) {
  std::vector<unsigned char> file = tetras({0x98090100, 0x980a00fe, 0, 0x20, 0, 0x100});
  const std::vector<unsigned char> table = tetras({0x980b0001, 3, 0x01000004, 0, 0x100, 0x4d61696e,
                                                   0x02000004, 0, 254, 0x62617365,
                                                   0x01000003, 0x20000000, 8, 0x785f3100, 0x980b0000});
  file.insert(file.end(), table.begin(), table.end());
  const std::string items =
      "  offset  tetra     contents\n"
      "       0  98090100  preamble: no time stamp\n"
      "       4  980a00fe  postamble: G = 254, 2 registers\n"
      "       8  00000000  $254 = #0000000000000020\n"
      "       c  00000020\n"
      "      10  00000000  $255 = #0000000000000100\n"
      "      14  00000100\n";
  listing l = list_object_file(file);
  EXPECT_TRUE(l.complete);
  EXPECT_EQ(l.table_defect, "");
  EXPECT_EQ(l.text, items +
                        "symbol table at offset 18: 3 entries\n"
                        "  #0000000000000100  Main\n"
                        "  $254               base\n"
                        "  #2000000000000008  x_1\n");

  // Bytes after the table's end are not read; a table cut short lists the
  // entries read and is a defect of the table, not of the program.
  std::vector<unsigned char> followed = file;
  followed.push_back(7);
  EXPECT_EQ(list_object_file(followed).text, l.text + "1 byte after the symbol table (not read)\n");
  std::vector<unsigned char> cut(file.begin(), file.end() - 12);
  listing damaged = list_object_file(cut);
  EXPECT_TRUE(damaged.complete);
  EXPECT_EQ(damaged.text, items +
                              "symbol table at offset 18: 3 entries\n"
                              "  #0000000000000100  Main\n"
                              "  $254               base\n");
  EXPECT_EQ(damaged.table_defect, "in the symbol table (the program itself loads): the file ends before the table's end");
  EXPECT_EQ(damaged.table_defect_offset, 0x18 + 40 + 8);  // the third entry's low tetra
}

TEST(lister, defects_of_the_symbol_table_are_named) {
  const std::vector<unsigned char> program = tetras({0x98090100, 0x980a00ff, 0, 0x100});
  const struct {
    std::vector<unsigned char> table;
    const char* defect;
    long offset;
  } cases[] = {
      {tetras({0x980b0003}), "a table of format 3, not 1", 16},
      {tetras({0x980b0001, 0x02000000}), "33554432 entries, more than 16777216", 20},
      {tetras({0x980b0001, 1, 0x05000001}), "an entry of kind 5, not 1 (a value) or 2 (a register)", 24},
      {tetras({0x980b0001, 1, 0x010003ff}), "a name of 1023 bytes, not 1 to 1020", 24},
      {tetras({0x980b0001, 1, 0x01000002, 0, 0, 0x61210000}), "a name with a byte that no name holds (in #61210000)", 36},
      {tetras({0x980b0001, 1, 0x01000001, 0, 0, 0x61000001}), "a name padded with bytes that are not zero (#61000001)", 36},
      {tetras({0x980b0001, 1, 0x02000001, 0, 300, 0x61000000}), "a register above 255", 28},
      {tetras({0x980b0001, 0, 0x12345678}), "#12345678 after the last entry, not the table's end #980b0000", 24},
      {tetras({0x980b0001}, "\x01"), "the file ends inside a tetra", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defect);
    std::vector<unsigned char> file = program;
    file.insert(file.end(), c.table.begin(), c.table.end());
    listing l = list_object_file(file);
    EXPECT_TRUE(l.complete);
    EXPECT_EQ(l.table_defect, std::string("in the symbol table (the program itself loads): ") + c.defect);
    EXPECT_EQ(l.table_defect_offset, c.offset);
  }
}

// The offset is that of the tetra at fault, which for a bad operand is the operand and not its
// item. Where a tetra is missing or cut short, it is the place where that tetra begins, so it can
// equal the file's size.
struct defect_case {
  std::vector<unsigned char> file;
  const char* defect;
  long offset;
};

// Most rows are a sound preamble followed by one defect, hence the many offsets of 4. The last two
// rows show that a quote works within special data too: it needs a tetra after it, and the quoted
// 980a0000 at 12 is passed over instead of being read as a postamble, so the unknown item at 16 is
// the one reported.
TEST(lister, defects_are_named_with_their_offsets) {
  const defect_case cases[] = {
      {{}, "the file is empty", 0},
      {tetras({}, "\x98\x09"), "the file ends inside a tetra", 0},
      {tetras({0x00000000}), "the file does not begin with a preamble item", 0},
      {tetras({0x98010100}), "the file does not begin with a preamble item", 0},
      {tetras({0x98090200}), "the preamble's Y is 2, not 1", 0},
      {tetras({0x98090101}), "the file ends inside an item's operands", 4},
      {tetras({0x98090100}), "the file ends before the postamble", 4},
      {tetras({0x98090100, 0x12345678}, "\xab"), "the file ends inside a tetra", 8},
      {tetras({0x98090100, 0x98090100}), "a preamble item after the start of the file", 4},
      {tetras({0x98090100, 0x980b0000}), "unknown item kind #0b", 4},
      {tetras({0x98090100, 0x98ff0000}), "unknown item kind #ff", 4},
      {tetras({0x98090100, 0x98000002}), "a quote item with YZ = 2, not 1", 4},
      {tetras({0x98090100, 0x98000100}), "a quote item with YZ = 256, not 1", 4},
      {tetras({0x98090100, 0x98010003}), "a location item with Z = 3, not 1 or 2", 4},
      {tetras({0x98090100, 0x98010000}), "a location item with Z = 0, not 1 or 2", 4},
      {tetras({0x98090100, 0x98010002, 0}), "the file ends inside an item's operands", 12},
      {tetras({0x98090100, 0x98030000}), "a fix octabyte item with Z = 0, not 1 or 2", 4},
      {tetras({0x98090100, 0x98050011}), "a long fix relative item with YZ = 17, not 16 or 24", 4},
      {tetras({0x98090100, 0x98050010, 0x02000000}),
       "a long fix relative operand #02000000 with bits set among its top 7", 8},
      {tetras({0x98090100, 0x98060001, 0x61000000, 0x98060001, 0x62000000}),
       "a file item names file 0 again (Z = 1, not 0)", 12},
      {tetras({0x98090100, 0x98060300}), "a file item for new file 3 without a name (Z = 0)", 4},
      {tetras({0x98090100, 0x98070001}), "a line item before any file item", 4},
      {tetras({0x98090100, 0x980a0100}), "a postamble with Y = 1, not 0", 4},
      {tetras({0x98090100, 0x980a001f}), "a postamble with G = 31, below 32", 4},
      {tetras({0x98090100, 0x980a00fe, 0, 0, 0}),
       "the file ends before the postamble's register values are complete", 20},
      {tetras({0x98090100, 0x98080000, 0x98000001}), "the file ends inside an item's operands", 12},
      {tetras({0x98090100, 0x98080000, 0x98000001, 0x980a0000, 0x980b0000}), "unknown item kind #0b", 16},
  };
  for (const defect_case& c : cases) {
    SCOPED_TRACE(c.defect);
    listing l = list_object_file(c.file);
    EXPECT_FALSE(l.complete);
    EXPECT_EQ(l.defect, c.defect);
    EXPECT_EQ(l.defect_offset, c.offset);
  }
}

// What was read before the defect is listed, the offending tetra included.
TEST(lister, lists_what_was_read_before_the_defect) {
  // The line item at byte 16 is at fault because no file item came before it. Its tetra is printed
  // with no description, at offset 10 in the listing's hexadecimal column, while defect_offset is
  // compared with decimal 16.
  listing l = list_object_file(tetras({0x98090100, 0x98010001, 0x00000100, 0x12345678, 0x98070001}));
  EXPECT_FALSE(l.complete);
  EXPECT_EQ(l.text,
            "  offset  tetra     contents\n"
            "       0  98090100  preamble: no time stamp\n"
            "       4  98010001  location #0000000000000100\n"
            "       8  00000100\n"
            "       c  12345678  #0000000000000100  FUNE $52,$86,$120\n"
            "      10  98070001\n");
  EXPECT_EQ(l.defect, "a line item before any file item");
  EXPECT_EQ(l.defect_offset, 16);
}

TEST(lister_program, exit_status_and_defect_message) {
  temp_dir dir;
  std::string good = dir.file("good.qxo"), bad = dir.file("bad.qxo");
  std::vector<unsigned char> g = tetras({0x98090100, 0x980a00ff, 0, 0x100});
  std::vector<unsigned char> b = tetras({0x98090100, 0x98000002});
  write_file(good, std::string(g.begin(), g.end()));
  write_file(bad, std::string(b.begin(), b.end()));

  run_result ok = run_process({ZOVIDED_PATH, good});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
  EXPECT_NE(ok.out.find("$255 = #0000000000000100"), std::string::npos);

  run_result defective = run_process({ZOVIDED_PATH, bad});
  EXPECT_EQ(defective.status, 1);
  EXPECT_NE(defective.out.find("preamble: no time stamp"), std::string::npos);
  EXPECT_EQ(defective.err, "ZOVided: " + bad + ": defect at byte 4: a quote item with YZ = 2, not 1\n");

  // A damaged symbol table: the listing, then the defect, status 1.
  std::string damaged = dir.file("damaged.qxo");
  std::vector<unsigned char> d = tetras({0x98090100, 0x980a00ff, 0, 0x100, 0x980b0001, 1, 0x01000001});
  write_file(damaged, std::string(d.begin(), d.end()));
  run_result table = run_process({ZOVIDED_PATH, damaged});
  EXPECT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("symbol table at offset 10: 1 entry\n"), std::string::npos) << table.out;
  EXPECT_EQ(table.err, "ZOVided: " + damaged +
                           ": defect at byte 28: in the symbol table (the program itself loads): the file ends "
                           "before the table's end\n");

  run_result missing = run_process({ZOVIDED_PATH, dir.file("none.qxo")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "ZOVided: cannot read '" + dir.file("none.qxo") + "': No such file or directory\n");

  run_result usage = run_process({ZOVIDED_PATH});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "Usage: ZOVided file.qxo\n");
}

// The lister prints as it reads: a file of a million data tetras comes
// out line by line, the same text as the in-memory listing, without the
// process holding the file or its listing (about 4 MB and 70 MB).
TEST(lister_program, a_large_file_is_listed_as_it_is_read) {
  temp_dir dir;
  constexpr int data_tetras = 1000000;
  // A location item with Z = 2 takes two operand tetras, the high half first, so the data begins
  // at #100.
  std::vector<unsigned char> file = tetras({0x98090100, 0x98010002, 0x00000000, 0x00000100});
  // The tetra repeated must not begin with the byte 98, or it would be read as an item instead of
  // data and the line count below would not hold.
  std::vector<unsigned char> one = tetras({0x23010203});
  for (int k = 0; k < data_tetras; k++) file.insert(file.end(), one.begin(), one.end());
  std::vector<unsigned char> end = tetras({0x980a00ff, 0, 0x100});
  file.insert(file.end(), end.begin(), end.end());
  std::string path = dir.file("large.qxo");
  write_file(path, std::string(file.begin(), file.end()));

  run_result r = run_process({ZOVIDED_PATH, path});
  ASSERT_EQ(r.status, 0) << r.err;
  // The heading, the preamble, the location item and its two operands,
  // the data, the postamble and its two value tetras.
  std::size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  // Each tetra of the file gives one line and the heading adds one: 1000007 + 1 = 1000008.
  EXPECT_EQ(lines, std::size_t(1 + 1 + 3 + data_tetras + 1 + 2));
  // Compared inside EXPECT_TRUE so that a mismatch reports only false; EXPECT_EQ would try to
  // print both texts, each about 70 MB.
  EXPECT_TRUE(r.out == list_object_file(file).text);
#if !defined(LISTER_TEST_UNDER_ASAN)
  // RUSAGE_CHILDREN gives the peak of the largest child waited for so far, not a sum, so the bound
  // also covers programs run by earlier tests in this process. Linux counts ru_maxrss in
  // kilobytes, and dividing by 1024 makes it MiB. The limit of 64 lies below the size of the
  // listing, so a program that kept its whole output would exceed it.
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss / 1024, 64) << "MiB at the peak";
#endif
}

// The lister run on `path` with its listing thrown away, and its peak
// resident size in MiB as the host last reported it while it ran (read
// every few milliseconds; -1 when it did not end well). The child's own
// accounting after it ends would include what this process held when it
// forked.
long lister_peak_mib(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) _exit(127);
    alarm(120);  // a bound that only turns a hang into a failure
    execl(ZOVIDED_PATH, ZOVIDED_PATH, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  long peak_kib = 0;
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak_kib / 1024 : -1;
    if (done < 0) return -1;
    // Only once the lister runs (the name changes at exec).
    std::string s = read_file(status_file);
    if (s.find("Name:\tZOVided") != std::string::npos) {
      std::size_t at = s.find("VmHWM:");
      if (at != std::string::npos) peak_kib = std::max(peak_kib, std::atol(s.c_str() + at + 6));
    }
    usleep(2000);
  }
}

// A file of zero data tetras is listed in memory bounded by its largest
// item: a zero tetra leaves nothing to keep for the fix-ups (6 million of
// them, 24 MB, took 24 MB more than an empty program before).
TEST(lister_program, zero_data_takes_no_memory) {
  temp_dir dir;
  constexpr std::size_t zero_tetras = 6000000;
  std::vector<unsigned char> head = tetras({0x98090100, 0x98010002, 0x20000000, 0x00000000});
  std::vector<unsigned char> end = tetras({0x980a00ff, 0, 0x100});
  std::string empty(head.begin(), head.end());
  empty.append(end.begin(), end.end());
  std::string zeros(head.begin(), head.end());
  zeros.append(4 * zero_tetras, '\0');
  zeros.append(end.begin(), end.end());
  write_file(dir.file("empty.qxo"), empty);
  write_file(dir.file("zeros.qxo"), zeros);
  zeros = std::string();
  const long small = lister_peak_mib(dir.file("empty.qxo"));
  const long large = lister_peak_mib(dir.file("zeros.qxo"));
  ASSERT_GE(small, 0);
  ASSERT_GT(large, 0);
#if !defined(LISTER_TEST_UNDER_ASAN)
  EXPECT_LT(large - small, 6) << "MiB more for the zeros";
#endif
}

// Only a regular file is listed: a device would be read for ever and a
// FIFO would hold the open until a writer came. Both are refused at once.
TEST(lister_program, a_device_or_a_fifo_is_refused) {
  temp_dir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {std::string("/dev/zero"), fifo}) {
    run_result r = run_process({"/usr/bin/timeout", "-k", "5", "20", ZOVIDED_PATH, name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, "ZOVided: cannot read '" + name + "': not a regular file\n") << name;
  }
}

}  // namespace

#include "assembler.h"
#include "object_image.h"

namespace {

// Damaged copies of sound files: the lister calls a file complete exactly
// when the format's decoder, read to its end, accepts it, and never reads
// past the end.
TEST(lister, agrees_with_the_decoder_on_damaged_files) {
  // The lister and load_object_bytes judge the same bytes, each serving as the check on the other;
  // no expected verdict is written down. A change to what one of them accepts has to be made in
  // the other as well.
  assembly_options options;
  options.source_name = "fuzz.qxs";
  std::vector<std::vector<unsigned char>> sound;
  for (bool resolve : {false, true}) {
    options.resolve_forward = resolve;
    // The source is chosen for variety in the object file: later is used before it is defined, by
    // an OCTA, a BZ and a JMP, and two data tetras begin with 98 and so need quoting. One is the
    // LDVTS; the other starts at #98, since the four letters of "text" fill the tetra before it.
    assembly_result r = assemble_text(
        "        LOC   Data_Segment\n"
        "d       OCTA  later,1\n"
        "        BYTE  \"text\",#98,0\n"
        "g       GREG  d\n"
        "        LOC   #100\n"
        "Main    BZ    $0,later\n"
        "        JMP   later\n"
        "        LDVTS $1,$2,$3\n"
        "        LOC   #30000\n"
        "later   TRAP  0,Halt,0\n",
        options);
    ASSERT_TRUE(r.ok());
    sound.push_back(r.object);
  }
  // Written by hand to add special data, with a quoted 980a0000 in it that looks like a postamble.
  // The real one follows two tetras later.
  sound.push_back(tetras({0x98090100, 0x98060001, 0x61000000, 0x98070001, 0x98080000, 0x98000001,
                          0x980a0000, 0x11111111, 0x12345678, 0x980a00ff, 0, 0}));
  // With a fixed seed the damage is the same on each run, so a trial number in a failure message
  // can be reproduced. The product wraps at 2^32, and the low 8 bits are dropped because in such a
  // generator they repeat after short periods.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int complete = 0, defective = 0;
  for (const std::vector<unsigned char>& original : sound) {
    for (int trial = 0; trial < 400; trial++) {
      std::vector<unsigned char> damaged = original;
      // One trial in four cuts the file to between 0 and size - 1 bytes, so an empty file can
      // occur and the full length cannot.
      if (trial % 4 == 0) {
        damaged.resize(next() % damaged.size());
      } else {
        // The other trials overwrite one to three bytes. A third of them plant 98, which can turn
        // data into items; the rest use random values. A byte may be hit twice or receive the
        // value it had, so some copies stay sound.
        for (int k = 0, n = 1 + int(next() % 3); k < n; k++) {
          size_t at = next() % damaged.size();
          damaged[at] = (trial % 4 == 1) ? 0x98 : (unsigned char)next();
        }
      }
      listing l = list_object_file(damaged);
      loaded_object o = load_object_bytes(std::string(damaged.begin(), damaged.end()));
      // ASSERT ends the test at the first disagreement, with both programs' reasons in the
      // message.
      ASSERT_EQ(l.complete, o.ok) << "trial " << trial << ": " << l.defect << " / " << o.problem;
      if (l.complete) {
        complete++;
      } else {
        defective++;
        EXPECT_FALSE(l.defect.empty());
        // The offset may equal the size: a file holding only the four-byte preamble is defective
        // at byte 4, where the next tetra should begin.
        EXPECT_LE(l.defect_offset, long(damaged.size()));
      }
    }
  }
  // Agreement would prove little if all copies fell on one side, so both verdicts must have
  // occurred.
  EXPECT_GT(complete, 0);
  EXPECT_GT(defective, 0);
}

}  // namespace
