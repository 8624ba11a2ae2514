// The adventure screen's test pictures.
#include "testkit/adventure_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/files.h"
#include "media/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/text.h"
#include "testkit/bmp.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"
#include "ui/frame.h"

namespace testkit {

namespace {

// The sprite folder of the program folder, made when missing.
std::string SpriteDir() {
  // The error_code overload does not throw; a folder that could not be made has to show in the
  // result of the write that follows.
  const std::string dir = GameDir() + "/sprite";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

uint32_t Rgb(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// Channels are scaled apart so none carries into its neighbour: 0xF0C8A0 at 0.5 gives 0x786450. A
// factor above 1 saturates at 255.
uint32_t Scale(uint32_t colour, double k) {
  return Rgb(((colour >> 16) & 0xFF) * k, ((colour >> 8) & 0xFF) * k, (colour & 0xFF) * k);
}

std::vector<uint8_t> Bmp24(const SpritePicture& p) {
  BmpDesc d;
  d.width = p.width;
  d.height = p.height;
  d.bitCount = 24;
  return WriteBmp(d, p.pixels);
}

// Draws Shift-JIS text of UTF-8 `word` into the picture through a DIB section of our GDI.
void DrawWord(SpritePicture* p, const std::string& word, int height, uint32_t colour) {
  std::string sjis;
  // Text that cannot be converted leaves the picture as it was.
  if (!sys::Utf8ToCp932(word, &sjis)) return;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = p->width;
  // A negative height makes the section top-down, the row order of p->pixels. With 32 bits a pixel
  // there is no row padding either, so a plain memcpy works both ways.
  info.bmiHeader.biHeight = -p->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dc || !dib || !bits) {
    if (dib) DeleteObject(dib);
    if (dc) DeleteDC(dc);
    return;
  }
  // The picture goes in first so the text is drawn over it. Both copies trust pixels to hold
  // exactly width x height entries; more would run past the section.
  std::memcpy(bits, p->pixels.data(), p->pixels.size() * 4);
  HGDIOBJ oldBitmap = SelectObject(dc, dib);
  LOGFONTA font = g_TextFont;
  font.lfHeight = height;
  font.lfWeight = 700;
  HFONT f = CreateFontIndirectA(&font);
  HGDIOBJ oldFont = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  // Counts bytes, not characters: a double-byte character takes two, each half the height wide.
  // One such character at height 72 on a 640 x 480 picture is 72 wide and starts at x = 284, y =
  // 144.
  const int n = static_cast<int>(sjis.size());
  const int x = (p->width - n * height / 2) / 2, y = (p->height - height) / 2 - 60;
  // The dark shadow is drawn first, 3 pixels down and right, so that the word itself covers it.
  SetTextColor(dc, 0x101010);
  TextOutA(dc, x + 3, y + 3, sjis.c_str(), n);
  // A COLORREF keeps red in the low byte, the reverse of the picture's 0xRRGGBB, hence the
  // repacking.
  SetTextColor(dc, RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  TextOutA(dc, x, y, sjis.c_str(), n);
  // GDI may batch its drawing, so it is flushed before the section's memory is read directly.
  GdiFlush();
  std::memcpy(p->pixels.data(), bits, p->pixels.size() * 4);
  // The top byte is unused in a BI_RGB section; clearing it keeps the pixels plain 0xRRGGBB.
  for (uint32_t& px : p->pixels) px &= 0xFFFFFF;
  // The old objects go back first, since a GDI object must not be deleted while selected into a
  // DC.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(f);
  DeleteObject(dib);
  DeleteDC(dc);
}

// A sprite picture with its anti-alias map built by the surface library, written beside it.
bool WriteAntiSprite(const std::string& spk, const std::string& pic, const SpritePicture& picture,
                     const SpriteFrameSpec& frame) {
  // Works in two passes, because the map can only be built from a loaded surface: the bitmap is
  // written and loaded back, then the sprite file is written with the map beside it.
  const std::string dir = SpriteDir();
  SpriteWriter w;
  w.Picture(pic + ".bmp", picture);
  if (!w.WriteAll(dir, "unused.spk")) return false;
  IDDSurface* s = nullptr;
  if (DD_LoadBitmap(ResolvePath(PATH_SPRITE, (pic + ".bmp").c_str()), 0, &s) != S_OK) return false;
  const bool made = s->CreateAntiMap() == S_OK;
  std::vector<uint8_t> map;
  // Copied out before Release, as the map is reached through the surface.
  if (made) map.assign(s->antiMap, s->antiMap + s->antiMapSize);
  s->Release();
  if (!made) return false;
  SpriteWriter sprite;
  sprite.Image(pic + ".bmp", 4).Frame(frame).Anim("stand", "s500p1").Extra(pic + ".ant", map);
  return sprite.WriteAll(dir, spk + ".spk");
}

}  // namespace

// Paints in layers, each over the last: gradient, six shapes, sun, word. Only the low two bits of
// the style count, so style 5 looks like style 1.
SpritePicture AdventureBackground(int style, const std::string& word) {
  SpritePicture p;
  p.width = 640;
  p.height = 480;
  p.pixels.resize(640 * 480);
  static const uint32_t kTop[] = {0x4060C0, 0x103818, 0x2080E0, 0x502060};
  static const uint32_t kBottom[] = {0xE0A060, 0x60A040, 0x003060, 0xF0C0A0};
  const uint32_t top = kTop[style & 3], bottom = kBottom[style & 3];
  for (int y = 0; y < 480; ++y) {
    // Dividing by 479 makes t exactly 1 on the last row, so both end colours appear unmixed.
    const double t = y / 479.0;
    const uint32_t row = Rgb(((top >> 16) & 0xFF) * (1 - t) + ((bottom >> 16) & 0xFF) * t,
                             ((top >> 8) & 0xFF) * (1 - t) + ((bottom >> 8) & 0xFF) * t,
                             (top & 0xFF) * (1 - t) + (bottom & 0xFF) * t);
    for (int x = 0; x < 640; ++x) p.pixels[static_cast<size_t>(y) * 640 + x] = row;
  }
  // Shapes: a row of houses, trees or waves by style, and a sun.
  for (int i = 0; i < 6; ++i) {
    const int cx = 50 + i * 110, base = 330 + (i % 2) * 20;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        bool in = false;
        switch (style & 3) {
          // A house: walls 70 wide, and above them a roof whose half width grows from 0 to 35 over
          // 50 rows; 25 rows below the tip it is 25 * 35 / 50 = 17.
          case 0: in = x >= cx - 35 && x < cx + 35 && y >= base - 90 && y < base + 60 &&
                       (y >= base - 40 || std::abs(x - cx) < (y - (base - 90)) * 35 / 50);
                  break;
          // A tree: the slope is multiplied out to avoid a division. 100 rows below the tip, |x -
          // cx| * 150 < 4500 leaves a half width of 30. The second part is the trunk.
          case 1: in = (y >= base - 150 && y < base + 40 && std::abs(x - cx) * 150 < (y - (base - 150)) * 45) ||
                       (y >= base + 40 && y < base + 80 && std::abs(x - cx) < 8);
                  break;
          // A wave: the upper edge swings 12 pixels about its mean and the lower one is flat.
          // Later waves lie 25 lower and paint over the ones before.
          case 2: in = y > 300 + 12 * std::sin((x + i * 40) / 30.0) + i * 25 && y < 320 + i * 25; break;
          default: in = (x - cx) * (x - cx) + (y - base) * (y - base) < 900; break;
        }
        if (in) p.pixels[static_cast<size_t>(y) * 640 + x] = Scale(kBottom[(style + 1 + i) & 3], 0.55 + 0.07 * i);
      }
  }
  for (int y = 40; y < 120; ++y)
    for (int x = 500; x < 580; ++x)
      if ((x - 540) * (x - 540) + (y - 80) * (y - 80) < 1600) p.pixels[static_cast<size_t>(y) * 640 + x] = 0xFFF0A0;
  if (!word.empty()) DrawWord(&p, word, 72, 0xFFFFFF);
  return p;
}

bool PutBmp(const std::string& name, const SpritePicture& picture) {
  return PutGameFile("bmp/" + name + ".bmp", Bmp24(picture));
}

bool PutBackground(const std::string& name, int style, const std::string& word) {
  return PutBmp(name, AdventureBackground(style, word));
}

// Writes the figure as a bitmap, anti-alias map and sprite file of the same name. The frame's
// offsets are minus half the width and minus the full height.
bool PutFigure(const std::string& name, uint32_t colour) {
  SpritePicture p;
  p.width = 160;
  p.height = 360;
  p.pixels.assign(160 * 360, 0);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 160; ++x) {
      // Half a pixel is added to measure from pixel centres, which keeps the figure symmetric:
      // columns 79 and 80 give -0.5 and 0.5.
      const double dx = x + 0.5 - 80;
      const double head = std::hypot(dx, y + 0.5 - 55) / 38;
      // Grows from 30 at row 100 to about 76.6 at row 359, within the 80 available. Above row 100
      // it is 0, so the body test fails and the shading below never divides by 0.
      const double half = y < 100 ? 0 : 30 + (y - 100) * 0.18;  // the body widens downwards
      const bool body = y >= 95 && std::abs(dx) < half;
      if (head < 1) p.pixels[static_cast<size_t>(y) * 160 + x] = Scale(0xF0C8A0, 1.0 - 0.3 * head);
      else if (body) p.pixels[static_cast<size_t>(y) * 160 + x] = Scale(colour, 1.0 - 0.5 * std::abs(dx) / half);
    }
  return WriteAntiSprite(name, name, p, {0, 1, 0, 0, 160, 360, -80, -360});
}

bool PutFace(const std::string& name, uint32_t colour) {
  SpritePicture p;
  p.width = 150;
  p.height = 150;
  p.pixels.assign(150 * 150, 0);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 150; ++x) {
      // Distance scaled so that 1 is the rim of the face, 60 pixels from its centre.
      const double r = std::hypot(x + 0.5 - 75, y + 0.5 - 70) / 60;
      // Taking the absolute value first mirrors one eye, 22 pixels off the middle, to both sides.
      const bool eye = std::hypot(std::abs(x + 0.5 - 75) - 22, y + 0.5 - 60) < 7;
      const bool hair = y < 45 && r < 1.15;
      uint32_t& px = p.pixels[static_cast<size_t>(y) * 150 + x];
      // Hair is tested first so that it covers the forehead; it reaches 1.15 radii, a little
      // beyond the face.
      if (hair) px = Scale(colour, 0.8);
      else if (eye && r < 1) px = 0x302020;
      else if (r < 1) px = Scale(0xF0C8A0, 1.0 - 0.25 * r);
    }
  return WriteAntiSprite(name, name, p, {0, 1, 0, 0, 150, 150, 4, -160});
}

