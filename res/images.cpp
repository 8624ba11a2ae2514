// The program's icon 103 (a white quill on a deep blue tile) and the three scales of the
// background-colour dialog, bitmaps 117 (hue), 118 (saturation) and 119 (brightness), made here
// as 24-bit BMP files.
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

constexpr int kScaleWidth = 240;
constexpr int kScaleHeight = 8;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A bottom-up 24-bit BMP file of w x h pixels from a colour per column (0xRRGGBB).
std::vector<uint8_t> ScaleBmp(const std::vector<uint32_t>& columns, int h) {
  const int w = (int)columns.size();
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> b;
  b.reserve(54 + (size_t)stride * h);
  b.push_back('B');
  b.push_back('M');
  Put32(b, 54 + (uint32_t)stride * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, (uint32_t)w);
  Put32(b, (uint32_t)h);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, (uint32_t)stride * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = columns[x];
      b.push_back((uint8_t)c);
      b.push_back((uint8_t)(c >> 8));
      b.push_back((uint8_t)(c >> 16));
    }
    for (int p = w * 3; p < stride; ++p) b.push_back(0);
  }
  return b;
}

// The fully saturated, fully bright colour of a hue (0 .. 359), 0xRRGGBB.
uint32_t HueColour(int hue) {
  const int f = hue % 60, up = f * 255 / 60, down = 255 - up;
  int r, g, b;
  switch (hue / 60) {
    case 0: r = 255, g = up, b = 0; break;
    case 1: r = down, g = 255, b = 0; break;
    case 2: r = 0, g = 255, b = up; break;
    case 3: r = 0, g = down, b = 255; break;
    case 4: r = up, g = 0, b = 255; break;
    default: r = 255, g = 0, b = down; break;
  }
  return (uint32_t)(r << 16 | g << 8 | b);
}

void RegisterScales() {
  std::vector<uint32_t> hue, saturation, value;
  for (int x = 0; x < kScaleWidth; ++x) {
    hue.push_back(HueColour(x * 360 / kScaleWidth));
    const uint32_t s = 255 - (uint32_t)(x * 255 / (kScaleWidth - 1));  // white to red
    saturation.push_back(0xFF0000u | s << 8 | s);
    const uint32_t v = (uint32_t)(x * 255 / (kScaleWidth - 1));  // black to white
    value.push_back(v << 16 | v << 8 | v);
  }
  const std::vector<uint8_t> files[3] = {ScaleBmp(hue, kScaleHeight), ScaleBmp(saturation, kScaleHeight),
                                         ScaleBmp(value, kScaleHeight)};
  for (int i = 0; i < 3; ++i) Gdi_RegisterBitmapResource(117 + i, files[i].data(), files[i].size());
}

// 16 x 16, drawn twice as large: '#' tile, '.' quill, ':' quill shade, ' ' transparent corner.
const char* const kIcon[16] = {
    " ############## ",
    "################",
    "###########..###",
    "##########...:##",
    "#########...:###",
    "########...:####",
    "#######...:#####",
    "######...:######",
    "#####...:#######",
    "####...:########",
    "####..:#########",
    "###..:##########",
    "###.:###########",
    "##.#############",
    "################",
    " ############## ",
};

void RegisterIcon() {
  constexpr int kSize = 32;
  std::vector<uint32_t> argb((size_t)kSize * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint32_t c = 0;
      switch (kIcon[y / 2][x / 2]) {
        case '#': c = 0xFF1C3A78u; break;
        case '.': c = 0xFFFFFFFFu; break;
        case ':': c = 0xFFB8C8E8u; break;
      }
      argb[(size_t)y * kSize + x] = c;
    }
  Gdi_RegisterIconResource(103, argb.data(), kSize, kSize);
}

}  // namespace

void Res_RegisterImages() {
  RegisterIcon();
  RegisterScales();
}
