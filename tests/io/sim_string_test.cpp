// Copying strings out of and into simulated memory.
#include <cctype>
#include <cstring>
#include <ostream>
#include <random>

#include "io_fixture.h"

using std::string;

namespace {

// One row of the table. A kind of 0 ends the string at a zero byte, a positive kind at a zero wyde
// on an even address, and a negative kind not at all, so that only the size stops the copy.
struct get_case {
  const char* what;
  octabyte offset;   // start address relative to an aligned base
  string bytes;      // memory contents from the start address on
  int size;
  int kind;
  int expected;
};

// Named by its case in test names and messages, not as raw bytes.
void PrintTo(const get_case& c, std::ostream* os) { *os << c.what; }

// Deriving from io_test gives each row fresh memory. Some rows rely on the zeros that follow their
// bytes.
class get_sim_string_test : public io_test, public ::testing::WithParamInterface<get_case> {};

TEST_P(get_sim_string_test, stops_where_the_terminator_rule_says) {
  const get_case& c = GetParam();
  octabyte start = data_segment + 0x100 + c.offset;
  poke_bytes(start, c.bytes);
  // The buffer must be larger than the largest size in the table, which is 99.
  char buffer[300];
  std::memset(buffer, '?', sizeof buffer);
  int n = get_sim_string(buffer, c.size, start, c.kind);
  EXPECT_EQ(n, c.expected);
  // Everything before the terminator (or all `size` bytes) is copied.
  int copied = c.expected;
  EXPECT_EQ(string(buffer, copied), c.bytes.substr(0, copied));
}

// The length is passed explicitly because the literals hold zero bytes, at which a string built
// from the pointer alone would end.
const string s(const char* p, std::size_t n) { return string(p, n); }

// For "odd start zero has no partner" the bytes lie at addresses 1 to 4. The zero at 1 is the low
// half of a wyde that began before the string, 2 and 3 hold 'A' and zero, and 4 starts a zero wyde
// with the fresh byte at 5. Three bytes are therefore copied.
INSTANTIATE_TEST_SUITE_P(
    table, get_sim_string_test,
    ::testing::Values(
        get_case{"byte terminator", 0, s("ABC\0", 4), 16, 0, 3},
        get_case{"size before terminator", 0, s("ABC\0", 4), 2, 0, 2},
        get_case{"no terminator copies past zeros", 0, s("ABC\0DE", 6), 6, -1, 6},
        get_case{"zero at byte 0", 0, s("\0ABC", 4), 9, 0, 0},
        get_case{"zero at byte 1", 0, s("A\0BC", 4), 9, 0, 1},
        get_case{"zero at byte 3 of the second tetra", 0, s("ABCDEFG\0", 8), 99, 0, 7},
        get_case{"byte terminator in the tail", 0, s("ABCDE\0", 6), 6, 0, 5},
        get_case{"unaligned start", 1, s("AB\0", 3), 20, 0, 2},
        get_case{"unaligned start reaching aligned tetras", 3, s("ABCDEFGHI\0", 10), 40, 0, 9},
        get_case{"size reached", 0, s("ABCDEFGHIJ", 10), 10, 0, 10},
        get_case{"second wyde is the terminator", 0, s("\0A\0\0", 4), 16, 1, 2},
        get_case{"odd zero pair is no wyde", 0, s("A\0\0B\0\0", 6), 16, 1, 4},
        get_case{"zero wyde first", 0, s("\0\0AB", 4), 16, 1, 0},
        get_case{"wyde terminator in the tail", 0, s("ABCD\0\0", 6), 6, 1, 4},
        get_case{"wyde terminator after odd start", 1, s("\0\0\0", 3), 10, 1, 1},
        get_case{"odd start zero has no partner", 1, s("\0A\0\0", 4), 10, 1, 3},
        get_case{"any positive kind is a wyde", 0, s("AB\0\0", 4), 8, 7, 2},
        get_case{"any negative kind is none", 0, s("\0\0\0\0", 4), 4, -9, 4},
        get_case{"zero size", 0, s("ABCD", 4), 0, 0, 0}),
    [](const auto& info) {
      string name = info.param.what;
      // Test names may hold only letters, digits and underscores, and they must stay unique after
      // this replacement.
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(io_test, get_sim_string_crosses_a_chunk_boundary) {
  // Starting six bytes before the edge puts "across" in one chunk and the rest, with the
  // terminator, in the next.
  octabyte start = data_segment + chunk_bytes - 6;
  string text = "across the chunk edge";
  poke_bytes(start, text + string(1, '\0'));
  char buffer[64];
  ASSERT_EQ(get_sim_string(buffer, 64, start, 0), int(text.size()));
  EXPECT_EQ(string(buffer, text.size()), text);
}

TEST_F(io_test, get_sim_string_reads_fresh_memory_as_zero) {
  // The filler makes the final comparison with eight zeros prove that they were copied.
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(get_sim_string(buffer, 8, 0x3000000000000001, 0), 0);
  EXPECT_EQ(get_sim_string(buffer, 8, 0x3000000000000000, 1), 0);
  EXPECT_EQ(get_sim_string(buffer, 8, 0x3000000000000000, -1), 8);
  EXPECT_EQ(string(buffer, 8), string(8, '\0'));
}

TEST_F(io_test, put_sim_bytes_leaves_neighbouring_bytes_alone) {
  octabyte base = data_segment + 0x40;
  memory_value(base) = 0x11223344;
  memory_value(base + 4) = 0x55667788;
  memory_value(base + 8) = 0x99AABBCC;
  // Six bytes at an address ending in 2: two single bytes, one tetra.
  put_sim_bytes("abcdef", 6, base + 2);
  // The first byte of a tetra is its highest. Only the low half, 0x3344, becomes "ab" (0x6162),
  // and the next tetra takes "cdef" whole.
  EXPECT_EQ(memory_value(base), 0x11226162u);
  EXPECT_EQ(memory_value(base + 4), 0x63646566u);
  EXPECT_EQ(memory_value(base + 8), 0x99AABBCCu);
  // A three-byte tail at an aligned address keeps the fourth byte.
  put_sim_bytes("XYZ", 3, base + 8);
  EXPECT_EQ(memory_value(base + 8), 0x58595ACCu);
  // A length of zero stores nothing, although a source byte is there.
  put_sim_bytes("!", 0, base);
  EXPECT_EQ(memory_value(base), 0x11226162u);
}

TEST_F(io_test, copies_round_trip_at_every_alignment) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  string data(1000, '\0');
  for (char& c : data) c = char(random());
  for (octabyte offset = 0; offset < 4; offset++) {
    // Starts 0x1000 apart keep the 1000-byte copies from meeting, so the bytes just before and
    // after each one must still be zero.
    octabyte start = data_segment + 0x800 + offset * 0x1000;
    put_sim_bytes(data.data(), data.size(), start);
    EXPECT_EQ(peek_bytes(start, data.size()), data) << "offset " << offset;
    EXPECT_EQ(byte_at(start - 1), 0) << "offset " << offset;
    EXPECT_EQ(byte_at(start + data.size()), 0) << "offset " << offset;
    char back[300];
    // The data may hold zeros, hence the kind -1. Adding 7 also changes the alignment: offsets 0
    // to 3 are read from addresses that are 3, 0, 1 and 2 modulo 4.
    EXPECT_EQ(get_sim_string(back, 300, start + 7, -1), 300);
    EXPECT_EQ(string(back, 300), data.substr(7, 300)) << "offset " << offset;
  }
}

// The offset may be negative: -4ull wraps around, and adding it to the start gives the tetra just
// before.
struct break_case {
  const char* what;
  octabyte break_at;   // tetra with the breakpoint, relative to the string
  bool hit;
};

TEST_F(io_test, read_breakpoints_fire_only_on_tetras_read) {
  const break_case cases[] = {
      {"first tetra", 0, true},
      {"tetra holding the terminator", 8, true},
      {"tetra after the terminator", 12, false},
      {"tetra before the string", -4ull, false},
  };
  octabyte start = data_segment + 0x200;
  // Ten characters and the zero cover the tetras at 0, 4 and 8. The terminator at byte 10 makes
  // the last of these count as read, and the one at 12 must not be touched although the size of 64
  // would allow it.
  poke_bytes(start, string("ABCDEFGHIJ\0", 11));
  for (const break_case& c : cases) {
    cycle = cycle_state{};
    memory_tetra* t = find_tetra(start + c.break_at);
    t->flags |= read_break;
    char buffer[64];
    EXPECT_EQ(get_sim_string(buffer, 64, start, 0), 10) << c.what;
    EXPECT_EQ(cycle.tracing, c.hit) << c.what;
    EXPECT_EQ(cycle.break_requested, c.hit) << c.what;
    t->flags = 0;
  }
  // A write breakpoint is not a read breakpoint.
  cycle = cycle_state{};
  find_tetra(start)->flags = write_break;
  char buffer[64];
  get_sim_string(buffer, 64, start, 0);
  EXPECT_FALSE(cycle.break_requested);
}

TEST_F(io_test, write_breakpoints_fire_only_on_tetras_written) {
  const break_case cases[] = {
      {"tetra of the unaligned head", 0, true},
      {"whole tetra", 4, true},
      {"tetra of the tail", 8, true},
      {"tetra after the bytes", 12, false},
  };
  octabyte base = data_segment + 0x300;
  for (const break_case& c : cases) {
    cycle = cycle_state{};
    memory_tetra* t = find_tetra(base + c.break_at);
    t->flags |= write_break;
    // Bytes 1 to 3 form the unaligned head, 4 to 7 a whole tetra and 8 to 10 the tail, so each way
    // of storing is tried with a breakpoint of its own.
    put_sim_bytes("0123456789", 10, base + 1);  // bytes base+1 .. base+10
    EXPECT_EQ(cycle.tracing, c.hit) << c.what;
    EXPECT_EQ(cycle.break_requested, c.hit) << c.what;
    t->flags = 0;
  }
  cycle = cycle_state{};
  // Both other kinds of breakpoint are set at once, and a store must raise neither.
  find_tetra(base)->flags = read_break | exec_break;
  put_sim_bytes("0123", 4, base);
  EXPECT_FALSE(cycle.break_requested);
}

}  // namespace
