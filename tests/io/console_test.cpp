// The simulated program's console input and the -f substitution. The
// console is pointed at a file here; end-to-end tests use real pipes and
// terminals.
#include "io_fixture.h"

using std::string;

namespace {

// Where the reading calls store their bytes in simulated memory, and where the tests look for
// them.
constexpr octabyte buf = data_segment + 0x1000;

// The five characters include an empty line, and the last line has no newline. End of file must
// then be reported again on each further call.
TEST_F(io_test, stdin_char_delivers_lines_then_end_of_file) {
  console_reads("ab\n\nc");
  string got;
  for (int i = 0; i < 5; i++) got += char(stdin_char());
  EXPECT_EQ(got, "ab\n\nc");
  for (int i = 0; i < 3; i++) EXPECT_EQ(stdin_char(), stdin_end_of_file);
}

// The line is 301 characters with its newline: 255 fill the first host line and 46 are left for
// the second. The letters cycle, so a lost or repeated character at the seam would show.
TEST_F(io_test, stdin_char_splits_a_long_line_after_255_characters) {
  string line(300, 'x');
  for (std::size_t i = 0; i < line.size(); i++) line[i] = char('a' + i % 26);
  console_reads(line + "\n");
  string got;
  for (std::size_t i = 0; i < line.size() + 1; i++) got += char(stdin_char());
  EXPECT_EQ(got, line + "\n");
  EXPECT_EQ(io.stdin_end, 46);  // the second host line held the rest
  EXPECT_EQ(stdin_char(), stdin_end_of_file);
}

// Each call must go on exactly where the one before it stopped, whichever primitive that was:
// Fread takes "hel" and Fgets gets the "lo" and newline that are left. A size of 4 leaves room for
// three characters and the ending zero, hence "wor". Fgetws counts two-byte characters and ends
// them with a two-byte zero.
TEST_F(io_test, console_reads_share_one_line_buffer) {
  // The length is given because the text holds zero bytes, at which a plain literal would be cut.
  console_reads(string("hello\nworld\n\0\x41\0\n", 16));
  EXPECT_EQ(Fread(0, buf, 3), 0u);
  EXPECT_EQ(peek_bytes(buf, 3), "hel");
  EXPECT_EQ(Fgets(0, buf, 100), 3u);
  EXPECT_EQ(peek_bytes(buf, 4), string("lo\n\0", 4));
  EXPECT_EQ(Fgets(0, buf, 4), 3u);
  EXPECT_EQ(peek_bytes(buf, 4), string("wor\0", 4));
  EXPECT_EQ(Fgets(0, buf, 100), 3u);
  EXPECT_EQ(peek_bytes(buf, 4), string("ld\n\0", 4));
  EXPECT_EQ(Fgetws(0, buf, 100), 2u);
  EXPECT_EQ(peek_bytes(buf, 6), string("\0A\0\n\0\0", 6));
}

// The primitives report the end differently: Fgets gives -1 once nothing is left, Fread gives the
// count read minus the count asked, here 0 - 10, and Fgetws gives 0 and still stores its two-byte
// zero. The '#' filling shows that Fgets writes nothing past its ending zero.
TEST_F(io_test, console_end_of_file_ends_every_reading_primitive) {
  console_reads("tail");
  poke_bytes(buf, string(8, '#'));
  EXPECT_EQ(Fgets(0, buf, 100), 4u);
  EXPECT_EQ(peek_bytes(buf, 6), string("tail\0#", 6));
  // Nothing is ever delivered twice.
  EXPECT_EQ(Fgets(0, buf, 100), neg_one_octa);
  EXPECT_EQ(Fgets(0, buf, 100), neg_one_octa);
  EXPECT_EQ(Fread(0, buf, 10), minus(10));
  EXPECT_EQ(Fgetws(0, buf, 10), 0u);
  EXPECT_EQ(peek_bytes(buf, 2), string("\0\0", 2));
  EXPECT_EQ(Fread(0, buf, 0), 0u);
}

TEST_F(io_test, console_short_reads_at_end_of_file) {
  console_reads("abcde");
  // Five of the eight bytes arrive, so the result is 5 - 8 = -3.
  EXPECT_EQ(Fread(0, buf, 8), minus(3));
  EXPECT_EQ(peek_bytes(buf, 5), "abcde");
  console_reads(string("\0X\0Y\0", 5));
  EXPECT_EQ(Fgetws(0, buf, 10), 2u);  // the odd byte is dropped
  EXPECT_EQ(peek_bytes(buf, 6), string("\0X\0Y\0\0", 6));
}

// The line is longer than one host line of 255 characters, so a single Fgets has to join two of
// them: 400 digits and the newline make 401.
TEST_F(io_test, console_fgets_reads_a_long_line_in_pieces) {
  string line(400, 'k');
  for (std::size_t i = 0; i < line.size(); i++) line[i] = char('0' + i % 10);
  console_reads(line + "\nrest\n");
  EXPECT_EQ(Fgets(0, buf, 1000), 401u);
  EXPECT_EQ(peek_bytes(buf, 402), line + string("\n\0", 2));
  // Size 1 has room for the ending zero only. It must consume nothing, as the next call still gets
  // all five characters of the last line.
  EXPECT_EQ(Fgets(0, buf, 1), 0u);
  EXPECT_EQ(Fgets(0, buf, 1000), 5u);
}

// A prompt belongs to a host read, not to a call: the first call needs two, the second is served
// from the buffer and the third needs one, three in all.
TEST_F(io_test, interactive_console_prompts_once_per_host_line) {
  console_reads("ab\ncd\nef\n");
  debugger.interactive_mode = true;
  ::testing::internal::CaptureStdout();
  // The results are checked after the capture ends, since a failure message printed during it
  // would be swallowed.
  octabyte first = Fread(0, buf, 5);   // "ab\ncd": two host lines
  octabyte second = Fgets(0, buf, 9);  // "\n" is left over: no prompt
  octabyte third = Fgets(0, buf, 9);   // "ef\n"
  string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(third, 3u);
  EXPECT_EQ(out, "StdIn> StdIn> StdIn> ");
}

TEST_F(io_test, quiet_console_prints_no_prompt) {
  console_reads("ab\n");
  ::testing::internal::CaptureStdout();
  octabyte n = Fgets(0, buf, 9);
  string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(out, "");
}

TEST_F(io_test, substituted_stdin_reads_the_file_as_a_file) {
  console_reads("from the console\n");
  string path = dir.file("input");
  write_file(path, "from the file\nlast");
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  sim_file_substitute_stdin(f);
  EXPECT_EQ(io.sim_files[0].stream, f);
  EXPECT_EQ(io.sim_files[0].mode, 1u);
  EXPECT_EQ(Fgets(0, buf, 100), 14u);
  EXPECT_EQ(peek_bytes(buf, 15), string("from the file\n\0", 15));
  EXPECT_EQ(io.stdin_end, 0);  // the console was not read
  EXPECT_EQ(Fgets(0, buf, 100), 4u);
  EXPECT_EQ(Fgets(0, buf, 100), neg_one_octa);
  // A failed -f after this one puts the console back.
  sim_file_substitute_stdin(nullptr);
  // The test closes the file itself, after handing it back: undoing a substitution leaves the
  // stream to the caller.
  std::fclose(f);
  EXPECT_EQ(io.sim_files[0].stream, console_file);
  // The console's first line comes whole, so nothing of it was used up during the substitution.
  EXPECT_EQ(Fgets(0, buf, 100), 17u);
  EXPECT_EQ(peek_bytes(buf, 18), string("from the console\n\0", 18));
}

TEST_F(io_test, undoing_a_substitution_leaves_a_program_opened_stdin_alone) {
  string a = dir.file("a"), b = dir.file("b");
  write_file(a, "sub\n");
  write_file(b, "own\n");
  std::FILE* f = std::fopen(a.c_str(), "r");
  ASSERT_NE(f, nullptr);
  sim_file_substitute_stdin(f);
  // The program's own open replaces the substituted file on handle 0, so the undo that follows
  // finds a stream it did not put there and must leave it.
  ASSERT_EQ(open(0, b, 0), 0u);
  std::FILE* own = io.sim_files[0].stream;
  sim_file_substitute_stdin(nullptr);
  std::fclose(f);
  EXPECT_EQ(io.sim_files[0].stream, own);
  EXPECT_EQ(Fgets(0, buf, 100), 4u);
  EXPECT_EQ(peek_bytes(buf, 4), "own\n");
  std::fclose(own);
  // Handing back the host's own standard input also restores the console.
  sim_file_substitute_stdin(sim.streams.in);
  EXPECT_EQ(io.sim_files[0].stream, sim.streams.in);
  EXPECT_EQ(io.substitute, nullptr);
}

TEST_F(io_test, substitution_closes_a_file_the_program_opened_on_stdin) {
  string a = dir.file("a"), b = dir.file("b");
  write_file(b, "sub\n");
  ASSERT_EQ(open(0, a, 1), 0u);  // handle 0 opened for writing
  // The text is still in the stream's buffer here; finding it in the file after the substitution
  // shows that the old stream was closed and not just dropped.
  std::fputs("unflushed", io.sim_files[0].stream);
  std::FILE* f = std::fopen(b.c_str(), "r");
  ASSERT_NE(f, nullptr);
  sim_file_substitute_stdin(f);
  EXPECT_EQ(read_file(a), "unflushed");
  EXPECT_EQ(io.sim_files[0].stream, f);
  sim_file_substitute_stdin(nullptr);
  std::fclose(f);
}

TEST_F(io_test, substitution_keeps_a_closed_stdin_closed) {
  string path = dir.file("input");
  write_file(path, "x\n");
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Once the program has closed handle 0, a substitution must not open it again: Fgets keeps
  // failing although the file has a line to give.
  EXPECT_EQ(Fclose(0), 0u);
  sim_file_substitute_stdin(f);
  EXPECT_EQ(Fgets(0, buf, 10), neg_one_octa);
  std::fclose(f);
}

}  // namespace
