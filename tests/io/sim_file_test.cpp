// The handle table and the primitives on real host files.
#include <cstdint>
#include <cstring>
#include <limits>

#include "io_fixture.h"

using std::string;

namespace {

// Fopen mode indices.
constexpr octabyte text_read = 0, text_write = 1, binary_read = 2, binary_write = 3,
                   binary_update = 4;

// The largest reads starting here run past data_segment + 0x10000, where open() puts the file name
// by default. That does no harm, because those tests open the file before they read.
constexpr octabyte buf = data_segment + 0x1000;

TEST_F(io_test, init_binds_the_console_and_closes_the_rest) {
  EXPECT_EQ(io.sim_files[0].stream, stdin);
  EXPECT_EQ(io.sim_files[0].mode, 1u);
  EXPECT_EQ(io.sim_files[1].stream, stdout);
  EXPECT_EQ(io.sim_files[1].mode, 2u);
  EXPECT_EQ(io.sim_files[2].stream, stderr);
  EXPECT_EQ(io.sim_files[2].mode, 2u);
  for (int h = 3; h < sim_file_count; h++) {
    EXPECT_EQ(io.sim_files[h].mode, 0u) << h;
    EXPECT_EQ(io.sim_files[h].stream, nullptr) << h;
  }
  EXPECT_STREQ(sim_file_name(0), "StdIn");
  EXPECT_STREQ(sim_file_name(1), "StdOut");
  EXPECT_STREQ(sim_file_name(2), "StdErr");
  // Handle 3 and above have no built-in name, so the lookup gives a null pointer.
  EXPECT_EQ(sim_file_name(3), nullptr);
  // The low 32 bits of this handle are zero, so a lookup that cut the octabyte down to a tetra
  // would wrongly answer "StdIn".
  EXPECT_EQ(sim_file_name(0x100000000), nullptr);
}

TEST_F(io_test, fopen_sets_the_mode_bits_of_each_open_mode) {
  // Bit 1 goes with reading, 2 with writing, 4 with the three binary modes and 8 with update
  // alone. Binary update therefore has 8 + 4 + 2 + 1 = 15.
  const tetra expected[5] = {1, 2, 5, 6, 15};
  string path = dir.file("f");
  write_file(path, "x");
  // Handle 7 is never closed in between, so each open after the first also replaces a live stream.
  // The file has to exist beforehand because the first mode only reads.
  for (octabyte m = 0; m < 5; m++) {
    EXPECT_EQ(open(7, path, m), 0u) << m;
    EXPECT_EQ(io.sim_files[7].mode, expected[m]) << m;
    EXPECT_NE(io.sim_files[7].stream, nullptr) << m;
  }
}

TEST_F(io_test, fopen_failures_leave_the_handle_closed) {
  string path = dir.file("f");
  write_file(path, "x");
  // The second mode index has a zero low tetra. Cut to 32 bits it would pass for text_read and the
  // open would succeed, since its path exists.
  struct {
    const char* what;
    octabyte mode;
    string name;
  } cases[] = {
      {"mode index 5", 5, path},
      {"mode with high tetra", 0x100000000, path},
      {"missing file", text_read, dir.file("missing")},
      {"missing folder", text_write, dir.file("no/such")},
  };
  for (const auto& c : cases) {
    // Reopening the handle first means each failing open must give up a live stream. On a handle
    // that was already closed, the checks for mode 0 and a null stream would prove nothing.
    ASSERT_EQ(open(9, path, binary_read), 0u);
    EXPECT_EQ(open(9, c.name, c.mode), neg_one_octa) << c.what;
    EXPECT_EQ(io.sim_files[9].mode, 0u) << c.what;
    EXPECT_EQ(io.sim_files[9].stream, nullptr) << c.what;
    // Fread on a handle it cannot read gives -1 - size, here -1 - 1 = -2.
    EXPECT_EQ(Fread(9, buf, 1), minus(2)) << c.what;
  }
  // A name with no zero byte within 260 bytes.
  poke_bytes(data_segment + 0x20000, string(300, 'n'));
  // Fresh memory reads as zero, so this name does end after 300 bytes. It is refused for its
  // length, not for lacking a terminator.
  EXPECT_EQ(Fopen(10, data_segment + 0x20000, text_write), neg_one_octa);
  EXPECT_EQ(io.sim_files[10].mode, 0u);
}

TEST_F(io_test, fopen_of_a_standard_handle_replaces_its_stream) {
  string path = dir.file("out");
  ASSERT_EQ(open(1, path, text_write), 0u);
  // The explicit length keeps the zero byte in the string: nine characters and the terminator that
  // Fputs stops at.
  poke_bytes(data_segment, string("to a file\0", 10));
  EXPECT_EQ(Fputs(1, data_segment), 9u);
  // The handle is still open here, so the text can be in the file only if Fputs has flushed it.
  EXPECT_EQ(read_file(path), "to a file");
  EXPECT_EQ(Fclose(1), 0u);
  // Opening it again closes the file; a failed open leaves the handle
  // closed and holding the host's standard output, not a closed stream.
  EXPECT_EQ(open(1, dir.file("none/x"), text_write), neg_one_octa);
  EXPECT_EQ(io.sim_files[1].mode, 0u);
  EXPECT_EQ(io.sim_files[1].stream, stdout);
  // Unlike handle 1, handle 2 still has its start-up binding when this open fails, and it too
  // keeps the host's stream.
  EXPECT_EQ(open(2, dir.file("none/x"), text_write), neg_one_octa);
  EXPECT_EQ(io.sim_files[2].stream, stderr);
}

TEST_F(io_test, fclose_results) {
  string path = dir.file("f");
  ASSERT_EQ(open(3, path, text_write), 0u);
  EXPECT_EQ(Fclose(3), 0u);
  EXPECT_EQ(io.sim_files[3].mode, 0u);
  EXPECT_EQ(io.sim_files[3].stream, nullptr);
  // Closing a handle twice is an error with a result, as is closing one that was never opened.
  EXPECT_EQ(Fclose(3), neg_one_octa);
  EXPECT_EQ(Fclose(200), neg_one_octa);
  // Handle 1: closed for the program, the host's standard output stays.
  EXPECT_EQ(Fclose(1), 0u);
  EXPECT_EQ(Fclose(1), neg_one_octa);
  poke_bytes(data_segment, string("gone\0", 5));
  EXPECT_EQ(Fputs(1, data_segment), neg_one_octa);
  // Fwrite reports the bytes it did not write, so four refused bytes give -4, where Fputs above
  // has the single failure value -1.
  EXPECT_EQ(Fwrite(1, data_segment, 4), minus(4));
  // The stream pointer is not null on this closed handle. The zero mode is what makes the calls
  // above fail.
  EXPECT_EQ(io.sim_files[1].stream, stdout);
  // Writing an empty string and flushing show that the host's stdout still works, without adding
  // anything to the test output.
  EXPECT_GE(std::fputs("", stdout), 0);
  EXPECT_EQ(std::fflush(stdout), 0);
}

TEST_F(io_test, fread_results) {
  string path = dir.file("four");
  write_file(path, "wxyz");
  ASSERT_EQ(open(3, path, binary_read), 0u);
  poke_bytes(buf, string(12, '#'));
  // The result is the bytes read minus the size asked for: 4 - 10 = -6. The '#' filler shows that
  // nothing beyond those four bytes is stored.
  EXPECT_EQ(Fread(3, buf, 10), minus(6));
  EXPECT_EQ(peek_bytes(buf, 12), "wxyz########");
  EXPECT_EQ(Fread(3, buf, 0), 0u);
  // An end of file gives 0 - 5 = -5, one more than the -1 - 5 = -6 of an unreadable handle, so a
  // program can tell the two apart.
  EXPECT_EQ(Fread(3, buf, 5), minus(5));  // at the end: nothing read

  ASSERT_EQ(open(4, path, text_read), 0u);
  EXPECT_EQ(Fread(4, buf + 1, 3), 0u);
  // The first 'w' is left from the read through handle 3. The three new bytes start at buf + 1 and
  // overwrite "xyz".
  EXPECT_EQ(peek_bytes(buf, 5), "wwxy#");

  ASSERT_EQ(open(5, dir.file("w"), binary_write), 0u);
  EXPECT_EQ(Fread(5, buf, 10), minus(11));
  // Even a size of zero fails on a handle that cannot be read, while the readable handle above
  // gave 0.
  EXPECT_EQ(Fread(5, buf, 0), minus(1));
  EXPECT_EQ(Fread(6, buf, 10), minus(11));  // closed
  // Handle 3 is open for reading, yet a size that needs more than 32 bits is refused with the
  // result of an unreadable handle, -1 - size. The next check shows that the buffer was not
  // touched.
  EXPECT_EQ(Fread(3, buf, 0x100000000), minus(0x100000001));
  EXPECT_EQ(peek_bytes(buf, 5), "wwxy#");
}

TEST_F(io_test, fread_sees_bytes_added_after_the_end_of_file) {
  string path = dir.file("growing");
  write_file(path, "ab");
  ASSERT_EQ(open(3, path, binary_read), 0u);
  EXPECT_EQ(Fread(3, buf, 4), minus(2));
  // A second host stream appends the bytes, and closing it flushes them into the file before the
  // next Fread.
  std::FILE* more = std::fopen(path.c_str(), "ab");
  ASSERT_NE(more, nullptr);
  std::fputs("cdef", more);
  std::fclose(more);
  // The short read has met the end of the file, and a C stream may remember that. Fread must ask
  // the file again all the same, or the added bytes would never arrive.
  EXPECT_EQ(Fread(3, buf, 4), 0u);
  EXPECT_EQ(peek_bytes(buf, 4), "cdef");
}

TEST_F(io_test, fread_of_a_large_block_reaches_every_byte) {
  string data;
  // The i / 256 term makes each byte differ from the one 256 places later, which i * 7 alone would
  // repeat. A block stored 256 bytes off would show.
  for (int i = 0; i < 70000; i++) data += char(i * 7 + i / 256);
  string path = dir.file("big");
  write_file(path, data);
  ASSERT_EQ(open(3, path, binary_read), 0u);
  // The odd start address makes the copy begin and end inside a tetra.
  EXPECT_EQ(Fread(3, buf + 3, data.size()), 0u);
  EXPECT_EQ(peek_bytes(buf + 3, data.size()), data);
}

// Reads move through a buffer of 64 KiB: sizes around it, and short reads
// that end in a later piece, store every byte once and in place.
TEST_F(io_test, fread_pieces_join_without_gaps) {
  string data;
  // Over 65536 bytes i / 251 grows by 261 or 262, which is 5 or 6 modulo 256, while i * 13 comes
  // back to the same value. Bytes one buffer apart therefore differ, and a repeated piece would
  // show.
  for (int i = 0; i < 140000; i++) data += char(i * 13 + i / 251);
  string path = dir.file("pieces");
  write_file(path, data);
  // The reads follow one another on a single stream, so each offset is both the file position and
  // the place in memory, and their order matters. The fourth starts at 131073 with 8927 bytes left
  // and asks for 10000, which gives 8927 - 10000 = -1073.
  struct {
    std::size_t offset, size;
    octabyte result;
  } reads[] = {
      {0, 65535, 0},
      {65535, 1, 0},
      {65536, 65537, 0},
      {131073, 10000, minus(10000 - (140000 - 131073))},  // ends inside
      {140000, 70000, minus(70000)},                        // at the end
  };
  ASSERT_EQ(open(3, path, binary_read), 0u);
  for (const auto& r : reads) {
    EXPECT_EQ(Fread(3, buf + r.offset, r.size), r.result) << r.offset;
  }
  EXPECT_EQ(peek_bytes(buf, data.size()), data);
}

TEST_F(io_test, fgets_reads_lines) {
  string path = dir.file("lines");
  write_file(path, "one\n\ntwo\nlast");
  ASSERT_EQ(open(3, path, text_read), 0u);
  poke_bytes(buf, string(12, '#'));
  // The count includes the newline but not the zero stored after it.
  EXPECT_EQ(Fgets(3, buf, 100), 4u);
  EXPECT_EQ(peek_bytes(buf, 6), string("one\n\0#", 6));
  // An empty line counts 1 for its newline, so it cannot be taken for the end of the file.
  EXPECT_EQ(Fgets(3, buf, 100), 1u);
  EXPECT_EQ(peek_bytes(buf, 2), string("\n\0", 2));
  // A size too small for the line: size - 1 characters and a zero.
  EXPECT_EQ(Fgets(3, buf, 3), 2u);
  EXPECT_EQ(peek_bytes(buf, 3), string("tw\0", 3));
  EXPECT_EQ(Fgets(3, buf, 100), 2u);
  EXPECT_EQ(peek_bytes(buf, 3), string("o\n\0", 3));
  // The last line has no newline; then the end of the file.
  EXPECT_EQ(Fgets(3, buf, 100), 4u);
  EXPECT_EQ(peek_bytes(buf, 5), string("last\0", 5));
  // Fresh filler shows that an Fgets at the end of the file stores nothing, not even a terminator.
  poke_bytes(buf, "####");
  EXPECT_EQ(Fgets(3, buf, 100), neg_one_octa);
  EXPECT_EQ(peek_bytes(buf, 4), "####");
}

TEST_F(io_test, fgets_size_one_stores_only_a_zero) {
  string path = dir.file("f");
  write_file(path, "abc\n");
  ASSERT_EQ(open(3, path, text_read), 0u);
  poke_bytes(buf, "##");
  EXPECT_EQ(Fgets(3, buf, 1), 0u);
  EXPECT_EQ(peek_bytes(buf, 2), string("\0#", 2));
  // A size of zero leaves no room even for the terminator, so this is a failure, where size 1
  // succeeds with a count of 0.
  EXPECT_EQ(Fgets(3, buf, 0), neg_one_octa);
  EXPECT_EQ(Fgets(3, buf, 10), 4u);  // nothing was consumed
}

TEST_F(io_test, fgets_reads_a_long_line_in_pieces) {
  string line(600, 'a');
  // A cycle of 26 letters makes a piece that is lost, repeated or shifted visible, which a run of
  // one letter would hide.
  for (std::size_t i = 0; i < line.size(); i++) line[i] = char('a' + i % 26);
  string path = dir.file("long");
  write_file(path, line + "\nnext\n");
  ASSERT_EQ(open(3, path, text_read), 0u);
  EXPECT_EQ(Fgets(3, buf, 1000), 601u);
  EXPECT_EQ(peek_bytes(buf, 602), line + string("\n\0", 2));
  // The next line arrives whole, so the long read stopped exactly at its newline.
  EXPECT_EQ(Fgets(3, buf, 1000), 5u);
  // Size 300 stops after 299 characters (255 and then 44).
  ASSERT_EQ(open(4, path, text_read), 0u);
  EXPECT_EQ(Fgets(4, buf, 300), 299u);
  EXPECT_EQ(peek_bytes(buf, 300), line.substr(0, 299) + string(1, '\0'));
  // After 299 of the 600 characters, 301 and the newline remain, 302 in all.
  EXPECT_EQ(Fgets(4, buf, 1000), 302u);
  EXPECT_EQ(peek_bytes(buf, 303), line.substr(299) + string("\n\0", 2));
}

TEST_F(io_test, fgets_keeps_the_count_when_the_file_ends_on_a_piece_boundary) {
  // 255 characters with no newline fill one piece exactly; the next piece
  // finds the end of the file, and the characters already stored count.
  string line(255, 'q');
  string path = dir.file("edge");
  write_file(path, line);
  ASSERT_EQ(open(3, path, text_read), 0u);
  EXPECT_EQ(Fgets(3, buf, 1000), 255u);
  EXPECT_EQ(peek_bytes(buf, 256), line + string(1, '\0'));
  EXPECT_EQ(Fgets(3, buf, 1000), neg_one_octa);
}

TEST_F(io_test, fgets_delivers_zero_bytes_that_were_read) {
  string path = dir.file("zeros");
  write_file(path, string("a\0b\nc\0d", 7));
  ASSERT_EQ(open(3, path, binary_read), 0u);
  // The zero inside the line counts as a character. The returned count, not the first zero in the
  // buffer, tells where the line ends.
  EXPECT_EQ(Fgets(3, buf, 100), 4u);
  EXPECT_EQ(peek_bytes(buf, 5), string("a\0b\n\0", 5));
  EXPECT_EQ(Fgets(3, buf, 100), 3u);
  EXPECT_EQ(peek_bytes(buf, 4), string("c\0d\0", 4));
}

TEST_F(io_test, fgetws_reads_wide_lines) {
  string path = dir.file("wide");
  // Eight wydes, high byte first, followed by one odd byte at the end.
  write_file(path, string("\0H\0i\0\n\x12\x34\0\n\0A\0B\0C\x7f", 17));
  ASSERT_EQ(open(3, path, binary_read), 0u);
  poke_bytes(buf, string(12, '#'));
  EXPECT_EQ(Fgetws(3, buf, 50), 3u);
  EXPECT_EQ(peek_bytes(buf, 9), string("\0H\0i\0\n\0\0#", 9));
  // An odd buffer address is rounded down.
  EXPECT_EQ(Fgetws(3, buf + 1, 50), 2u);
  EXPECT_EQ(peek_bytes(buf, 6), string("\x12\x34\0\n\0\0", 6));
  // Size 3: two wydes and the zero wyde.
  EXPECT_EQ(Fgetws(3, buf, 3), 2u);
  EXPECT_EQ(peek_bytes(buf, 6), string("\0A\0B\0\0", 6));
  // The last wyde has no newline; a single trailing byte is dropped.
  EXPECT_EQ(Fgetws(3, buf, 50), 1u);
  EXPECT_EQ(peek_bytes(buf, 4), string("\0C\0\0", 4));
  // At the end of the file Fgetws gives 0, where Fgets gives -1. Only the size of zero below gives
  // -1 here.
  EXPECT_EQ(Fgetws(3, buf, 50), 0u);
  EXPECT_EQ(Fgetws(3, buf, 0), neg_one_octa);
  poke_bytes(buf, "###");
  EXPECT_EQ(Fgetws(3, buf, 1), 0u);
  EXPECT_EQ(peek_bytes(buf, 3), string("\0\0#", 3));
}

TEST_F(io_test, fgetws_reads_a_long_wide_line_in_pieces) {
  string wide;
  // The high byte is 0x40 or 0x41, so no wyde equals the newline 0x000A, although i = 10 and i =
  // 266 have a low byte of 10. A newline test on single bytes would stop too early.
  for (int i = 0; i < 300; i++) wide += string{char(0x40 + (i >> 8)), char(i)};
  string path = dir.file("widelong");
  write_file(path, wide + string("\0\n", 2));
  ASSERT_EQ(open(3, path, binary_read), 0u);
  EXPECT_EQ(Fgetws(3, buf, 1000), 301u);
  EXPECT_EQ(peek_bytes(buf, 604), wide + string("\0\n\0\0", 4));
}

TEST_F(io_test, fwrite_results) {
  string data;
  // The data holds zero bytes at 0, 256 and 512. Fwrite goes by its size and must not stop at
  // them.
  for (int i = 0; i < 600; i++) data += char(i);
  poke_bytes(buf + 1, data);
  string path = dir.file("w");
  ASSERT_EQ(open(3, path, binary_write), 0u);
  EXPECT_EQ(Fwrite(3, buf + 1, 600), 0u);
  EXPECT_EQ(read_file(path), data);  // flushed: visible at once
  EXPECT_EQ(Fwrite(3, buf, 0), 0u);
  EXPECT_EQ(read_file(path), data);
  ASSERT_EQ(open(4, path, binary_read), 0u);
  // Nothing is written to a handle opened for reading, so the result is the whole size, negated.
  EXPECT_EQ(Fwrite(4, buf, 600), minus(600));
  EXPECT_EQ(Fwrite(5, buf, 7), minus(7));
}

TEST_F(io_test, fwrite_reports_the_bytes_after_a_failed_chunk) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full on this host";
  std::setvbuf(full, nullptr, _IONBF, 0);  // so the write itself fails
  // Mode 6 is what Fopen sets for binary writing. The stream goes straight into the table, and
  // TearDown closes it like any other handle from 3 up.
  io.sim_files[3] = {full, 6};
  // 700 bytes go as 256, 256, 188; the first chunk already fails, and
  // none of the 700 reached the file.
  EXPECT_EQ(Fwrite(3, buf, 700), minus(700));
}

