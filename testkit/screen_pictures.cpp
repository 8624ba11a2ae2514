// The screen pictures: a GDI canvas, the title and gallery pages, CGs, ending pictures, the
// town picture and plate, and the sprite files of the logo and the town map.
#include "testkit/screen_pictures.h"

#include <cstring>
#include <filesystem>

#include "platform/gdi/gdi.h"
#include "platform/sys/text.h"
#include "scenario/gallery.h"
#include "testkit/bmp.h"
#include "testkit/sprite_writer.h"
#include "ui/frame.h"

namespace testkit {

namespace {

// Draws the pictures and saves them as BMP files under bmp, or hands their pixels to a sprite
// writer for the files under sprite. Everything is drawn on a Canvas, whose bitmap is reached in
// two ways: rectangles are written straight into its memory, while text goes through the device
// context into the same memory. Later drawing covers earlier drawing, so faces come before their
// frames and captions. The writers return false at the first failure and leave the files already
// written in place.
COLORREF Ref(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Success is judged by the error code, because create_directories also returns false when the
// folder is already there.
bool Dir(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec;
}

std::string Bmp(const std::string& gameDir, const std::string& name) { return gameDir + "/bmp/" + name + ".bmp"; }

std::string Two(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// Copies the pixels as they are at this moment, so call it only after the last drawing on the
// canvas.
SpritePicture ToSprite(const Canvas& c) {
  SpritePicture p;
  p.width = c.Width();
  p.height = c.Height();
  p.pixels = c.Pixels();
  return p;
}

}  // namespace

// If the bitmap cannot be made, bits_ stays null: Fill then does nothing, At gives 0 and Pixels
// gives black, so the canvas can still be used without a crash.
Canvas::Canvas(int width, int height, uint32_t background) : width_(width), height_(height) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes row 0 the top one. With 32 bits a pixel the rows have no padding,
  // which is why pixel (x, y) is simply bits_[y * width + x].
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  dc_ = dc;
  bitmap_ = bitmap;
  bits_ = static_cast<uint32_t*>(bits);
  // The bitmap that came with the DC is kept, because the destructor has to put it back.
  if (dc && bitmap) old_ = SelectObject(dc, bitmap);
  Fill(0, 0, width, height, background);
}

// The order matters: GDI does not delete a bitmap while it is selected into a DC, so the first one
// is selected again before ours is deleted, and the DC goes last.
Canvas::~Canvas() {
  HDC dc = static_cast<HDC>(dc_);
  if (dc && old_) SelectObject(dc, static_cast<HGDIOBJ>(old_));
  if (bitmap_) DeleteObject(static_cast<HGDIOBJ>(bitmap_));
  if (dc) DeleteDC(dc);
}

// Right and bottom are exclusive and the rectangle is clipped to the canvas: Fill(-5, 0, 3, 1, c)
// sets x 0 to 2 of row 0. An empty or reversed rectangle sets nothing.
void Canvas::Fill(int l, int t, int r, int b, uint32_t colour) {
  if (!bits_) return;
  for (int y = t < 0 ? 0 : t; y < b && y < height_; ++y)
    for (int x = l < 0 ? 0 : l; x < r && x < width_; ++x) bits_[(size_t)y * (size_t)width_ + (size_t)x] = colour & 0xFFFFFF;
}

// The outline lies inside the rectangle, so for 0 to 80 the right edge is column 79 and a frame
// exactly covers the border of a Fill with the same corners.
void Canvas::Frame(int l, int t, int r, int b, uint32_t colour) {
  Fill(l, t, r, t + 1, colour);
  Fill(l, b - 1, r, b, colour);
  Fill(l, t, l + 1, b, colour);
  Fill(r - 1, t, r, b, colour);
}

namespace {

// Runs `draw` with the Shift-JIS text and the in-game font of that height selected into dc.
template <class F>
void WithText(HDC dc, const std::string& utf8, int height, bool bold, F&& draw) {
  std::string sjis;
  // With no DC, or text that has no Shift-JIS form, `draw` is not called at all: Text then leaves
  // the canvas as it was.
  if (!dc || !sys::Utf8ToCp932(utf8, &sjis)) return;
  // A copy, so the height and weight set here do not change the game's own font.
  LOGFONTA lf = g_TextFont;
  lf.lfHeight = height;
  lf.lfWeight = bold ? 700 : 400;
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  draw(sjis);
  // The font must be out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

void Canvas::Text(int x, int y, const std::string& utf8, int height, uint32_t colour, bool bold) {
  HDC dc = static_cast<HDC>(dc_);
  WithText(dc, utf8, height, bold, [&](const std::string& sjis) {
    // Transparent, so that the button face drawn earlier shows between the strokes.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Ref(colour));
    // The length is in Shift-JIS bytes, not characters: "ＣＧ" counts as 4.
    TextOutA(dc, x, y, sjis.c_str(), (int)sjis.size());
  });
}

// Works in two passes: the first only measures the text with the same font, the second draws it
// through Text. A caption 36 wide in a button from 162 to 242 starts at 162 + (80 - 36) / 2 = 184.
// A caption wider than its rectangle is not cut and sticks out on both sides.
void Canvas::TextIn(int l, int t, int r, int b, const std::string& utf8, int height, uint32_t colour, bool bold) {
  HDC dc = static_cast<HDC>(dc_);
  SIZE size = {0, 0};
  WithText(dc, utf8, height, bold,
           [&](const std::string& sjis) { GetTextExtentPoint32A(dc, sjis.c_str(), (int)sjis.size(), &size); });
  Text(l + (r - l - size.cx) / 2, t + (b - t - size.cy) / 2, utf8, height, colour, bold);
}

// A point outside the canvas reads as 0, the same as black.
uint32_t Canvas::At(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return bits_[(size_t)y * (size_t)width_ + (size_t)x] & 0xFFFFFF;
}

std::vector<uint32_t> Canvas::Pixels() const {
  std::vector<uint32_t> p((size_t)width_ * (size_t)height_, 0);
  if (bits_)
    for (size_t i = 0; i < p.size(); ++i) p[i] = bits_[i] & 0xFFFFFF;
  return p;
}

bool Canvas::Save(const std::string& path) const {
  if (!Dir(std::filesystem::path(path).parent_path().string())) return false;
  BmpDesc d;
  d.width = width_;
  d.height = height_;
  d.bitCount = 24;
  const std::vector<uint8_t> bytes = WriteBmp(d, Pixels());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

// The remainders keep red and green within 0x30 to 0x9F and blue within 0x40 to 0x9F, so no
// channel spills into the next. Sheet 1, thumbnail 2 gives 0x30 + 37, 0x30 + 46 and 0x40 + 39,
// which is 0x555E67.
uint32_t ThumbColour(int sheet, int i) {
  const uint32_t r = 0x30 + (uint32_t)((sheet * 37) % 0x70);
  const uint32_t g = 0x30 + (uint32_t)((i * 23) % 0x70);
  const uint32_t b = 0x40 + (uint32_t)(((sheet + i) * 13) % 0x60);
  return r << 16 | g << 8 | b;
}

namespace {

// A page's background: a dark wash with its heading at the top left.
void Page(Canvas* c, uint32_t base, const std::string& heading) {
  for (int y = 0; y < 480; ++y) {
    // Rises from 0 at the top to 39 in row 479. Each channel of `base` must stay at or below 0xD8,
    // or the sum would carry into its neighbour.
    const uint32_t k = (uint32_t)(y * 0x28 / 480);
    const uint32_t r = ((base >> 16) & 0xFF) + k, g = ((base >> 8) & 0xFF) + k, b = (base & 0xFF) + k;
    c->Fill(0, y, 640, y + 1, r << 16 | g << 8 | b);
  }
  c->Text(16, 6, heading, 22, 0xF0F0F0, true);
}

// Used for both the unlit and the lit buttons, which keeps the two sets in the same order.
const char* const kPageButtonCaptions[3] = {"前へ", "戻る", "次へ"};

// The three page buttons as the page shows them, at their screen rectangles.
void PageButtonsUnlit(Canvas* c, int top) {
  // The steps are uneven, 118 and then 114, so the positions are listed and not computed.
  const int lefts[3] = {162, 280, 394};
  for (int k = 0; k < 3; ++k) {
    c->Fill(lefts[k], top, lefts[k] + 80, top + 64, kPageButton);
    c->Frame(lefts[k], top, lefts[k] + 80, top + 64, 0x808080);
    c->TextIn(lefts[k], top, lefts[k] + 80, top + 64, kPageButtonCaptions[k], 18, 0xC0C0C0, true);
  }
}

// The parts picture: three lit page buttons, then the locked picture.
bool Parts(const std::string& path, int width, int lockedW, int lockedH) {
  // At least 64 high to hold the buttons. The width must be 240 for the three buttons plus
  // lockedW: 336 for 96 and 368 for 128.
  Canvas c(width, lockedH > 64 ? lockedH : 64);
  for (int k = 0; k < 3; ++k) {
    c.Fill(k * 80, 0, k * 80 + 80, 64, kPageButtonLit);
    c.Frame(k * 80, 0, k * 80 + 80, 64, 0xFFFFFF);
    c.TextIn(k * 80, 0, k * 80 + 80, 64, kPageButtonCaptions[k], 18, 0x202020, true);
  }
  c.Fill(240, 0, 240 + lockedW, lockedH, kLockedSlot);
  c.Frame(240, 0, 240 + lockedW, lockedH, 0x505050);
  c.TextIn(240, 0, 240 + lockedW, lockedH, "？", 28, 0x707070, true);
  return c.Save(path);
}

bool Sheet(const std::string& path, int sheet, int columns, int rows, int w, int h, int count) {
  // Cells are filled row by row without gaps: with five columns of 96 x 72, i = 7 lands at (192,
  // 72), and on sheet 0 it is captioned "1-8", counted from 1.
  Canvas c(columns * w, rows * h);
  for (int i = 0; i < count && i < columns * rows; ++i) {
    const int x = (i % columns) * w, y = (i / columns) * h;
    c.Fill(x, y, x + w, y + h, ThumbColour(sheet, i));
    c.Frame(x, y, x + w, y + h, 0x101010);
    c.TextIn(x, y, x + w, y + h, std::to_string(sheet + 1) + "-" + std::to_string(i + 1), 16, 0x101010, true);
  }
  return c.Save(path);
}

bool TitlePicture(const std::string& gameDir) {
  Canvas c(640, 480);
  Page(&c, 0x101830, "");
  c.Text(40, 150, "クイロン", 64, 0xF0E0B0, true);
  c.Text(44, 230, "― 羽根ペンの物語 ―", 22, 0xC0C0D0);
  const char* const captions[6] = {"はじめから", "つづきから", "ＣＧモード", "回想モード", "音楽鑑賞", "終了"};
  for (int k = 0; k < 6; ++k) {
    // Buttons are 46 high at a step of 48, leaving two pixels between them; the last runs from 268
    // to 314.
    const int top = 28 + 48 * k;
    c.Fill(372, top, 610, top + 46, kTitleButton);
    c.Frame(372, top, 610, top + 46, 0x8090B0);
    c.TextIn(372, top, 610, top + 46, captions[k], 22, 0xF0F0F0, true);
  }
  return c.Save(Bmp(gameDir, "title"));
}

// A gallery page picture: its slots framed in a grid, its page buttons unlit.
bool GalleryPage(const std::string& path, uint32_t base, const std::string& heading, int slots, int columns,
                 int w, int h, int left, int top, int stepX, int stepY, uint32_t frame, int buttonsTop) {
  Canvas c(640, 480);
  Page(&c, base, heading);
  for (int i = 0; i < slots; ++i) {
    const int x = (i % columns) * stepX + left, y = (i / columns) * stepY + top;
    // The outline is drawn two pixels out, so a w x h thumbnail laid at (x, y) does not cover it.
    // On the CG page, slot 6 is at (160, 128).
    c.Frame(x - 2, y - 2, x + w + 2, y + h + 2, frame);
  }
  PageButtonsUnlit(&c, buttonsTop);
  return c.Save(path);
}

std::string TrackName(int i) { return "第" + Two(i + 1) + "曲　" + (i % 2 ? "風の街" : "夜明けの歌"); }

// Draws each track twice: dim on the page, where the cells have gaps, and lit on a sheet, where
// the same 200 x 32 cells are packed. Track index 13 is at (248, 144) on the page and (200, 96) on
// the sheet. The text offset of (8, 7) is the same in both, so a lit cell laid over its dim one
// lines up.
bool MusicPages(const std::string& gameDir) {
  Canvas page(640, 480);
  Page(&page, 0x181828, "音楽鑑賞");
  Canvas sheet(400, 320);
  for (int i = 0; i < 20; ++i) {
    const int x = (i / 10) * 216 + 32, y = (i % 10) * 40 + 24;
    page.Fill(x, y, x + 200, y + 32, 0x283048);
    page.Text(x + 8, y + 7, TrackName(i), 16, 0xB0B0C0);
    const int sx = (i / 10) * 200, sy = (i % 10) * 32;
    sheet.Fill(sx, sy, sx + 200, sy + 32, kTrackLit);
    sheet.Text(sx + 8, sy + 7, TrackName(i), 16, 0x101010, true);
  }
  page.Fill(200, 416, 280, 480, kPageButton);
  page.TextIn(200, 416, 280, 480, "戻る", 18, 0xC0C0C0, true);
  Canvas parts(80, 64);
  parts.Fill(0, 0, 80, 64, kPageButtonLit);
  parts.TextIn(0, 0, 80, 64, "戻る", 18, 0x202020, true);
  return page.Save(Bmp(gameDir, "mu_a")) && parts.Save(Bmp(gameDir, "mu_b")) && sheet.Save(Bmp(gameDir, "musam"));
}

// An FNV-1a hash of the name's bytes, so a name gets the same colour on each run. The byte is
// taken as unsigned so that characters above 127 do not extend their sign, and each channel ends
// up within 0x40 to 0xBF.
uint32_t NameColour(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char ch : name) h = (h ^ (uint8_t)ch) * 16777619u;
  return ((0x40 + (h & 0x7F)) << 16) | ((0x40 + ((h >> 8) & 0x7F)) << 8) | (0x40 + ((h >> 16) & 0x7F));
}

}  // namespace

bool WriteTitlePictures(const std::string& gameDir) {
  // The slot counts, columns and cell sizes given here must agree with those given to Sheet and
  // Parts below, or the thumbnails and the locked picture would not fit the page's frames.
  if (!TitlePicture(gameDir) || !MusicPages(gameDir) ||
      !GalleryPage(Bmp(gameDir, "cg_a"), 0x182818, "ＣＧモード", 20, 5, 96, 72, 48, 40, 112, 88, 0x90A090, 391) ||
      !GalleryPage(Bmp(gameDir, "re_a"), 0x281818, "回想モード", 9, 3, 128, 96, 88, 32, 168, 128, 0xA09090, 413))
    return false;
  if (!Parts(Bmp(gameDir, "cg_b"), 336, 96, 72) || !Parts(Bmp(gameDir, "re_b"), 368, 128, 96)) return false;
  for (int s = 0; s < 6; ++s) {
    if (!Sheet(Bmp(gameDir, "cgsam" + Two(s + 1)), s, 5, 4, 96, 72, 20)) return false;
    if (!Sheet(Bmp(gameDir, "resam" + Two(s + 1)), s, 3, 3, 128, 96, 9)) return false;
  }
  return true;
}

bool WriteCgPictures(const std::string& gameDir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    Canvas c(640, 480, NameColour(name));
    c.Fill(40, 380, 600, 440, 0x101010);
    c.TextIn(40, 380, 600, 440, "ＣＧ " + name, 28, 0xF0F0F0, true);
    if (!c.Save(Bmp(gameDir, name))) return false;
  }
  return true;
}

bool WriteAllCgPictures(const std::string& gameDir) {
  std::vector<std::string> names;
  // Table entries named "*" get no picture.
  for (const CgName& cg : g_CgNames)
    if (std::strcmp(cg.name, "*") != 0) names.push_back(cg.name);
  return WriteCgPictures(gameDir, names);
}

bool WriteEndingPictures(const std::string& gameDir, int ending) {
  // Numbers outside 2 to 6 are clamped, so 0 writes the pictures of ending 2 and 9 those of ending
  // 6.
  const int h = ending < 2 ? 2 : ending > 6 ? 6 : ending;
  for (int k = 1; k <= 9; ++k) {
    Canvas c(144, 176, ((uint32_t)(0x20 * h) << 16) | ((uint32_t)(0x18 * k) << 8) | 0x60);
    c.TextIn(0, 60, 144, 116, "エンド" + std::to_string(h) + "-" + std::to_string(k), 18, 0xFFFFFF, true);
    // The name holds the ending less one, then the picture: ending 2, picture 9 is "y019".
    if (!c.Save(Bmp(gameDir, "y0" + std::to_string(h - 1) + std::to_string(k)))) return false;
  }
  return true;
}

bool WriteTownPicture(const std::string& gameDir, const std::string& name) {
  Canvas c(640, 480, 0x507850);
  c.Fill(0, 220, 640, 260, 0xA09070);
  c.Fill(300, 0, 340, 480, 0xA09070);
  // The blocks alternate between y 90 and y 310. They are drawn after the two bands, so the third
  // one, x 260 to 320, covers part of the vertical band.
  for (int i = 0; i < 6; ++i) c.Fill(60 + i * 100, 90 + (i % 2) * 220, 120 + i * 100, 150 + (i % 2) * 220, 0x805040);
  c.Text(16, 440, "港町ミルデ", 22, 0xF0F0F0, true);
  return c.Save(Bmp(gameDir, name));
}

bool WriteMapPlate(const std::string& gameDir) {
  Canvas c(240, 28);
  // Two overlapping rectangles leave a 4 x 4 square of background 0 at each corner, which gives
  // the plate its cut corners.
  c.Fill(4, 0, 236, 28, kPlateShade);
  c.Fill(0, 4, 240, 24, kPlateShade);
  return c.Save(Bmp(gameDir, "mapsym"));
}

bool WriteScreenSprites(const std::string& gameDir) {
  const std::string dir = gameDir + "/sprite";
  if (!Dir(dir)) return false;
  {  // the logo (three looks, 200 x 80) and the figure (five poses, 32 x 40)
    Canvas c(600 + 160, 80);
    const uint32_t looks[3] = {0x2050C0, 0x40A040, 0xC04020};
    for (int k = 0; k < 3; ++k) {
      c.Fill(k * 200 + 4, 8, k * 200 + 196, 72, looks[k]);
      c.TextIn(k * 200, 8, k * 200 + 200, 72, "QUILLON", 34, 0xFFFFFF, true);
    }
    const uint32_t poses[5] = {0xE0A020, 0xE06020, 0xE0C060, 0xF04080, 0x80A0E0};
    for (int k = 0; k < 5; ++k) {
      const int x = 600 + k * 32;
      c.Fill(x + 6, 4, x + 26, 24, 0xF0D0B0);  // head
      c.Fill(x + 4, 24, x + 28, 40, poses[k]);
    }
    SpriteWriter w;
    w.Image("tsl.bmp", 0).Picture("tsl.bmp", ToSprite(c));
    // In every block of this function the number at the end of an animation string repeats the
    // number given to its frame, and the last two frame values are minus half the size, except for
    // the clock's.
    for (int k = 0; k < 3; ++k) w.Frame({0, (uint16_t)(k + 1), (int16_t)(k * 200), 0, 200, 80, -100, -40});
    // The figures continue the numbering at 4, after the three logos, and begin at x = 600, where
    // the logos end.
    for (int k = 0; k < 5; ++k) w.Frame({0, (uint16_t)(k + 4), (int16_t)(600 + k * 32), 0, 32, 40, -16, -20});
    w.Anim("logo0", "s100p1").Anim("logo1", "s100p2").Anim("logo2", "s100p3");
    w.Anim("enter", "s100p4").Anim("land", "s100p5").Anim("stand", "s100p6").Anim("pinch", "s100p7").Anim("rest", "s100p8");
    if (!w.WriteAll(dir, "tsl.spk")) return false;
  }
  {  // the marks: three arrows, a notice and a plain place
    Canvas c(160, 32);
    const char* const glyphs[5] = {"↑", "→", "←", "！", "●"};
    const uint32_t colours[5] = {0xF0F040, 0xF0F040, 0xF0F040, 0xF04040, 0x40C0F0};
    for (int k = 0; k < 5; ++k) {
      c.Fill(k * 32 + 2, 2, k * 32 + 30, 30, 0x202020);
      c.TextIn(k * 32, 0, k * 32 + 32, 32, glyphs[k], 22, colours[k], true);
    }
    SpriteWriter w;
    w.Image("mark.bmp", 0).Picture("mark.bmp", ToSprite(c));
    // Tied to the glyphs and colours by position, and the arrows are not in number order: "arrow2"
    // points up, "arrow3" right and "arrow1" left. Reorder all three arrays together.
    const char* const labels[5] = {"arrow2", "arrow3", "arrow1", "notice", "move"};
    for (int k = 0; k < 5; ++k) {
      w.Frame({0, (uint16_t)(k + 1), (int16_t)(k * 32), 0, 32, 32, -16, -16});
      w.Anim(labels[k], "s100p" + std::to_string(k + 1));
    }
    if (!w.WriteAll(dir, "mark.spk")) return false;
  }
  {  // seven faces, one per slot ("face%02d" of 2n - 3)
    Canvas c(7 * 36, 36);
    const char* const names[7] = {"ア", "イ", "ウ", "エ", "オ", "カ", "キ"};
    SpriteWriter w;
    for (int n = 0; n < 7; ++n) {
      // Even the seventh face, 0xF0C0A0 - 0x603060 = 0x909040, subtracts without a borrow between
      // channels.
      c.Fill(n * 36 + 1, 1, n * 36 + 35, 35, 0xF0C0A0 - (uint32_t)n * 0x100810);
      c.Frame(n * 36 + 1, 1, n * 36 + 35, 35, 0xFFFFFF);
      c.TextIn(n * 36, 0, n * 36 + 36, 36, names[n], 20, 0x202020, true);
      char label[16];
      // The minus sign counts towards the two places, so the labels run "face-3", "face-1",
      // "face01" and on to "face09".
      std::snprintf(label, sizeof label, "face%02d", 2 * n - 3);
      w.Frame({0, (uint16_t)(n + 1), (int16_t)(n * 36), 0, 36, 36, -18, -18});
      w.Anim(label, "s100p" + std::to_string(n + 1));
    }
    w.Image("face.bmp", 0).Picture("face.bmp", ToSprite(c));
    if (!w.WriteAll(dir, "face.spk")) return false;
  }
  {  // the clock: one dial per hour of the time of day
    const char* const hours[10] = {"10", "12", "15", "17", "18", "19", "20", "21", "22", "23"};
    Canvas c(10 * 56, 56);
    SpriteWriter w;
    for (int k = 0; k < 10; ++k) {
      // Hours 10 to 17 share the first colour, 18 and 19 the second, and 20 to 23 the third.
      const uint32_t face = k < 4 ? 0xF0E0A0 : k < 6 ? 0xE0A060 : 0x6070C0;
      c.Fill(k * 56 + 4, 4, k * 56 + 52, 52, face);
      c.Frame(k * 56 + 4, 4, k * 56 + 52, 52, 0x302010);
      c.TextIn(k * 56, 4, k * 56 + 56, 52, std::string(hours[k]) + "時", 14, 0x101010, true);
      w.Frame({0, (uint16_t)(k + 1), (int16_t)(k * 56), 0, 56, 56, -28, -22});  // clear of the top edge
      w.Anim(hours[k], "s100p" + std::to_string(k + 1));
    }
    w.Image("time.bmp", 0).Picture("time.bmp", ToSprite(c));
    if (!w.WriteAll(dir, "time.spk")) return false;
  }
  return true;
}

bool WriteScreenFiles(const std::string& gameDir) {
  if (!WriteTitlePictures(gameDir) || !WriteAllCgPictures(gameDir) || !WriteMapPlate(gameDir) ||
      !WriteTownPicture(gameDir, "town") || !WriteScreenSprites(gameDir))
    return false;
  // Covers the whole range that WriteEndingPictures accepts, 45 pictures in all.
  for (int h = 2; h <= 6; ++h)
    if (!WriteEndingPictures(gameDir, h)) return false;
  return true;
}

}  // namespace testkit
