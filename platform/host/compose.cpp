// Composition of the main window's frame, shared by the hosts.
#include "platform/host/compose.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/host/headless.h"

namespace host {

PixelView XrgbView(std::vector<uint32_t>& pixels, int width, int height) {
  PixelView v;
  if (pixels.empty()) return v;
  v.bits = reinterpret_cast<uint8_t*>(pixels.data());
  v.width = width;
  v.height = height;
  v.pitch = width * 4;
  v.kind = PixelKind::XRGB8888;
  return v;
}

void FrameCompositor::SetClient(const PixelView& picture) {
  ConvertToXrgb(picture, &client_);
  clientW_ = picture.width;
  clientH_ = picture.height;
  Compose();
}

PixelView FrameCompositor::Client() { return XrgbView(client_, clientW_, clientH_); }
PixelView FrameCompositor::Frame() { return XrgbView(frame_, frameW_, frameH_); }

void FrameCompositor::Compose() {
  // Before the first picture the window shows black at the game's size.
  int cw = client_.empty() ? 640 : clientW_;
  int ch = client_.empty() ? 480 : clientH_;
  frameW_ = cw;
  frameH_ = fullScreen_ ? ch : ch + barRows_;
  frame_.assign((size_t)frameW_ * frameH_, 0);
  if (!client_.empty()) {
    int top = ClientTop();
    for (int y = 0; y < ch && y + top < frameH_; ++y)
      std::memcpy(&frame_[(size_t)(y + top) * frameW_], &client_[(size_t)y * cw], (size_t)cw * 4);
  }
  if (hook_) hook_(hookUser_, Frame());
}

bool WritePng(const char* path, const uint32_t* xrgb, int width, int height) {
  if (!xrgb || width <= 0 || height <= 0) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row((size_t)width * 3);
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = xrgb + (size_t)y * width;
    for (int x = 0; x < width; ++x) {
      row[x * 3] = (uint8_t)(src[x] >> 16);
      row[x * 3 + 1] = (uint8_t)(src[x] >> 8);
      row[x * 3 + 2] = (uint8_t)src[x];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace host