TEST_F(io_test, fputs_results) {
  string text(700, 'x');
  for (std::size_t i = 0; i < text.size(); i++) text[i] = char('A' + i % 50);
  poke_bytes(buf, text + string(1, '\0'));
  string path = dir.file("p");
  ASSERT_EQ(open(3, path, text_write), 0u);
  EXPECT_EQ(Fputs(3, buf), 700u);
  EXPECT_EQ(read_file(path), text);
  poke_bytes(buf + 800, string(1, '\0'));
  // An empty string is a success with a count of 0, distinct from the -1 of a handle that cannot
  // be written.
  EXPECT_EQ(Fputs(3, buf + 800), 0u);
  // Exactly 256 characters: a full piece, then an empty one.
  poke_bytes(buf + 1000, string(256, 'z') + string(1, '\0'));
  EXPECT_EQ(Fputs(3, buf + 1000), 256u);
  EXPECT_EQ(read_file(path), text + string(256, 'z'));
  ASSERT_EQ(open(4, path, text_read), 0u);
  EXPECT_EQ(Fputs(4, buf), neg_one_octa);
  EXPECT_EQ(Fputs(5, buf), neg_one_octa);
}

TEST_F(io_test, fputws_writes_wydes_as_they_are) {
  poke_bytes(buf, string("\0H\0i\0\0\0X", 8));
  string path = dir.file("ws");
  ASSERT_EQ(open(3, path, binary_write), 0u);
  // The count is in wydes, so four bytes in the file give 2. The 'X' wyde after the terminator is
  // not written.
  EXPECT_EQ(Fputws(3, buf), 2u);
  EXPECT_EQ(read_file(path), string("\0H\0i", 4));
  // A zero pair at an odd address does not end the string.
  poke_bytes(buf + 16, string("A\0\0B\0\0", 6));
  EXPECT_EQ(Fputws(3, buf + 16), 2u);
  EXPECT_EQ(read_file(path), string("\0H\0iA\0\0B", 8));
  // Longer than one 256-byte piece.
  string wide;
  // For i up to 200, i >> 8 is zero and each high byte is 0x30, so no wyde can be the terminator.
  // The 200 wydes make 400 bytes.
  for (int i = 1; i <= 200; i++) wide += string{char(i >> 8 | 0x30), char(i)};
  poke_bytes(buf + 100, wide + string(2, '\0'));
  EXPECT_EQ(Fputws(3, buf + 100), 200u);
  EXPECT_EQ(read_file(path), string("\0H\0iA\0\0B", 8) + wide);
  // Handle 0 is bound for reading only.
  EXPECT_EQ(Fputws(0, buf), neg_one_octa);
}

