// The panel and menu art of the tests and the sample game, painted in code.
#include "testkit/menu_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/sys/text.h"
#include "testkit/bmp.h"
#include "testkit/game_files.h"
#include "testkit/sprite_writer.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"

namespace testkit {

// Paints panels, faces, icons, digits and creatures onto pixel canvases and writes them as sprite
// files below the program folder, along with a gauge bitmap, short sounds and job records. For a
// sprite file, each tile is painted at a place in one picture, a numbered frame cuts out that
// place, and a named animation refers to the number. Painting and framing must therefore use the
// same coordinates. The order of the motion names here is also the order of the poses and scripts
// in WriteCreaturePreview, so the three change together.
const char* const kPreviewMotions[9] = {"stand", "miss1", "miss2", "damage", "aria1",
                                        "cast1", "aria2", "cast2", "sleep"};

namespace {

// Pixels start as 0 and lie row by row from the top. Every shape ends in Set, which drops points
// outside the canvas, so a shape may hang over an edge without wrapping into the next row.
struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  Canvas(int width, int height) : w(width), h(height), px((size_t)width * height, 0) {}
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
  }
  void Rect(int x, int y, int rw, int rh, uint32_t c) {
    for (int j = 0; j < rh; ++j)
      for (int i = 0; i < rw; ++i) Set(x + i, y + j, c);
  }
  // The four bars lie inside the rectangle, so the outer size stays rw x rh whatever the
  // thickness.
  void Frame(int x, int y, int rw, int rh, int t, uint32_t c) {
    Rect(x, y, rw, t, c);
    Rect(x, y + rh - t, rw, t, c);
    Rect(x, y, t, rh, c);
    Rect(x + rw - t, y, t, rh, c);
  }
  // Tests pixel centres, hence the 0.5. The scan is one pixel wider on each side because the casts
  // round toward zero. A disc at 12 with radius 11 covers pixels 1 to 22 on its middle rows, which
  // fits a 24-pixel tile.
  void Disc(double cx, double cy, double r, uint32_t c) {
    for (int y = (int)(cy - r) - 1; y <= (int)(cy + r) + 1; ++y)
      for (int x = (int)(cx - r) - 1; x <= (int)(cx + r) + 1; ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) Set(x, y, c);
  }
  SpritePicture Picture() const { return SpritePicture{w, h, px}; }
};

// Clamping keeps a channel from spilling into its neighbour: (300, -5, 0) gives 0xFF0000.
uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return (uint32_t)std::clamp(v, 0, 255); };
  return c(r) << 16 | c(g) << 8 | c(b);
}
// Blends each channel separately, from a at t = 0 to b at t = 1. Fractions are cut off, so halfway
// between 0 and 255 is 127.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  auto ch = [&](int s) { return (int)(((a >> s) & 255) * (1 - t) + ((b >> s) & 255) * t); };
  return Rgb(ch(16), ch(8), ch(0));
}