bool PutShade(int height) {
  SpritePicture p;
  p.width = 640;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(640) * height);
  for (int y = 0; y < height; ++y) {
    // Runs from white on the top row to black on the bottom one; at height 256, row y is 255 - y.
    // A single row would divide by 0 and is made black instead.
    const uint32_t g = static_cast<uint32_t>(255 - (height > 1 ? y * 255 / (height - 1) : 255));
    for (int x = 0; x < 640; ++x) p.pixels[static_cast<size_t>(y) * 640 + x] = g << 16 | g << 8 | g;
  }
  return PutBmp("shade", p);
}

// Sixteen 16 x 16 tiles, eight across and two down, the layout DitherStep cuts by width / 8 and
// height / 2. Magenta marks what the old picture loses; 0 is the key there and marks nothing.
SpritePicture DitherTiles() {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  SpritePicture p;
  p.width = 128;
  p.height = 32;
  p.pixels.assign(128 * 32, 0);
  for (int n = 0; n < 16; ++n)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int threshold = kBayer[y % 4][x % 4] * 16 + kBayer[y / 4][x / 4];
        // Each tile contains the marks of the one before plus 16 more. Tile 0 marks the 16 pixels
        // where the first table entry is 0, tile 15 all 256.
        if (threshold < (n + 1) * 16)
          p.pixels[static_cast<size_t>((n / 8) * 16 + y) * 128 + (n % 8) * 16 + x] = 0xFF00FF;
      }
  return p;
}

