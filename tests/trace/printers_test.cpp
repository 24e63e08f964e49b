// The value printers, against hand-written texts and the host's own
// formatted printing as an oracle.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "trace/printers.h"
#include "trace/trace.h"

namespace {

// What `print` writes when given a stream of its own.
template <class F>
std::string printed(F print) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&data, &size);
  print(f);
  // Closing comes before reading: open_memstream guarantees data and size only after a flush or
  // close.
  std::fclose(f);
  // Taking the length from size keeps any zero byte a printer might write, so a stray one fails
  // the comparison instead of cutting the text short.
  std::string text(data, size);
  // The stream allocates the buffer, but freeing it is left to the caller, after the close.
  std::free(data);
  return text;
}

std::string hex_of(octabyte o) {
  return printed([&](std::FILE* f) { print_hex(o, f); });
}
std::string signed_of(octabyte o) {
  return printed([&](std::FILE* f) { print_signed(o, f); });
}
// The mode comes first here, while print_in_mode takes the value first.
std::string in_mode(int mode, octabyte o) {
  return printed([&](std::FILE* f) { print_in_mode(o, mode, f); });
}
std::string string_form_of(octabyte o) {
  return printed([&](std::FILE* f) { print_string_form(o, f); });
}

struct value_case {
  octabyte value;
  const char* text;
};