// A 3 x 5 pixel font for the labels painted into the pictures.
const std::map<char, const char*>& Glyphs() {
  // Adjacent literals join into one string of 15 characters, so column i of row j is at j * 3 + i.
  // The table has no lower-case letters and no J, K, Q or W.
  static const std::map<char, const char*> g = {
      {'0', "###" "#.#" "#.#" "#.#" "###"}, {'1', ".#." "##." ".#." ".#." "###"},
      {'2', "###" "..#" "###" "#.." "###"}, {'3', "###" "..#" ".##" "..#" "###"},
      {'4', "#.#" "#.#" "###" "..#" "..#"}, {'5', "###" "#.." "###" "..#" "###"},
      {'6', "###" "#.." "###" "#.#" "###"}, {'7', "###" "..#" ".#." ".#." ".#."},
      {'8', "###" "#.#" "###" "#.#" "###"}, {'9', "###" "#.#" "###" "..#" "###"},
      {'/', "..#" "..#" ".#." "#.." "#.."}, {'A', ".#." "#.#" "###" "#.#" "#.#"},
      {'B', "##." "#.#" "##." "#.#" "##."}, {'C', "###" "#.." "#.." "#.." "###"},
      {'D', "##." "#.#" "#.#" "#.#" "##."}, {'E', "###" "#.." "##." "#.." "###"},
      {'F', "###" "#.." "##." "#.." "#.."}, {'G', "###" "#.." "#.#" "#.#" "###"},
      {'H', "#.#" "#.#" "###" "#.#" "#.#"}, {'I', "###" ".#." ".#." ".#." "###"},
      {'L', "#.." "#.." "#.." "#.." "###"}, {'M', "#.#" "###" "###" "#.#" "#.#"},
      {'N', "##." "#.#" "#.#" "#.#" "#.#"}, {'O', "###" "#.#" "#.#" "#.#" "###"},
      {'P', "###" "#.#" "###" "#.." "#.."}, {'R', "##." "#.#" "##." "#.#" "#.#"},
      {'S', "###" "#.." "###" "..#" "###"}, {'T', "###" ".#." ".#." ".#." ".#."},
      {'U', "#.#" "#.#" "#.#" "#.#" "###"}, {'V', "#.#" "#.#" "#.#" "#.#" ".#."},
      {'X', "#.#" "#.#" ".#." "#.#" "#.#"}, {'Y', "#.#" "#.#" ".#." ".#." ".#."},
      {'Z', "###" "..#" ".#." "#.." "###"}, {'?', "###" "..#" ".##" "..." ".#."},
      {'+', "..." ".#." "###" ".#." "..."}, {'-', "..." "..." "###" "..." "..."},
  };
  return g;
}

// A character without a glyph draws nothing but still takes its place. Each one advances 4 * scale
// pixels, three columns and a gap, so "STR" at scale 2 takes 24.
void Text(Canvas& c, int x, int y, const std::string& s, int scale, uint32_t colour, bool shadow = true) {
  for (char ch : s) {
    auto it = Glyphs().find(ch);
    if (it != Glyphs().end())
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i)
          if (it->second[j * 3 + i] == '#') {
            // The shadow reaches only this cell and those to the right and below, which are
            // painted later. Lit cells therefore cover it, and it shows just on the background.
            if (shadow) c.Rect(x + i * scale + 1, y + j * scale + 1, scale, scale, Rgb(16, 16, 16));
            c.Rect(x + i * scale, y + j * scale, scale, scale, colour);
          }
    x += 4 * scale;
  }
}

// The atlas is three panels across (3 x 320 = 960), then three rows of faces from y 160, icons at
// y 592 and buttons at y 616, 632 rows in all. A change of one height moves everything below it.
constexpr int kPanelW = 320, kPanelH = 160;
constexpr int kFaceW = 88, kFaceH = 144;  // reserve faces stand 92 apart
constexpr int kFacesY = 160;
constexpr int kIconsY = kFacesY + 3 * kFaceH;
constexpr int kButtonsY = kIconsY + 24;
constexpr int kAtlasW = 960, kAtlasH = kButtonsY + 16;

const char* const kStatNames[5] = {"STR", "DEF", "DEX", "VIT", "GUT"};
const char* const kButtonStems[5] = {"str", "def", "dex", "vit", "guts"};

uint32_t PlayerColour(int id) {
  static const uint32_t c[8] = {0xd04040, 0x4070e0, 0x40b060, 0xe0a030, 0xa050d0, 0x30b0b0, 0xe070a0, 0x909090};
  // The mask wraps ids over the eight colours, so 9 gets the colour of 1, and keeps the index in
  // range for 0 or negative ids too.
  return c[(id - 1) & 7];
}

