// Cursors 101 (empty: the pointer hidden), 123 (the ordinary pointer, hot spot top left) and
// 106 (the pointer over something clickable, hot spot at the finger tip), drawn as text art.
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "res/resources.h"

namespace {

// '#' black outline, '.' white fill, anything else transparent.
const char* const kArrow[] = {
    "#           ",
    "##          ",
    "#.#         ",
    "#..#        ",
    "#...#       ",
    "#....#      ",
    "#.....#     ",
    "#......#    ",
    "#.......#   ",
    "#........#  ",
    "#.....#####",
    "#..#..#     ",
    "#.# #..#    ",
    "##  #..#    ",
    "#    #..#   ",
    "     #..#   ",
    "      ##    ",
};

const char* const kHand[] = {
    "        ##        ",
    "       #..#       ",
    "       #..#       ",
    "       #..#       ",
    "       #..###     ",
    "       #..#..###  ",
    "    ## #..#..#..##",
    "   #..##..#..#..#.#",
    "   #...#........#.#",
    "    #..#..........#",
    "     #............#",
    "     #...........# ",
    "      #..........# ",
    "      #.........#  ",
    "       #........#  ",
    "       #........#  ",
    "       ##########  ",
};

template <size_t N>
void Register(int id, const char* const (&art)[N], int hotX, int hotY) {
  int w = 0;
  for (const char* row : art) {
    int n = 0;
    while (row[n]) ++n;
    if (n > w) w = n;
  }
  const int h = (int)N;
  std::vector<uint32_t> argb((size_t)w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; art[y][x]; ++x) {
      if (art[y][x] == '#') argb[(size_t)y * w + x] = 0xFF000000u;
      if (art[y][x] == '.') argb[(size_t)y * w + x] = 0xFFFFFFFFu;
    }
  Gdi_RegisterCursorResource(id, argb.data(), w, h, hotX, hotY);
}

}  // namespace

void Res_RegisterCursors() {
  static const uint32_t kEmpty[1] = {0};
  Gdi_RegisterCursorResource(101, kEmpty, 1, 1, 0, 0);
  Register(123, kArrow, 0, 0);
  Register(106, kHand, 9, 0);
}
