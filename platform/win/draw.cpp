// Our own drawing of frames, captions, menus and controls: rectangles and lines straight into
// XRGB8888 surfaces, text through GDI.
#include <algorithm>
#include <cstring>

#include "platform/win/internal.h"

namespace win {

namespace {

// Fills shapes and draws labels with access keys on a Canvas, in coordinates relative to its
// origin. Each pixel write adds the origin first and then tests the clip, which is in surface
// pixels. Frames and key underlines are built from PaintRect.
inline void Put(const Canvas& c, int x, int y, uint32_t rgb) {
  x += c.ox;
  y += c.oy;
  if (x < c.clip.left || y < c.clip.top || x >= c.clip.right || y >= c.clip.bottom) return;
  c.px[(size_t)y * c.w + x] = rgb;
}

}  // namespace

void PaintRect(const Canvas& c, int x, int y, int w, int h, uint32_t rgb) {
  if (!c.px) return;
  // The shape is cut to the clip once, before the loops: x = -3, w = 10 at origin 0 fills columns
  // 0 to 6.
  int x0 = std::max<int>(x + c.ox, c.clip.left), x1 = std::min<int>(x + w + c.ox, c.clip.right);
  int y0 = std::max<int>(y + c.oy, c.clip.top), y1 = std::min<int>(y + h + c.oy, c.clip.bottom);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) c.px[(size_t)yy * c.w + xx] = rgb;
}

void PaintFrame(const Canvas& c, int x, int y, int w, int h, uint32_t rgb) {
  // With w = 0 the edge strips below would still paint columns x and x - 1.
  if (w <= 0 || h <= 0) return;
  PaintRect(c, x, y, w, 1, rgb);
  PaintRect(c, x, y + h - 1, w, 1, rgb);
  PaintRect(c, x, y, 1, h, rgb);
  PaintRect(c, x + w - 1, y, 1, h, rgb);
}

void PaintLine(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t rgb) {
  if (!c.px) return;
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    Put(c, x0, y0, rgb);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use the error from before this step, so a diagonal move can change x and y
    // together.
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// Strips markers just as DrawMnemonicText does, so layout matches the drawn width.
int MnemonicTextWidth(const char* s) {
  std::string plain;
  for (const char* p = s; p && *p; ++p) {
    if (*p == '&') {
      if (p[1] == '&') plain += '&', ++p;
      continue;
    }
    plain += *p;
  }
  return TextWidth(plain.c_str(), (int)plain.size());
}

void DrawMnemonicText(const Canvas& c, int x, int y, const char* s, uint32_t rgb) {
  std::string plain;
  int underline = -1;
  for (const char* p = s; p && *p; ++p) {
    if (*p == '&') {
      if (p[1] == '&') {
        plain += '&';
        ++p;
      } else if (p[1]) {
        // A byte index into the stripped text: "A&&B&C" gives "A&BC" and 3.
        underline = (int)plain.size();
      }
      continue;
    }
    plain += *p;
  }
  PaintText(c, x, y, plain.c_str(), (int)plain.size(), rgb);
  if (underline >= 0) {
    int ux = x + TextWidth(plain.c_str(), underline);
    int uw = TextWidth(plain.c_str() + underline, 1);
    PaintRect(c, ux, y + TextHeight(), uw, 1, rgb);
  }
}

}  // namespace win
