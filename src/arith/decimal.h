// Exact conversion between the machine's long floats and decimal text.
//
// format_float_decimal writes the shortest digit string that lies inside a
// float's rounding interval, so that reading it back gives the same
// octabyte; scan_constant reads a decimal integer (modulo 2^64) or a
// floating constant rounded to nearest. Both work on fixed-size
// multi-precision fixed-point numbers and allocate nothing.
#pragma once
#include <cstddef>
#include <cstdio>

#include "arith/octabyte.h"

// A fixed-point number of up to 158 digits; digit i is more significant
// than digit i+1. Only digits lead..tail are meaningful. Zero is
// lead = tail = 156 with digit 156 = 0.
//  - printing works in base 2^28 with the units digit at index 37;
//  - scanning works in base 10^9 with the units group at index 36
//    (333 decimal digits before the point, 1080 after it).
constexpr int big_number_digits = 158;
constexpr int big_zero_index = 156;
constexpr tetra print_base = tetra(1) << 28;
constexpr int print_units = 37;
constexpr tetra scan_base = 1000000000;
constexpr int scan_units = 36;

struct big_number {
  int lead = big_zero_index;
  int tail = big_zero_index;
  tetra digits[big_number_digits] = {};
};

void big_times_ten(big_number& p);                        // base 2^28, in place
void big_double(big_number& p);                           // base 10^9, in place
int big_compare(const big_number& p, const big_number& q);  // -1, 0, 1
void big_subtract(big_number& p, const big_number& q, tetra base);  // p -= q, p >= q

// Room for the longest text format_float_decimal produces, with its NUL
// ("-" + "NaN" + 17 digits, a point, "e-324" and so on stay well inside).
constexpr std::size_t float_decimal_room = 32;

// Writes the decimal form of the float x into out (NUL-terminated) and
// returns its length. No allocation; usable from the trace printer.
int float_decimal_text(octabyte x, char (&out)[float_decimal_room]);

// Prints the decimal form of x on the stream (standard output by default).
void format_float_decimal(octabyte x, std::FILE* out = stdout);

// Significant decimal digits that scan_constant keeps; a longer constant
// still converts exactly, its excess digits folding into the last one.
constexpr int constant_digit_room = 769;

// What a constant scanner read: its kind, its value and where it ended.
enum class constant_kind { none, integer, floating };
struct scanned_constant {
  constant_kind kind = constant_kind::none;
  octabyte value = 0;
  const char* end = nullptr;
};

// Reads a decimal constant at text: an optional sign, then digits with an
// optional point and exponent ("e", optional sign, digits), or "NaN" with an
// optional fraction, or "Inf". When no constant begins there the kind is
// none, the value 0 and the end text itself; an integer is read modulo 2^64,
// a floating constant is rounded to nearest.
scanned_constant scan_constant(const char* text);

// As scan_constant, but a floating constant is rounded once, to nearest,
// straight to a short float (the IEEE single layout), which is left in the
// low tetra of the value; "NaN" and "Inf" give the short NaN #7FC00000 and
// the short infinity #7F800000 (with the sign bit for '-'). An integer is
// read exactly as scan_constant reads it.
scanned_constant scan_short_constant(const char* text);