void PaintPanel(Canvas& c, int ox, int kind) {
  // kind 0 status panel, 1 with equipment, 2 empty.
  const uint32_t top = kind == 2 ? Rgb(40, 40, 48) : Rgb(28, 44, 96);
  const uint32_t bottom = kind == 2 ? Rgb(20, 20, 26) : Rgb(12, 18, 44);
  // The divisor is the number of rows painted, kPanelH - 8, and must follow a change of the panel
  // height.
  for (int y = 4; y < kPanelH - 4; ++y) c.Rect(ox + 4, y, kPanelW - 8, 1, Mix(top, bottom, (y - 4) / 152.0));
  c.Frame(ox + 2, 2, kPanelW - 4, kPanelH - 4, 2, kind == 2 ? Rgb(90, 90, 100) : Rgb(150, 180, 240));
  c.Frame(ox + 5, 5, kPanelW - 10, kPanelH - 10, 1, kind == 2 ? Rgb(60, 60, 70) : Rgb(70, 100, 170));
  if (kind == 2) {
    Text(c, ox + 130, 70, "----", 4, Rgb(70, 70, 80), false);
    return;
  }
  const uint32_t label = Rgb(200, 210, 255);
  Text(c, ox + 154, 20, "LV", 2, label);
  Text(c, ox + 154, 43, "CR", 2, label);
  Text(c, ox + 222, 20, "HP", 2, label);
  Text(c, ox + 222, 43, "MP", 2, label);
  if (kind == 0) {
    for (int i = 0; i < 5; ++i) {
      const int y = 64 + 18 * i;
      Text(c, ox + 124, y, kStatNames[i], 2, label);
      c.Rect(ox + 180, y - 1, 126, 11, Rgb(8, 10, 24));
      // 25 segments of 4 pixels at a pitch of 5 run from 181 to 304, which leaves one pixel of the
      // dark trough at either end.
      for (int s = 0; s < 25; ++s) c.Rect(ox + 181 + 5 * s, y, 4, 9, Rgb(30, 34, 60));
    }
  } else {
    const char* slots[3] = {"ARM", "BDY", "LEG"};
    for (int r = 0; r < 3; ++r) Text(c, ox + 124, 70 + 24 * r, slots[r], 2, label);
    c.Frame(ox + 170, 62, 140, 76, 1, Rgb(90, 120, 190));
  }
}

// Paints from back to front: the skin disc is smaller and sits 10 pixels lower than the hair disc,
// so hair stays visible above it. The features must come after both.
void PaintFace(Canvas& c, int x0, int y0, int id, int kind) {
  // kind 0 well, 1 weak, 2 down.
  const uint32_t hair = kind == 2 ? Rgb(70, 70, 70) : PlayerColour(id);
  const uint32_t skin = kind == 0 ? Rgb(250, 214, 180) : kind == 1 ? Rgb(226, 206, 190) : Rgb(150, 150, 150);
  c.Rect(x0 + 6, y0 + 6, kFaceW - 12, kFaceH - 12, Rgb(24, 30, 56));
  c.Frame(x0 + 4, y0 + 4, kFaceW - 8, kFaceH - 8, 2, Rgb(200, 200, 220));
  c.Rect(x0 + 14, y0 + 104, 60, 32, Mix(hair, Rgb(255, 255, 255), 0.2));
  const double cx = x0 + 44, cy = y0 + 62;
  c.Disc(cx, cy - 6, 34, hair);
  c.Disc(cx, cy + 4, 29, skin);
  if (kind == 2) {
    // Each step puts a dot on both diagonals of both eyes, which makes two crosses.
    for (int d = -5; d <= 5; ++d) {
      c.Rect((int)cx - 14 + d, (int)cy + d, 2, 2, Rgb(40, 40, 40));
      c.Rect((int)cx - 14 + d, (int)cy - d, 2, 2, Rgb(40, 40, 40));
      c.Rect((int)cx + 14 + d, (int)cy + d, 2, 2, Rgb(40, 40, 40));
      c.Rect((int)cx + 14 + d, (int)cy - d, 2, 2, Rgb(40, 40, 40));
    }
    c.Disc(cx, cy + 20, 5, Rgb(60, 40, 40));
  } else if (kind == 1) {
    c.Rect((int)cx - 20, (int)cy, 12, 3, Rgb(40, 30, 30));
    c.Rect((int)cx + 8, (int)cy, 12, 3, Rgb(40, 30, 30));
    c.Rect((int)cx - 8, (int)cy + 20, 16, 2, Rgb(120, 60, 60));
    c.Disc(cx + 24, cy - 14, 5, Rgb(120, 190, 255));
  } else {
    c.Disc(cx - 14, cy, 5, Rgb(30, 30, 60));
    c.Disc(cx + 14, cy, 5, Rgb(30, 30, 60));
    c.Disc(cx - 13, cy - 2, 1.5, Rgb(255, 255, 255));
    c.Disc(cx + 15, cy - 2, 1.5, Rgb(255, 255, 255));
    // A half ellipse forms the smile: 5 pixels lower at i = 0 than at the ends. The range of i
    // must not pass 10, or the root would be of a negative number.
    for (int i = -10; i <= 10; ++i) c.Rect((int)cx + i, (int)(cy + 16 + std::sqrt(100.0 - i * i) * 0.5), 1, 2, Rgb(170, 60, 60));
  }
  char n[4];
  std::snprintf(n, sizeof n, "%d", id);
  Text(c, x0 + 10, y0 + 10, n, 2, Rgb(255, 255, 255));
}