// Other sizes give a solid magenta picture, for trying tile sizes: DitherStep refuses a width
// below 8 or a height below 2, and any larger one uncovers everything with its first tile.
bool PutDither(int width, int height) {
  if (width == 128 && height == 32) return PutBmp("dither", DitherTiles());
  SpritePicture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * height, 0xFF00FF);
  return PutBmp("dither", p);
}

bool PutWaitCursor() {
  SpritePicture p;
  p.width = 72;
  p.height = 24;
  p.pixels.assign(72 * 24, 0);
  for (int f = 0; f < 3; ++f)  // open, half shut, shut
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const double r = std::hypot(x + 0.5 - 12, y + 0.5 - 12);
        uint32_t& px = p.pixels[static_cast<size_t>(y) * 72 + f * 24 + x];
        if (r < 11) px = 0xE8E8F0;
        const double lid = f == 0 ? -12 : f == 1 ? 0 : 12;
        if (r < 6 && y + 0.5 - 12 > lid - 12 + 6) px = 0x2040C0;
        if (f == 2 && std::abs(y + 0.5 - 12) < 1.5 && r < 10) px = 0x404040;
      }
  SpriteWriter w;
  w.Image("dibo.bmp", 0).Picture("dibo.bmp", p);
  // Frames are numbered from 1, and the animation strings below pick them by these numbers, so the
  // two must change together.
  for (int f = 0; f < 3; ++f) w.Frame({0, static_cast<uint16_t>(f + 1), static_cast<int16_t>(f * 24), 0, 24, 24, -12, -12});
  w.Anim("awake", "s90p3,2,1").Anim("dibo", "s250p1,1,1,2").Anim("goodnight", "s90p1,2,3").Anim("sleep", "s400p3");
  return w.WriteAll(SpriteDir(), "dibo.spk");
}