// The padding matters once the high tetra is not zero: 0x1200000005 is "12" followed by
// "00000005", and without the zeros it would read "125".
TEST(print_hex, no_leading_zeros_and_a_padded_low_tetra_under_a_high_one) {
  const value_case cases[] = {
      {0, "0"},
      {0xabc, "abc"},
      {0xFFFFFFFF, "ffffffff"},
      {0x100000000, "100000000"},
      {0x1200000005, "1200000005"},
      {0x8000000000000000, "8000000000000000"},
      {~octabyte(0), "ffffffffffffffff"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed value tells which row
  // failed.
  for (const value_case& c : cases) EXPECT_EQ(hex_of(c.value), c.text) << std::hex << c.value;
}

TEST(print_hex, agrees_with_the_host_on_random_values) {
  std::mt19937_64 random(20261222);
  // Shifting by 0 to 63 bits spreads the values over short and long digit counts; unshifted random
  // values would nearly all have 15 or 16 digits. The fixed seed repeats the same values in each
  // run.
  for (int i = 0; i < 2000; i++) {
    octabyte v = random() >> (random() % 64);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%" PRIx64, v);
    ASSERT_EQ(hex_of(v), expected);
  }
}

// The sign is bit 63, not bit 31: 0xFFFFFFFF stays 4294967295, while 10000000000000000000 lies
// above the signed range and reads as itself minus 2^64.
TEST(print_signed, extremes_and_tetra_boundaries) {
  const value_case cases[] = {
      {0, "0"},
      {1, "1"},
      {~octabyte(0), "-1"},
      {0xFFFFFFFF, "4294967295"},
      {0x100000000, "4294967296"},
      {0x7FFFFFFFFFFFFFFF, "9223372036854775807"},
      {0x8000000000000000, "-9223372036854775808"},
      {0xFFFFFFFF00000000, "-4294967296"},
      {0xFFFFFFFF00000001, "-4294967295"},
      {10000000000000000000u, "-8446744073709551616"},
  };
  for (const value_case& c : cases) EXPECT_EQ(signed_of(c.value), c.text) << std::hex << c.value;
}

TEST(print_signed, agrees_with_the_host_on_random_values) {
  std::mt19937_64 random(4711);
  for (int i = 0; i < 2000; i++) {
    octabyte v = random() >> (random() % 64);
    // Odd rounds test the negative side. Subtracting from zero in unsigned arithmetic wraps and is
    // defined for every value, which negating a signed number is not.
    if (i & 1) v = 0 - v;
    ASSERT_EQ(signed_of(v), std::to_string(std::int64_t(v)));
  }
}

TEST(print_signed, every_number_of_digits_at_its_ends) {
  // The digits come in pairs from a fixed-point fraction whose start
  // depends on the size of the number: each power of ten and its
  // neighbours, and the tetra's end, against the host.
  std::vector<octabyte> values = {0xFFFFFFFF, 0xFFFFFFFE, 0x100000000, 0x7FFFFFFFFFFFFFFF};
  // The last round has ten = 10^18. The step after it makes 10^19, which still fits in 64 bits and
  // ends the loop; a limit of 10^19 would let the multiplication wrap.
  for (octabyte ten = 1; ten <= 1000000000000000000u; ten *= 10) {
    // For ten = 100 these are 99, 100, 101, 199, 500 and 999. In the last round 10 * ten - 1
    // exceeds the signed range, so both sides print it as a negative number.
    for (octabyte v : {ten - 1, ten, ten + 1, 2 * ten - 1, 5 * ten, 10 * ten - 1}) values.push_back(v);
  }
  for (octabyte v : values) {
    ASSERT_EQ(signed_of(v), std::to_string(std::int64_t(v)));
    // Each value is also tried negated, so that every digit count is met behind a minus sign.
    ASSERT_EQ(signed_of(0 - v), std::to_string(std::int64_t(0 - v)));
  }
}

TEST(print_hex, the_words_of_hosts_without_vector_registers_agree_with_the_host) {
  std::mt19937_64 random(16);
  for (int i = 0; i < 2000; i++) {
    const octabyte v = random() >> (random() % 64);
    // Exactly sixteen digits with no room for a terminator, which is why the comparison below
    // gives the length.
    char text[16];
    // Called directly rather than through print_hex, so this routine is tested whichever way
    // print_hex goes on the host.
    printer_detail::hex16_by_words(text, v);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%016" PRIx64, v);
    ASSERT_EQ(std::string(text, 16), expected);
  }
}

// Each row goes through print_in_mode, so the table pins what a mode adds to the digits: hex_mode
// puts "#" before them, full_hex_mode pads to sixteen without it, and handle_mode falls back to
// signed decimal for a value without a name.
TEST(print_in_mode, every_mode) {
  struct mode_case {
    int mode;
    octabyte value;
    const char* text;
  };
  const mode_case cases[] = {
      {signed_decimal_mode, 0xFFFFFFFFFFFFFFFB, "-5"},
      {signed_decimal_mode, 255, "255"},
      {hex_mode, 255, "#ff"},
      {hex_mode, 0, "#0"},
      {hex_mode, 0x2000000000000008, "#2000000000000008"},
      {full_hex_mode, 0, "0000000000000000"},
      {full_hex_mode, 0x1234, "0000000000001234"},
      {full_hex_mode, 0xFEDCBA9876543210, "fedcba9876543210"},
      // Floats: the shortest digits that read back to the same value,
      // "1." for one, a leading point below one, exponents when far out.
      {float_mode, 0x3FF0000000000000, "1."},
      {float_mode, 0x4004000000000000, "2.5"},
      {float_mode, 0xC000000000000000, "-2."},
      {float_mode, 0x3FB999999999999A, ".1"},
      {float_mode, 0x0000000000000000, "0."},
      {float_mode, 0x7FF0000000000000, "Inf"},
      {float_mode, 0xFFF0000000000000, "-Inf"},
      {float_mode, 0x7FF8000000000000, "NaN"},
      {float_mode, 0x4415AF1D78B58C40, "1e20"},
      {handle_mode, 0, "StdIn"},
      {handle_mode, 1, "StdOut"},
      {handle_mode, 2, "StdErr"},
      {handle_mode, 3, "3"},
      {handle_mode, 255, "255"},
      {handle_mode, 0x100000001, "4294967297"},   // high tetra set: a number
      {handle_mode, ~octabyte(0), "-1"},
      {5, 12345, ""},                              // no such mode: nothing
  };
  for (const mode_case& c : cases)
    EXPECT_EQ(in_mode(c.mode, c.value), c.text) << "mode " << c.mode << ", value " << std::hex << c.value;
}

// Bytes are taken from the high end. Leading zero bytes are dropped, later ones print as 0 each,
// and a value of zero still prints one. Bytes 0x20 to 0x7e join into quoted runs and others become
// hex: 00 00 00 48 69 0A 00 00 gives "Hi",#a,0,0.
TEST(print_string_form, quoted_runs_numbers_and_zeros) {
  const value_case cases[] = {
      {0x00000048690A0000, "\"Hi\",#a,0,0"},
      {0x0000000000000000, "0"},
      {0x4100000000000042, "\"A\",0,0,0,0,0,0,\"B\""},
      {0x4142434445464748, "\"ABCDEFGH\""},
      {0x0000000000000020, "\" \""},
      {0x000000000000007E, "\"~\""},
      {0x000000000000007F, "#7f"},
      {0x00000000000000FF, "#ff"},
      {0x000000000000001F, "#1f"},
      {0xFF00000000000000, "#ff,0,0,0,0,0,0,0"},
      {0x0000000000410000, "\"A\",0,0"},
      {0x000000000041FF42, "\"A\",#ff,\"B\""},
      {0x0102030000000000, "#1,#2,#3,0,0,0,0,0"},
      {0x0000000000000A41, "#a,\"A\""},
  };
  for (const value_case& c : cases) EXPECT_EQ(string_form_of(c.value), c.text) << std::hex << c.value;
}

}  // namespace