TEST_F(io_test, fseek_and_ftell) {
  string path = dir.file("ten");
  write_file(path, "0123456789");
  ASSERT_EQ(open(3, path, binary_read), 0u);
  // Negative offsets count back from one past the end: with ten bytes, -1 gives position 10, -3
  // gives 10 + 1 - 3 = 8 and -11 gives 0. Offsets outside the signed 32-bit range are refused,
  // while the largest one inside it is accepted though it lies far beyond the end of the file.
  struct {
    std::int64_t offset;
    octabyte result;
    octabyte position;
  } cases[] = {
      {4, 0, 4},
      {-1, 0, 10},
      {-3, 0, 8},
      {0, 0, 0},
      {-11, 0, 0},
      {std::int64_t(1) << 31, neg_one_octa, 0},
      {-(std::int64_t(1) << 31) - 1, neg_one_octa, 0},
      {-12, neg_one_octa, 0},  // before the start: the host refuses
      {std::numeric_limits<std::int64_t>::min(), neg_one_octa, 0},
      {(std::int64_t(1) << 31) - 1, 0, (octabyte(1) << 31) - 1},
  };
  for (const auto& c : cases) {
    // Rewinding the host stream directly makes a refused seek report position 0 rather than where
    // the previous case ended.
    std::fseek(io.sim_files[3].stream, 0, SEEK_SET);
    EXPECT_EQ(Fseek(3, octabyte(c.offset)), c.result) << c.offset;
    EXPECT_EQ(Ftell(3), c.position) << c.offset;
  }
  EXPECT_EQ(Fseek(3, 6), 0u);
  EXPECT_EQ(Fread(3, buf, 3), 0u);
  EXPECT_EQ(peek_bytes(buf, 3), "678");
  EXPECT_EQ(Ftell(3), 9u);

  ASSERT_EQ(open(4, path, text_read), 0u);
  // Offset 0 would be valid, but handle 4 was opened in text mode. Fseek and Ftell fail without
  // the binary bit, as for a closed handle.
  EXPECT_EQ(Fseek(4, 0), neg_one_octa);
  EXPECT_EQ(Ftell(4), neg_one_octa);
  EXPECT_EQ(Fseek(5, 0), neg_one_octa);
  EXPECT_EQ(Ftell(5), neg_one_octa);
  EXPECT_EQ(Ftell(1), neg_one_octa);
}