bool PutFlowers() {
  SpritePicture p;
  p.width = 112;
  p.height = 24;
  p.pixels.assign(112 * 24, 0);
  for (int f = 0; f < 4; ++f) {
    // Steps of 45 degrees. The petal is an ellipse and looks the same after half a turn, so four
    // frames make a full cycle.
    const double a = f * 3.14159265 / 4;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
        // Turns the pixel into the petal's own axes, where the ellipse test has half axes of 7 and
        // about 3.5.
        const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
        if (u * u / 49 + v * v / 12 < 1) p.pixels[static_cast<size_t>(y) * 112 + f * 16 + x] = Rgb(250, 170 + 10 * f, 200);
      }
  }
  for (int f = 0; f < 2; ++f)
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const bool shaft = std::abs(x - 12) < 3 && y < 14;
        // The head loses a pixel on each side per row, from 19 wide at row 12 to the single tip
        // pixel at row 21.
        const bool head = y >= 12 && y < 22 && std::abs(x - 12) < 22 - y;
        if (shaft || head) p.pixels[static_cast<size_t>(y) * 112 + 64 + f * 24 + x] = f ? 0xFFE040 : 0xFF8020;
      }
  SpriteWriter w;
  w.Image("flower.bmp", 0).Picture("flower.bmp", p);
  for (int f = 0; f < 4; ++f) w.Frame({0, static_cast<uint16_t>(f + 1), static_cast<int16_t>(f * 16), 0, 16, 16, -8, -8});
  // The arrows follow the four petals in the sheet, from x = 4 * 16 = 64, and in the numbering, as
  // frames 5 and 6.
  for (int f = 0; f < 2; ++f) w.Frame({0, static_cast<uint16_t>(f + 5), static_cast<int16_t>(64 + f * 24), 0, 24, 24, -12, -24});
  w.Anim("petal", "s120p1-4").Anim("arrow", "s100p5,6,5,6,5,6");
  return w.WriteAll(SpriteDir(), "flower.spk");
}

bool PutAdventureFiles() {
  SpritePicture sign;
  sign.width = 200;
  sign.height = 100;
  sign.pixels.assign(200 * 100, 0);
  // A checkerboard of 20-pixel squares inside a 10-pixel border left at 0; the squares count from
  // the picture's edge, so the outer ones are cut in half.
  for (int y = 10; y < 90; ++y)
    for (int x = 10; x < 190; ++x) sign.pixels[static_cast<size_t>(y) * 200 + x] = (x / 20 + y / 20) % 2 ? 0xC08040 : 0x804020;
  // The chain stops at the first failure, so on false the later files may be missing.
  return PutBackground("town", 0, "町") && PutBackground("forest", 1, "森") && PutBackground("sea", 2) &&
         PutBmp("sign", sign) && PutFigure("girl", 0xD04070) && PutFigure("boy", 0x3060D0) &&
         PutFace("girlface", 0xD04070) && PutShade() && PutDither() && PutWaitCursor() && PutFlowers();
}

}  // namespace testkit
