// The frame buffer written as a PNG file when the process ends.
#include "shell/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef RARIZAV_HAVE_PNG
#include <png.h>
#endif

#include "memory/memory.h"
#include "platform/platform.h"

namespace {
const char picture_variable[] = "RARIZAV_PNG";
#ifdef RARIZAV_HAVE_PNG
const char cannot_write_warning[] = "Warning: I can't write the picture file %s (%s)!\n";
#else
const char no_png_warning[] = "Warning: this build can't write PNG files; %s not written.\n";
#endif
constexpr unsigned char white_level = 255;
}  // namespace

// Spreads each byte over eight pixels: byte 0 with the value 5 (bits 0 and 2) makes pixels 0 and 2
// white and pixels 1 and 3 to 7 black.
void frame_picture_of_bytes(const unsigned char bytes[frame_bytes], unsigned char pixels[frame_width * frame_height]) {
  for (int n = 0; n < frame_bytes; n++)
    // Bit 0 of a byte is its leftmost pixel.
    for (int k = 0; k < 8; k++) pixels[8 * n + k] = (bytes[n] >> k & 1) ? white_level : 0;
}

void read_frame_picture(const memory_state& m, unsigned char pixels[frame_width * frame_height]) {
  unsigned char bytes[frame_bytes];
  for (int n = 0; n < frame_bytes; n++) {
    octabyte address = frame_buffer_address + octabyte(n);
    const tetra* t = peek_tetra(m, address);
    // A tetra holds its four bytes with the lowest address in the highest bits: address & 3 of 0
    // shifts by 24, 1 by 16, and 3 not at all.
    bytes[n] = t ? (*t >> (24 - 8 * (address & 3))) & 0xFF : 0;
  }
  frame_picture_of_bytes(bytes, pixels);
}

#ifdef RARIZAV_HAVE_PNG
namespace {
// The writer that write_whole_file calls with the open file; the pixels come as void* to fit its
// callback.
bool put_png(std::FILE* to, void* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = frame_width;
  image.height = frame_height;
  image.format = PNG_FORMAT_GRAY;
  if (png_image_write_to_stdio(&image, to, 0, pixels, frame_width, nullptr)) return true;
  png_image_free(&image);
  return false;
}
}  // namespace

int write_frame_png(const memory_state& m, const char* path) {
  // Static to keep 76,800 bytes off the stack; calls share this one buffer, so two must not run at
  // the same time.
  static unsigned char pixels[frame_width * frame_height];
  read_frame_picture(m, pixels);
  return write_whole_file(path, put_png, pixels);
}
#else
// Without the PNG library nothing is touched, and the error number alone tells the caller.
int write_frame_png(const memory_state&, const char*) { return ENOSYS; }
#endif

// The text belongs to the environment: the caller must not free it.
const char* picture_file_from_environment() {
  const char* name = std::getenv(picture_variable);
  return name != nullptr && *name != '\0' ? name : nullptr;
}

void write_picture_if_asked(const memory_state& m, std::FILE* err) {
  const char* path = picture_file_from_environment();
  if (path == nullptr) return;
#ifdef RARIZAV_HAVE_PNG
  // Any result but 0 is an error number, which strerror turns into the reason shown.
  if (int error = write_frame_png(m, path)) std::fprintf(err, cannot_write_warning, path, std::strerror(error));
#else
  (void)m;
  std::fprintf(err, no_png_warning, path);
#endif
  std::fflush(err);
}
