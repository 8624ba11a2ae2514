// Composition of the main window's frame, shared by the hosts.
#include "platform/host/compose.h"

#include <png.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "platform/host/headless.h"
#include "platform/sys/pixels.h"

namespace host {

// The view borrows the vector's memory, so it holds only until the vector is resized. An empty
// vector gives a default view.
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

namespace {

// Eight RGB565 pixels into XRGB8888, each channel widened by its top bits as px::Widen5/6 do.
inline void Rgb565x8(const uint8_t* src, uint32_t* dst) {
  __m128i v;
  // Copying through memcpy lets rows start at any address, as an aligned load would not.
  memcpy(&v, src, 16);
  const __m128i m5 = _mm_set1_epi16(0x1F), m6 = _mm_set1_epi16(0x3F);
  __m128i r = _mm_and_si128(_mm_srli_epi16(v, 11), m5);
  __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), m6);
  __m128i b = _mm_and_si128(v, m5);
  // The top bits are repeated at the bottom so full scale stays full: 0x1F becomes 0xFF, and 0x10
  // becomes 0x80 | 0x04 = 0x84.
  r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
  g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
  b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
  const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);  // per pixel: b, g
  // Interleaving 16-bit words puts green and blue in the low half and red in the high half of each
  // pixel, 0x00RRGGBB. The low register holds pixels 0 to 3.
  const __m128i lo = _mm_unpacklo_epi16(gb, r), hi = _mm_unpackhi_epi16(gb, r);
  memcpy(dst, &lo, 16);
  memcpy(dst + 4, &hi, 16);
}

}  // namespace

void ConvertRowsToXrgb(const PixelView& src, uint32_t* dst, size_t dstStride) {
  if (!src.Valid()) return;
  const int w = src.width, bpp = PixelKind_Bytes(src.kind);
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* row = src.Row(y);
    uint32_t* out = dst + (size_t)y * dstStride;
    int x = 0;
    if (src.kind == PixelKind::RGB565) {
      for (; x + 8 <= w; x += 8) Rgb565x8(row + x * 2, out + x);
    } else if (src.kind == PixelKind::XRGB8888 || src.kind == PixelKind::ARGB8888) {
      const __m128i mask = _mm_set1_epi32(0xFFFFFF);
      for (; x + 4 <= w; x += 4) {
        __m128i v;
        memcpy(&v, row + x * 4, 16);
        v = _mm_and_si128(v, mask);
        memcpy(out + x, &v, 16);
      }
    }
    // Finishes what the vector loops left, such as the last 4 of 20 RGB565 pixels, and does whole
    // rows for the remaining kinds.
    for (; x < w; ++x) out[x] = px::DirectToXrgb(src.kind, row + x * bpp);
  }
}

void ConvertToXrgb(const PixelView& src, std::vector<uint32_t>* out) {
  // Zero-filled first, so a picture that is not valid comes out black.
  out->assign((size_t)src.width * src.height, 0);
  ConvertRowsToXrgb(src, out->data(), (size_t)src.width);
}

// Copies the rows, so the caller may reuse its buffer at once. An invalid picture sets the size to
// 0, and HasClient() then turns false.
void FrameCompositor::SetClient(const PixelView& picture) {
  clientW_ = picture.Valid() ? picture.width : 0;
  clientH_ = picture.Valid() ? picture.height : 0;
  rawKind_ = picture.kind;
  // Rows are packed without the source's padding, so this pitch can be smaller than the picture's
  // own.
  rawPitch_ = clientW_ * (picture.Valid() ? PixelKind_Bytes(picture.kind) : 0);
  raw_.resize((size_t)rawPitch_ * clientH_);
  for (int y = 0; y < clientH_; ++y) memcpy(raw_.data() + (size_t)y * rawPitch_, picture.Row(y), (size_t)rawPitch_);
  clientStale_ = true;
  Compose();
}

PixelView FrameCompositor::Raw() const {
  PixelView v;
  if (!HasClient()) return v;
  // The cast only serves PixelView's mutable pointer. The view must not be written through, and it
  // is good until the next SetClient.
  v.bits = const_cast<uint8_t*>(raw_.data());
  v.width = clientW_;
  v.height = clientH_;
  v.pitch = rawPitch_;
  v.kind = rawKind_;
  return v;
}

PixelView FrameCompositor::Client() {
  if (clientStale_) {
    client_.resize((size_t)clientW_ * clientH_);
    ConvertRowsToXrgb(Raw(), client_.data(), (size_t)clientW_);
    clientStale_ = false;
  }
  return XrgbView(client_, clientW_, clientH_);
}

PixelView FrameCompositor::Frame() {
  if (frameStale_) BuildFrame();
  return XrgbView(frame_, frameW_, frameH_);
}

// Fixes the frame's size and marks it stale without drawing. SetBarRows and SetFullScreen merely
// store their values, so Compose must follow them. With no picture and 20 bar rows the frame is
// 640 by 500.
void FrameCompositor::Compose() {
  // Before the first picture the window shows black at the game's size.
  frameW_ = HasClient() ? clientW_ : 640;
  const int ch = HasClient() ? clientH_ : 480;
  frameH_ = fullScreen_ ? ch : ch + barRows_;
  frameStale_ = true;
}

void FrameCompositor::BuildFrame() {
  // Cleared before the hook runs, because the Frame() call below would otherwise enter BuildFrame
  // again without end.
  frameStale_ = false;
  frame_.resize((size_t)frameW_ * frameH_);
  // Without a picture the black fill covers the whole frame; with one it covers just the rows
  // above it.
  const int top = HasClient() ? ClientTop() : frameH_;
  std::fill(frame_.begin(), frame_.begin() + (size_t)frameW_ * std::min(top, frameH_), 0u);
  if (HasClient()) {
    PixelView raw = Raw();
    // The bar rows may have changed since Compose sized the frame, so the picture is cut to the
    // rows that still fit.
    raw.height = std::min(raw.height, frameH_ - top);
    ConvertRowsToXrgb(raw, frame_.data() + (size_t)top * frameW_, (size_t)frameW_);
  }
  if (hook_) hook_(hookUser_, Frame());
}

bool WritePng(const char* path, const uint32_t* xrgb, int width, int height) {
  if (!xrgb || width <= 0 || height <= 0) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Allocated before setjmp, so a jump back from libpng does not skip its construction or
  // destruction.
  std::vector<uint8_t> row((size_t)width * 3);
  // libpng reports errors by jumping back here, so failures during writing share this cleanup. A
  // partly written file stays on disk.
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
  // Buffered data may reach the disk only now, so a failed close counts as a failed write.
  return std::fclose(f) == 0;
}

}  // namespace host
