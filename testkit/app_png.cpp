// PNG frames read back through libpng's simplified interface.
#include "testkit/app_png.h"

#include <png.h>

#include <cstring>

namespace testkit {

// The read has two stages. The begin call parses the header and fills in the size, and the finish
// call decodes into a buffer the caller provides. `out` is written only after both succeed, so a
// failed read leaves it untouched.
bool ReadPng(const std::string& path, PngImage* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Must be set between the two calls: it asks libpng to convert whatever the file holds to three
  // bytes per pixel, and PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out->width = (int)image.width;
  out->height = (int)image.height;
  out->pixels.resize((size_t)out->width * out->height);
  for (size_t i = 0; i < out->pixels.size(); ++i)
    out->pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
  return true;
}

std::string GoldenMismatch(const PngImage& want, const PngImage& got) {
  if (want.width != got.width || want.height != got.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " for " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  size_t off = 0;
  for (size_t i = 0; i < want.pixels.size() && i < got.pixels.size(); ++i) {
    if (want.pixels[i] == got.pixels[i]) continue;
    // Channels are compared one by one, since a difference of whole pixel values would mix them.
    for (int c = 0; c < 24; c += 8) {
      const int a = (int)((want.pixels[i] >> c) & 0xFF), b = (int)((got.pixels[i] >> c) & 0xFF);
      if (a - b > 1 || b - a > 1)
        return "pixel " + std::to_string(i % (size_t)want.width) + "," + std::to_string(i / (size_t)want.width);
    }
    ++off;
  }
  // Integer division: 640 x 480 gives 307200 / 1000, so 307 slightly different pixels pass and 308
  // fail.
  if (off > want.pixels.size() / 1000) return std::to_string(off) + " pixels a level off";
  return "";
}

}  // namespace testkit
