// The frame buffer as a PNG file, for scripts and tests that want to see
// what a program drew without a display. RARIZAV_PNG names the file; it
// is written when the process ends, on every way out (a normal end, a
// refused instruction, a panic, the debugger's q, the usage text, the
// window closed), from simulated memory as it is then.
#pragma once
#include <cstdio>

#include "shell/window.h"

constexpr int frame_bytes = frame_row_bytes * frame_height;   // 9600

// The pixels of the frame buffer's bytes (as the library's frame_buffer
// gives them), row by row from the top, one byte a pixel: 255 for a bit 1
// (white), 0 for a bit 0 (black); the least significant bit of a byte is
// the leftmost of its eight pixels.
void frame_picture_of_bytes(const unsigned char bytes[frame_bytes], unsigned char pixels[frame_width * frame_height]);

// The picture's pixels, row by row from the top, one byte a pixel: 255
// for a frame-buffer bit 1 (white), 0 for a bit 0 (black). Reads memory
// `m` without creating anything (a missing chunk is black).
void read_frame_picture(const memory_state& m, unsigned char pixels[frame_width * frame_height]);

// Writes the picture of `m` as an 8-bit grey PNG of 320 x 240 pixels to
// `path`, as write_whole_file writes (a regular file is replaced only by a
// whole picture, a device or a FIFO is written in place and never removed,
// and nothing waits for a FIFO's reader). Returns 0, or the error number of
// what failed (ENOSYS when the build has no PNG library).
int write_frame_png(const memory_state& m, const char* path);

// The file named by RARIZAV_PNG, or null when it is unset or empty.
const char* picture_file_from_environment();

// For the end of the process: when RARIZAV_PNG names a file, writes the
// picture of `m` to it, or prints a warning on `err` when it cannot.
void write_picture_if_asked(const memory_state& m, std::FILE* err);
