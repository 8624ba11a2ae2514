// The frame bitmap of the tests and the sample game.
#include "testkit/frame_bitmap.h"

#include <filesystem>
#include <fstream>

#include "testkit/bmp.h"

namespace testkit {

namespace {

// The border tiles take the top left 60 x 72 pixels; the marks lie below them in three columns of
// 80, which gives the width.
constexpr int kW = 240, kH = 168;

// Drops points outside the bitmap, so callers need no clipping of their own.
void Put(std::vector<uint32_t>& px, int x, int y, uint32_t c) {
  if (x >= 0 && x < kW && y >= 0 && y < kH) px[(size_t)y * kW + x] = c;
}

// Border tiles: a two-pixel line along the outer side of each edge tile, shaded inside.
void Tile(std::vector<uint32_t>& px, int column, int row) {
  const int x0 = column * 20, y0 = row * 24;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 20; ++x) {
      // The line sits inside the tile, not on its rim: in the left column it is x 6 and 7, with x
      // 0 to 5 left empty outside it.
      const bool left = column == 0 && x >= 6 && x < 8, right = column == 2 && x >= 12 && x < 14;
      const bool top = row == 0 && y >= 12 && y < 14, bottom = row == 2 && y >= 10 && y < 12;
      const bool inLeft = column == 0 ? x >= 6 : true, inRight = column == 2 ? x < 14 : true;
      const bool inTop = row == 0 ? y >= 12 : true, inBottom = row == 2 ? y < 12 : true;
      // Pixels beyond the line keep their 0, which also trims the lines where they meet in a
      // corner tile.
      if (!(inLeft && inRight && inTop && inBottom)) continue;
      if (left || right || top || bottom)
        Put(px, x0 + x, y0 + y, kFrameEdge);
      else if ((column != 1 || row != 1) &&
               ((column == 0 && x < 10) || (column == 2 && x >= 10) || (row == 0 && y < 16) ||
                (row == 2 && y >= 8)))
        Put(px, x0 + x, y0 + y, kFrameShade);
    }
}

// A filled triangle pointing up or down inside a 48 x 38 cell.
void Mark(std::vector<uint32_t>& px, int x0, int y0, bool up, uint32_t c) {
  for (int y = 0; y < 20; ++y) {
    // Rows widen by one pixel on each side, from 1 to 39 wide, or narrow the same way when
    // pointing down. The tip's column is x0 + 12, so x0 = 8 covers columns 1 to 39.
    const int half = up ? y : 19 - y;
    for (int x = 24 - half; x <= 24 + half; ++x) Put(px, x0 + x - 12, y0 + 9 + y, c);
  }
}

}  // namespace

std::vector<uint32_t> FrameBitmapPixels(int* width, int* height) {
  std::vector<uint32_t> px((size_t)kW * kH, 0);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      if (row != 1 || column != 1) Tile(px, column, row);
  // Each state gets an up mark and, 38 rows below, a down mark in the same colour.
  for (int state = 0; state < 3; ++state) {
    Mark(px, 8 + 80 * state, 88, true, kMarkColours[state]);
    Mark(px, 8 + 80 * state, 126, false, kMarkColours[state]);
  }
  *width = kW;
  *height = kH;
  return px;
}

bool WriteFrameBitmap(const std::string& gameDir) {
  int w, h;
  std::vector<uint32_t> px = FrameBitmapPixels(&w, &h);
  BmpDesc desc;
  desc.width = w;
  desc.height = h;
  desc.bitCount = 24;
  std::vector<uint8_t> bytes = WriteBmp(desc, px);
  // A folder that can't be made throws here, while a file that can't be opened makes the function
  // return false.
  std::filesystem::create_directories(gameDir + "/bmp");
  std::ofstream f(gameDir + "/bmp/frame.bmp", std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)f;
}

}  // namespace testkit