// C requires a repositioning call between writing and reading an update stream. The mode keeps
// that rule: writing clears the reading bit (15 to 14), reading clears the writing bit (15 to 13),
// and Fseek sets both again.
TEST_F(io_test, update_stream_needs_a_seek_between_writing_and_reading) {
  string path = dir.file("u");
  ASSERT_EQ(open(3, path, binary_update), 0u);
  poke_bytes(buf, string("hello\nworld\0", 12));
  EXPECT_EQ(Fwrite(3, buf, 6), 0u);
  EXPECT_EQ(io.sim_files[3].mode, 14u);
  // With the reading bit cleared the result is that of an unreadable handle, -1 - 4 = -5.
  EXPECT_EQ(Fread(3, buf + 100, 4), minus(5));
  EXPECT_EQ(Fgets(3, buf + 100, 4), neg_one_octa);
  EXPECT_EQ(Fgetws(3, buf + 100, 4), neg_one_octa);
  EXPECT_EQ(Fputs(3, buf + 6), 5u);  // writing is still allowed
  EXPECT_EQ(Fseek(3, 0), 0u);
  EXPECT_EQ(io.sim_files[3].mode, 15u);
  EXPECT_EQ(Fgets(3, buf + 100, 40), 6u);
  EXPECT_EQ(peek_bytes(buf + 100, 7), string("hello\n\0", 7));
  EXPECT_EQ(io.sim_files[3].mode, 13u);
  EXPECT_EQ(Fwrite(3, buf, 2), minus(2));
  EXPECT_EQ(Fputs(3, buf), neg_one_octa);
  EXPECT_EQ(Fputws(3, buf), neg_one_octa);
  // Reading may go on after reading without a seek; only a change of direction needs one.
  EXPECT_EQ(Fread(3, buf + 100, 5), 0u);
  EXPECT_EQ(peek_bytes(buf + 100, 5), "world");
  // A failed seek still restores the bits.
  EXPECT_EQ(Fseek(3, octabyte(1) << 31), neg_one_octa);
  EXPECT_EQ(io.sim_files[3].mode, 15u);
  // Offset -1 is the end of the file, position 11 after "hello\n" and "world". The seek also lets
  // the Fputws below write there.
  EXPECT_EQ(Fseek(3, neg_one_octa), 0u);
  EXPECT_EQ(Ftell(3), 11u);
  // Fputws leaves the reading bit alone.
  poke_bytes(buf + 200, string("\0!\0\0", 4));
  EXPECT_EQ(Fputws(3, buf + 200), 1u);
  EXPECT_EQ(io.sim_files[3].mode, 15u);
  EXPECT_EQ(read_file(path), string("hello\nworld\0!", 13));
}