struct IconSpec {
  const char* label;
  uint32_t colour;
  char glyph;
};
const IconSpec kIcons[6] = {{"stone", 0x909090, 'S'}, {"ice", 0x60d0ff, 'I'},  {"heart", 0xff70a0, 'H'},
                            {"question", 0xf0d040, '?'}, {"sleep", 0x6070ff, 'Z'}, {"poison", 0xa040c0, 'P'}};

}  // namespace

// Makes the folder on each call. A failure here is not reported, so it only shows when a file is
// written into it.
std::string SpriteDir() {
  std::error_code ec;
  std::filesystem::create_directories(GameDir() + "/sprite", ec);
  return GameDir() + "/sprite";
}

bool WritePanelArt() {
  const std::string dir = SpriteDir();
  Canvas atlas(kAtlasW, kAtlasH);
  SpriteWriter grow;
  grow.Image("grow.bmp", 0);
  uint16_t pattern = 1;
  // Gives one painted tile the next frame number and an animation that shows it. Numbers follow
  // the order of the calls: panels 1 to 3, faces 4 to 27, icons 28 to 33, buttons 34 to 48.
  auto add = [&](const std::string& label, int x, int y, int w, int h, int ox, int oy) {
    grow.Frame({0, pattern, (int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h, (int16_t)ox, (int16_t)oy});
    grow.Anim(label, "p" + std::to_string(pattern));
    ++pattern;
  };
  const char* panels[3] = {"grow", "grow5", "grow3"};
  for (int k = 0; k < 3; ++k) {
    PaintPanel(atlas, k * kPanelW, k == 0 ? 0 : k == 1 ? 1 : 2);
    add(panels[k], k * kPanelW, 0, kPanelW, kPanelH, 0, 0);
  }
  for (int id = 1; id <= 8; ++id)
    for (int kind = 0; kind < 3; ++kind) {
      const int x = (id - 1) * kFaceW, y = kFacesY + kind * kFaceH;
      PaintFace(atlas, x, y, id, kind);
      char label[16];
      // The letter gives the state: st_03a is player 3 well, st_03b weak and st_03c down.
      std::snprintf(label, sizeof label, "st_%02d%c", id, "abc"[kind]);
      add(label, x, y, kFaceW, kFaceH, 8, 8);
    }
  for (int i = 0; i < 6; ++i) {
    const int x = i * 24;
    // The dark disc is one pixel larger than the coloured one painted over it, which leaves a rim.
    atlas.Disc(x + 12, kIconsY + 12, 11, Rgb(20, 20, 20) | 0x010101);
    atlas.Disc(x + 12, kIconsY + 12, 10, kIcons[i].colour);
    Text(atlas, x + 7, kIconsY + 6, std::string(1, kIcons[i].glyph), 2, Rgb(255, 255, 255));
    add(kIcons[i].label, x, kIconsY, 24, 24, 0, 0);
  }
  for (int s = 0; s < 5; ++s)
    for (int state = 0; state < 3; ++state) {
      // Three states per stat lie side by side: stat 1 in state 2 is at x 120 and is called
      // "defb". In the last state the plus sign moves one pixel right and down.
      const int x = (s * 3 + state) * 24;
      const uint32_t face = state == 0 ? Rgb(60, 170, 90) : state == 1 ? Rgb(110, 220, 140) : Rgb(30, 110, 60);
      atlas.Rect(x + 1, kButtonsY + 1, 22, 10, face);
      atlas.Frame(x, kButtonsY, 24, 12, 1, state == 2 ? Rgb(20, 60, 30) : Rgb(200, 255, 210));
      Text(atlas, x + 8 + (state == 2 ? 1 : 0), kButtonsY + 1 + (state == 2 ? 1 : 0), "+", 2, Rgb(255, 255, 255), false);
      // Raised 5 pixels: the button's place is 5 below its bar's top.
      add(std::string(kButtonStems[s]) + "0ab"[state], x, kButtonsY, 24, 12, 0, -5);
    }
  grow.Picture("grow.bmp", atlas.Picture());
  if (!grow.WriteAll(dir, "grow.spk")) return false;

  // Eleven cells of 8 x 12. A glyph at scale 2 is 6 x 10, so starting it at (1, 1) leaves just
  // enough room for its shadow.
  Canvas digits(11 * 8, 12);
  SpriteWriter sys2;
  sys2.Image("system2.bmp", 0);
  for (int i = 0; i < 11; ++i) {
    const char ch = i < 10 ? (char)('0' + i) : '/';
    Text(digits, i * 8 + 1, 1, std::string(1, ch), 2, Rgb(255, 244, 170));
    sys2.Frame({0, (uint16_t)(i + 1), (int16_t)(i * 8), 0, 8, 12, 0, 0});
    sys2.Anim(i < 10 ? std::string("H") + ch : std::string("SLASH"), "p" + std::to_string(i + 1));
  }
  sys2.Picture("system2.bmp", digits.Picture());
  if (!sys2.WriteAll(dir, "system2.spk")) return false;

  BmpDesc desc;
  desc.width = 125;
  desc.height = 9;
  std::vector<uint32_t> gauge(125 * 9);
  for (int x = 0; x < 125; ++x) {
    const double t = x / 124.0;
    // Two blends meet in the middle: green turns to yellow up to x = 62, then yellow to red.
    const uint32_t c = t < 0.5 ? Mix(Rgb(40, 200, 90), Rgb(240, 220, 40), t * 2) : Mix(Rgb(240, 220, 40), Rgb(240, 70, 40), t * 2 - 1);
    for (int y = 0; y < 9; ++y) gauge[(size_t)y * 125 + x] = y < 2 ? Mix(c, Rgb(255, 255, 255), 0.5) : c;
  }
  return PutGameFile("bmp/gauge.bmp", WriteBmp(desc, gauge));
}

// Paints all nine poses and writes all nine frames; the labels only choose which animations are
// added. An empty list means all of them, and an unknown label is ignored.
bool WriteCreaturePreview(int raceId, const std::vector<std::string>& labels) {
  constexpr int kW = 80, kH = 80;
  Canvas c(9 * kW, kH);
  const double hue = raceId * 0.7;
  // The three sines are about a third of a turn apart, so ids differ in hue, and each channel
  // stays between 30 and 230.
  const uint32_t body = Rgb(130 + (int)(100 * std::sin(hue)), 130 + (int)(100 * std::sin(hue + 2.1)),
                            130 + (int)(100 * std::sin(hue + 4.2)));
  for (int p = 0; p < 9; ++p) {
    const int x0 = p * kW;
    const double dx = p == 1 ? -10 : p == 2 ? 10 : 0;
    const double dy = p == 0 ? 2 : p == 8 ? 12 : 0;
    const uint32_t col = p == 3 ? Mix(body, Rgb(255, 40, 40), 0.6) : p == 4 || p == 6 ? Mix(body, Rgb(255, 255, 200), 0.4) : body;
    // Painted before the body, which covers the lower edge of the glow.
    if (p == 5 || p == 7) c.Disc(x0 + 40, 18, 9, Rgb(255, 240, 120));
    c.Disc(x0 + 40 + dx, 50 + dy, 26 - (p == 8 ? 4 : 0), col);
    c.Rect(x0 + 22 + (int)dx, 72, 10, 8, Mix(col, Rgb(30, 30, 30), 0.3));
    c.Rect(x0 + 48 + (int)dx, 72, 10, 8, Mix(col, Rgb(30, 30, 30), 0.3));
    if (p == 8) {
      c.Rect(x0 + 28, 52, 8, 2, Rgb(30, 30, 30));
      c.Rect(x0 + 44, 52, 8, 2, Rgb(30, 30, 30));
      Text(c, x0 + 60, 10, "Z", 2, Rgb(200, 220, 255));
    } else {
      c.Disc(x0 + 32 + dx, 46 + dy, 4, Rgb(255, 255, 255));
      c.Disc(x0 + 48 + dx, 46 + dy, 4, Rgb(255, 255, 255));
      c.Disc(x0 + 33 + dx, 47 + dy, 2, Rgb(20, 20, 40));
      c.Disc(x0 + 49 + dx, 47 + dy, 2, Rgb(20, 20, 40));
    }
  }
  SpriteWriter w;
  char name[24];
  std::snprintf(name, sizeof name, "char%02d", raceId);
  w.Image(std::string(name) + ".bmp", 0);
  // The offset of (-40, -80) puts the bottom centre of the pose at the drawing position.
  for (int p = 0; p < 9; ++p) w.Frame({0, (uint16_t)(p + 1), (int16_t)(p * kW), 0, kW, kH, -kW / 2, -kH});
  // Script m belongs to motion m and shows frame m + 1. The damage script also uses frame 1, so
  // that frame is needed even when "stand" is not asked for.
  const char* scripts[9] = {"s300p1,1", "s200p2,2", "s200p3,3", "s150p4,1,4", "s250p5,5",
                            "s250p6,6", "s250p7,7", "s250p8,8", "s400p9,9"};
  for (int m = 0; m < 9; ++m) {
    const bool wanted = labels.empty() || std::find(labels.begin(), labels.end(), kPreviewMotions[m]) != labels.end();
    if (wanted) w.Anim(kPreviewMotions[m], scripts[m]);
  }
  w.Picture(std::string(name) + ".bmp", c.Picture());
  return w.WriteAll(SpriteDir(), std::string(name) + ".spk");
}

bool WriteMenuSounds() {
  const char* names[4] = {"se001", "se002", "se003", "se810"};
  for (const char* n : names)
    if (!PutGameFile(std::string("sound/") + n + ".wav", WavBytes(RampSamples(MenuSoundFrames(n), 1, 9), 1, 44100)))
      return false;
  return true;
}

// Each sound has its own length, so it can be told by its frame count. The names must match the
// list in WriteMenuSounds; any other name gives 0.
int MenuSoundFrames(const std::string& name) {
  if (name == "se001") return 100;
  if (name == "se002") return 200;
  if (name == "se003") return 300;
  if (name == "se810") return 400;
  return 0;
}

// Builds 64-byte records: 60 bytes of name, then days and cost as 16-bit words, low byte first.
// Higher bits of either number are dropped.
std::vector<uint8_t> JobFileBytes(const std::vector<JobSpec>& jobs) {
  std::vector<uint8_t> out;
  for (const JobSpec& j : jobs) {
    uint8_t r[64] = {};
    // A terminated name keeps at most 59 characters and is filled with zeros. Otherwise "ab" is
    // followed by 58 'x', so the field has no end mark.
    for (size_t i = 0; i < 60; ++i) r[i] = j.terminated ? (i < j.name.size() && i < 59 ? (uint8_t)j.name[i] : 0) : (uint8_t)(i < j.name.size() ? j.name[i] : 'x');
    r[60] = (uint8_t)j.days;
    r[61] = (uint8_t)(j.days >> 8);
    r[62] = (uint8_t)j.cost;
    r[63] = (uint8_t)(j.cost >> 8);
    out.insert(out.end(), r, r + 64);
  }
  return out;
}

bool PutJobFile(const std::vector<uint8_t>& bytes) { return PutGameFile("data/job.dat", bytes); }

// A failed conversion gives an empty string, which looks the same as an empty input.
std::string Sjis(const std::string& utf8) {
  std::string out;
  return sys::Utf8ToCp932(utf8, &out) ? out : std::string();
}

}  // namespace testkit
