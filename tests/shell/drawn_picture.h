// A program that draws known pixels, the picture it must leave (from the
// frame buffer's layout: pixel (x, y) is bit x mod 8 of byte 40y + x div 8
// from #5000000000000000, bit 0 leftmost, 1 white), and reading a PNG
// back with the library.
#pragma once
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#ifdef RARIZAV_HAVE_PNG
#include <png.h>
#endif

// Draws, then goes on with `ending` (by default it halts).
inline std::string drawing_program(const std::string& ending = "        TRAP    0,Halt,0\n") {
  return R"(        LOC     #100
Main    SETH    $1,#5000            ; $1 = the frame buffer
        SETL    $2,#81
        STBU    $2,$1,0             ; (0,0) and (7,0)
        SETL    $2,#01
        STBU    $2,$1,#28           ; (0,1)
        SETL    $3,#FB4             ; row 100, byte 20
        SETL    $2,#F0
        STBU    $2,$1,$3            ; (164..167, 100)
        NEG     $2,0,1              ; all ones
        SETL    $3,#257C
        STTU    $2,$1,$3            ; (288..319, 239), the last tetra shown
        SETL    $3,#2580
        STTU    $2,$1,$3            ; beyond the frame buffer: not shown
)" + ending;
}

using pixel_set = std::set<std::pair<int, int>>;

inline pixel_set drawn_white_pixels() {
  pixel_set s = {{0, 0}, {7, 0}, {0, 1}, {164, 100}, {165, 100}, {166, 100}, {167, 100}};
  for (int x = 288; x < 320; x++) s.insert({x, 239});
  return s;
}

struct grey_picture {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // one byte a pixel, rows from the top
  unsigned char at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The PNG file at `path` read with the library as 8-bit grey; ok false
// when it cannot be read or the build has no PNG library.
inline grey_picture read_png(const std::string& path) {
  grey_picture p;
#ifdef RARIZAV_HAVE_PNG
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_GRAY;
  p.width = int(image.width);
  p.height = int(image.height);
  p.pixels.resize(PNG_IMAGE_SIZE(image));
  p.ok = png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr) != 0;
  if (!p.ok) png_image_free(&image);
#else
  (void)path;
#endif
  return p;
}

// The pixels of `p` that differ from `white` (everything else black), the
// first ten reported as failures.
inline int wrong_pixels(const grey_picture& p, const pixel_set& white) {
  int wrong = 0;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) {
      unsigned expected = white.count({x, y}) ? 255 : 0;
      if (p.at(x, y) != expected && wrong++ < 10)
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int(p.at(x, y));
    }
  return wrong;
}