TEST_F(io_test, fopen_again_closes_the_earlier_file) {
  string a = dir.file("a"), b = dir.file("b");
  ASSERT_EQ(open(3, a, text_write), 0u);
  std::FILE* first = io.sim_files[3].stream;
  std::fputs("pending", first);  // unflushed until the host stream closes
  // Seven bytes stay in the host's buffer, so the file still looks empty and the later check can
  // prove that the reopen closed the stream.
  EXPECT_EQ(read_file(a), "");
  ASSERT_EQ(open(3, b, text_write), 0u);
  EXPECT_EQ(read_file(a), "pending");
  // So does a failing Fopen, which leaves the handle closed.
  std::fputs("more", io.sim_files[3].stream);
  // Mode index 9 is not valid, yet "more" reaches the file, so the earlier stream is closed even
  // when the mode is refused.
  EXPECT_EQ(open(3, b, 9), neg_one_octa);
  EXPECT_EQ(read_file(b), "more");
}

TEST_F(io_test, handle_255_is_an_ordinary_handle) {
  string path = dir.file("h");
  ASSERT_EQ(open(255, path, binary_update), 0u);
  poke_bytes(buf, "data");
  EXPECT_EQ(Fwrite(255, buf, 4), 0u);
  EXPECT_EQ(Ftell(255), 4u);
  EXPECT_EQ(Fclose(255), 0u);
  EXPECT_EQ(read_file(path), "data");
}

}  // namespace

