// PNG frames read back through libpng's simplified interface.
#include "testkit/app_png.h"

#include <png.h>

#include <cstring>

namespace testkit {

bool ReadPng(const std::string& path, PngImage* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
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

}  // namespace testkit