namespace {

TEST_F(io_test, primitives_raise_the_breakpoints_of_the_memory_they_touch) {
  string path = dir.file("bp");
  write_file(path, "line\n");
  // The name gets its own address, apart from the buffer, so a breakpoint can sit on one without
  // touching the other.
  octabyte name = data_segment + 0x4000;
  poke_bytes(name, path + string(1, '\0'));
  // Fopen only reads the name and Fgets only writes the buffer, so a breakpoint of the other kind
  // must stay silent. The second case rounds the address of the name's zero byte down to its
  // tetra: the terminator is read too.
  struct {
    const char* what;
    octabyte tetra;
    memory_flag bit;
    bool hit;
  } cases[] = {
      {"read break on the name", name, read_break, true},
      {"read break on the name's last tetra", (name + path.size()) & ~octabyte(3), read_break,
       true},
      {"write break on the name", name, write_break, false},
      {"read break on the buffer", buf, read_break, false},
      {"write break on the buffer", buf, write_break, true},
  };
  for (const auto& c : cases) {
    // Clearing the cycle state and, at the end of each pass, the flags keeps one case's hit from
    // counting for the next.
    cycle = cycle_state{};
    find_tetra(c.tetra)->flags = c.bit;
    // Reopening handle 3 starts the file over, so Fgets finds the same five bytes in every case.
    EXPECT_EQ(Fopen(3, name, text_read), 0u) << c.what;
    EXPECT_EQ(Fgets(3, buf, 100), 5u) << c.what;
    EXPECT_EQ(cycle.tracing, c.hit) << c.what;
    EXPECT_EQ(cycle.break_requested, c.hit) << c.what;
    find_tetra(c.tetra)->flags = 0;
  }
  EXPECT_EQ(peek_bytes(buf, 6), string("line\n\0", 6));
}

}  // namespace
