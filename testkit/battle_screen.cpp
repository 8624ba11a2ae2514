// Writers of the battle screen's pictures and sprite files (see battle_screen.h).
#include "testkit/battle_screen.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "battle/battle.h"
#include "battle/screen/backdrop.h"
#include "battle/screen/command_gadget.h"
#include "battle/screen/number_gadgets.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/stage.h"
#include "media/d3d_state.h"
#include "platform/sys/text.h"
#include "scenario/party.h"
#include "testkit/bmp.h"
#include "testkit/game_data.h"
#include "ui/frame.h"
#include "ui/gadget.h"
#include "testkit/game_files.h"
#include "testkit/sprite_writer.h"

namespace testkit {

namespace {

// A 3 x 5 block font: each glyph is five rows of three bits, the top bit the left column.
struct Glyph {
  char c;
  uint8_t rows[5];
};
// Holds the digits and just the letters and signs the pictures here use. Text draws nothing for
// another character but still moves on by a glyph's width.
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'F', {7, 4, 6, 4, 4}}, {'I', {7, 2, 2, 2, 7}},
    {'G', {7, 4, 5, 5, 7}}, {'H', {5, 5, 7, 5, 5}}, {'T', {7, 2, 2, 2, 2}}, {'M', {5, 7, 7, 5, 5}},
    {'S', {7, 4, 7, 1, 7}}, {'P', {7, 5, 7, 4, 4}}, {'/', {1, 1, 2, 4, 4}}, {'!', {2, 2, 2, 0, 2}},
};

// A picture in memory, 0xRRGGBB by row and 0 where nothing was drawn. Every drawing method ends in
// Set, which drops pixels outside, so rectangles may overhang the edge; right and bottom are
// exclusive throughout.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_((size_t)w * h, 0) {}
  void Fill(const ScreenRect& r, uint32_t c) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) Set(x, y, c);
  }
  void Frame(const ScreenRect& r, uint32_t c) {
    Fill({r.left, r.top, r.right, r.top + 1}, c);
    Fill({r.left, r.bottom - 1, r.right, r.bottom}, c);
    Fill({r.left, r.top, r.left + 1, r.bottom}, c);
    Fill({r.right - 1, r.top, r.right, r.bottom}, c);
  }
  // Text in the block font, `scale` pixels per font pixel, one font pixel between glyphs.
  void Text(int x, int y, const char* text, int scale, uint32_t c) {
    for (; *text; ++text, x += 4 * scale) {
      for (const Glyph& g : kGlyphs) {
        if (g.c != *text) continue;
        for (int row = 0; row < 5; ++row)
          for (int col = 0; col < 3; ++col)
            if (g.rows[row] & (4 >> col)) Fill({x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale}, c);
      }
    }
  }
  // Text centred in a rectangle at the largest scale that fits.
  void TextIn(const ScreenRect& r, const char* text, uint32_t c) {
    // The loop tries the next scale against the rectangle less one pixel on each side. One glyph
    // in a 16 x 16 cell gets scale 2, because 5 * 3 = 15 exceeds 14, and its 6 x 10 pixels start
    // at (5, 3). Scale never drops below 1, so in a smaller rectangle the text runs over its edge.
    const int n = (int)strlen(text);
    int scale = 1;
    while (4 * n * (scale + 1) - (scale + 1) <= r.Width() - 2 && 5 * (scale + 1) <= r.Height() - 2) ++scale;
    const int tw = 4 * n * scale - scale, th = 5 * scale;
    Text(r.left + (r.Width() - tw) / 2, r.top + (r.Height() - th) / 2, text, scale, c);
  }
  void Ellipse(const ScreenRect& r, uint32_t c) {
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        // Measures from the pixel's centre, hence the 0.5, so the shape is symmetric in its
        // rectangle. An empty rectangle never gets here, which keeps rx and ry from dividing by
        // zero.
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
      }
  }
  // The picture cut to w x h (the short variants).
  std::vector<uint32_t> Cut(int w, int h) const {
    std::vector<uint32_t> out((size_t)w * h, 0);
    for (int y = 0; y < h && y < h_; ++y)
      for (int x = 0; x < w && x < w_; ++x) out[(size_t)y * w + x] = px_[(size_t)y * w_ + x];
    return out;
  }
  int Width() const { return w_; }
  int Height() const { return h_; }
  const std::vector<uint32_t>& Pixels() const { return px_; }

 private:
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[(size_t)y * w_ + x] = c;
  }
  int w_, h_;
  std::vector<uint32_t> px_;
};

bool Put(const std::string& gameDir, const std::string& relative, int w, int h, const std::vector<uint32_t>& px) {
  BmpDesc d;
  d.width = w;
  d.height = h;
  d.bitCount = 24;
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::path(gameDir) / relative;
  std::filesystem::create_directories(p.parent_path(), ec);
  const std::vector<uint8_t> bytes = WriteBmp(d, px);
  FILE* f = fopen(p.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so the file is closed even after a short write, and an
  // error while flushing the last bytes also counts as failure.
  return fclose(f) == 0 && ok;
}

// A canvas written whole, or cut to a half of each side when short.
bool PutCanvas(const std::string& gameDir, const std::string& relative, const Canvas& c, bool shortened) {
  if (!shortened) return Put(gameDir, relative, c.Width(), c.Height(), c.Pixels());
  const int w = c.Width() / 2, h = c.Height() / 2;
  return Put(gameDir, relative, w, h, c.Cut(w, h));
}

// Each element sits in a rectangle from a named constant or helper, and the digits, letters and
// tick marks inside make it visible which cell a gadget has drawn. Areas nothing paints stay 0.
Canvas SystemCanvas() {
  Canvas c(kSystemSide, kSystemSide);
  for (int k = 0; k < 2; ++k) {
    c.Fill(kGaugeFrame[k], kCellShade);
    c.Frame(kGaugeFrame[k], kGaugeFrameColour);
    c.Fill(kGaugeFill[k], kGaugeFillColours[k]);
    // Tick marks every tenth of the fill, so a stretched fill shows its scale.
    for (int i = 1; i < 10; ++i) {
      const int x = kGaugeFill[k].left + kGaugeFill[k].Width() * i / 10;
      c.Fill({x, kGaugeFill[k].top, x + 1, kGaugeFill[k].top + 2}, kGaugeFrameColour);
    }
  }
  for (int n = 0; n < 8; ++n) {
    const ScreenRect& r = kNameFrames[n];
    c.Fill(r, kCellShade);
    c.Frame(r, kNameFrameColour);
    c.Frame({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, kNameFrameColour);
    const char name[2] = {(char)('1' + n), 0};
    c.TextIn({r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, name, kNameColour);
  }
  for (int k = 0; k < 2; ++k) {
    // Ink on black: the panel lays its 16-pixel cells 8 pixels apart, so a ground would hide
    // the neighbouring digit.
    const int row = kStatusRows[k];
    // Left in its cell: the value's first digit cell starts 22 pixels in.
    c.Text(StatusLabel(row).left + 2, row + 3, "HP", 2, kStatusInkColours[k]);
    c.TextIn(StatusSeparator(row), "/", kStatusInkColours[k]);
    for (int d = 0; d < 10; ++d) {
      const char t[2] = {(char)('0' + d), 0};
      c.TextIn(StatusDigit(d, row), t, kStatusInkColours[k]);
    }
  }
  for (int k = 0; k < 3; ++k)
    for (int d = 0; d < 10; ++d) {
      const ScreenRect r = NumberDigit(d, kNumberRows[k]);
      c.Fill(r, kCellShade);
      const char t[2] = {(char)('0' + d), 0};
      c.TextIn(r, t, kNumberInkColours[k]);
    }
  // The marker: a downward arrow in a frame.
  c.Fill(kMarker, kCellShade);
  c.Frame(kMarker, kMarkerEdgeColour);
  for (int y = 0; y < 24; ++y) {
    // Half the width shrinks from 20 in row 0 to 20 - 19 = 1 in row 23. The arrow's x centre is
    // the literal 224 while its y follows kMarker.top, so moving kMarker sideways needs a change
    // here.
    const int half = 20 - y * 20 / 24;
    c.Fill({224 - half, kMarker.top + 8 + y, 224 + half, kMarker.top + 9 + y}, kMarkerColour);
  }
  c.Fill(kMissMark, kCellShade);
  c.TextIn(kMissMark, "MISS", kMissColour);
  return c;
}

Canvas HitCanvas() {
  Canvas c(480, 160);
  for (int d = 0; d < 10; ++d) {
    // Each glyph within its own width after its left margin, as the display spaces them.
    const ScreenRect r = HitDigit(d);
    const int left = r.left + kHitDigitMargins[d];
    const char t[2] = {(char)('0' + d), 0};
    c.TextIn({left, r.top + 4, left + kHitDigitWidths[d], r.bottom - 4}, t, kHitColour);
  }
  c.Fill(kHitWord, kCellShade);
  c.TextIn(kHitWord, "HIT!", kHitColour);
  return c;
}

Canvas SkyCanvas(int w, int h, uint32_t top, uint32_t bottom, int stripes) {
  Canvas c(w, h);
  for (int y = 0; y < h; ++y) {
    auto mix = [&](int shift) {
      // Signed, because a channel may get darker downwards. For sky_01 red goes from 32 to 112
      // over 480 rows, so row 240 has 32 + 80 * 240 / 479 = 72. The mask clears the low three
      // bits, and the test on h avoids dividing by zero for a single row.
      const int a = (int)(top >> shift & 0xFF), b = (int)(bottom >> shift & 0xFF);
      return (uint32_t)((a + (b - a) * y / (h > 1 ? h - 1 : 1)) & 0xF8);
    };
    c.Fill({0, y, w, y + 1}, mix(16) << 16 | mix(8) << 8 | mix(0));
  }
  for (int i = 1; i < stripes; ++i) c.Fill({w * i / stripes, 0, w * i / stripes + 2, h}, 0xF8F8F8);
  return c;
}

}  // namespace

// The label order matters: the shortened variant drops the last one, so a file listed with a
// single label is left with none.
const std::vector<ScreenSpriteSpec>& ScreenSprites() {
  static const std::vector<ScreenSpriteSpec> kSprites = {
      {"smoke_s.spk", {"SMOKE"}},           {"light1.spk", {"LIGHT", "SPARK"}},
      {"light2.spk", {"LIGHT", "SPARK"}},   {"option.spk", {"OPTION"}},
      {"sleep.spk", {"SLEEP1", "SLEEP2", "SLEEP3"}}, {"poison.spk", {"POISON1", "POISON2"}},
      {"confu.spk", {"CONFU1", "CONFU3"}},  {"charm.spk", {"CHARM"}},
      {"sta.spk", {"STD1"}},                {"stb.spk", {"STD1"}},
      {"stc.spk", {"STD1"}},                {"std.spk", {"STD1"}},
      {"ste.spk", {"STE"}},
  };
  return kSprites;
}

// Gives the sheet without writing a file; width and height are always set and must not be null.
// The shortened sheet is a fixed 128 x 96 and not the half size PutCanvas uses.
std::vector<uint32_t> SystemPixels(bool shortened, int* width, int* height) {
  const Canvas c = SystemCanvas();
  *width = shortened ? 128 : kSystemSide;
  *height = shortened ? 96 : kSystemSide;
  return shortened ? c.Cut(*width, *height) : c.Pixels();
}

bool WriteSystemPicture(const std::string& gameDir, bool shortened) {
  int w = 0, h = 0;
  const std::vector<uint32_t> px = SystemPixels(shortened, &w, &h);
  return Put(gameDir, "sprite/system.bmp", w, h, px);
}

bool WriteHitPicture(const std::string& gameDir, bool shortened) {
  return PutCanvas(gameDir, "bmp/hit.bmp", HitCanvas(), shortened);
}

bool WriteFightPicture(const std::string& gameDir, bool shortened) {
  Canvas c(kFightWidth, kFightHeight);
  c.Fill({0, 8, kFightWidth, kFightHeight - 8}, kCellShade);
  c.Frame({0, 8, kFightWidth, kFightHeight - 8}, kFightColour);
  c.TextIn({4, 10, kFightWidth - 4, kFightHeight - 10}, "FIGHT!", kFightColour);
  return PutCanvas(gameDir, "bmp/fight.bmp", c, shortened);
}

bool WriteShadowPictures(const std::string& gameDir, bool shortened) {
  Canvas t(64, 64);
  t.Ellipse({4, 12, 60, 52}, kShadowColour);
  Canvas s(128, 64);
  for (const ScreenRect& r : kShadowShapes) s.Ellipse(r, kShadowColour);
  return PutCanvas(gameDir, "texture/shadow.bmp", t, shortened) && PutCanvas(gameDir, "sprite/shadow2.bmp", s, shortened);
}

bool WriteStarPicture(const std::string& gameDir, bool shortened) {
  Canvas c(64, 64);
  for (int i = 0; i < 5; ++i) {
    for (const ScreenRect& r : {StarCell2D(i), StarCell3D(i)}) {
      // The arms grow with i: (4 - i) / 2 takes 2, 1, 1, 0 and 0 off, so a cell 16 wide would get
      // arms of 5, 6, 6, 7 and 7 pixels around the 3 x 3 centre.
      const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, arm = r.Width() / 2 - 1 - (4 - i) / 2;
      c.Fill({cx - arm, cy, cx + arm + 1, cy + 1}, 0xF8F8F8);
      c.Fill({cx, cy - arm, cx + 1, cy + arm + 1}, 0xF8F8F8);
      c.Fill({cx - 1, cy - 1, cx + 2, cy + 2}, 0xF8F0C0);
    }
  }
  return PutCanvas(gameDir, "texture/stars3.bmp", c, shortened);
}

bool WriteSkyPictures(const std::string& gameDir, bool shortened) {
  bool ok = PutCanvas(gameDir, "bmp/sky_01.bmp", SkyCanvas(640, 480, 0x2040A0, 0x70A0E0, 4), shortened) &&
            PutCanvas(gameDir, "bmp/sky_02.bmp", SkyCanvas(640, 480, 0x70A0E0, 0xC0D8F8, 5), shortened) &&
            PutCanvas(gameDir, "texture/sky_00.bmp", SkyCanvas(256, 256, 0x183070, 0x80B0E8, 3), shortened);
  const char* const layers[5] = {"sky_1011.bmp", "sky_1213.bmp", "sky_1415.bmp", "sky_1617.bmp", "sky_1819.bmp"};
  // The glowing pictures: a soft shaft of light in each half, bright below and fading upwards
  // (black adds nothing).
  for (int k = 0; k < 5 && ok; ++k) {
    Canvas c(512, 512);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) {
        const double dx = std::fabs((x % 256) - 127.5) / 128.0, up = y / 511.0;
        // Falls off with the square of the distance from the middle of each half, and faster for
        // later pictures: the light ends at about dx = 0.79 for k = 0 and 0.60 for k = 4. Without
        // max the outside would be negative, which the cast to unsigned below cannot take.
        const double shaft = std::max(0.0, 1.0 - dx * dx * (1.6 + 0.3 * k)) * up * up;
        // A shaft of 0.5 gives g = 120 and b = 144, and red is three quarters of green cut to 88,
        // so the pixel is 0x587890. Blue has 8 added and never drops to 0: outside the shaft the
        // pixel is 0x000008.
        const uint32_t g = (uint32_t)(shaft * 248) & 0xF8, b = (uint32_t)std::min(248.0, shaft * 280 + 8) & 0xF8;
        c.Fill({x, y, x + 1, y + 1}, (g * 3 / 4 & 0xF8) << 16 | (g & 0xFC) << 8 | b);
      }
    ok = PutCanvas(gameDir, std::string("texture/") + layers[k], c, shortened);
  }
  return ok;
}

bool WritePortraits(const std::string& gameDir, bool shortened) {
  for (int ch = 0; ch < 8; ++ch)
    for (int number = 1; number <= 2; ++number) {
      Canvas c(kPortraitWidth, kPortraitHeight);
      const uint32_t tone = 0x304050 + 0x100800u * (uint32_t)ch;
      for (int half = 0; half < 2; ++half) {
        const ScreenRect r = {8, 144 * half + 8, 216, 144 * half + 104};
        c.Fill(r, tone & 0xF8FCF8);
        c.Frame(r, kNameFrameColour);
        // Character and face ("<n>/<face>": 0 normal and 1 ailing on top, 2 fallen below) where
        // the narrowest cut (112) still shows it.
        char label[4] = {(char)('1' + ch), '/', (char)('0' + (half ? 2 + number - 1 : number - 1)), 0};
        // Scale 7 makes the three characters 77 pixels wide, from x 16 to 93. Character 1 reads
        // 1/0 over 1/2 in picture 1 and 1/1 over 1/3 in picture 2.
        c.Text(r.left + 8, r.top + 8, label, 7, kNameColour);
      }
      char name[32];
      snprintf(name, sizeof name, "texture/b_%ca%02d.bmp", kPortraitLetters[ch], number);
      if (!PutCanvas(gameDir, name, c, shortened)) return false;
    }
  return true;
}

bool WriteScreenSprites(const std::string& gameDir, bool shortened) {
  const std::string dir = gameDir + "/sprite";
  int index = 0;
  for (const ScreenSpriteSpec& spec : ScreenSprites()) {
    const std::string base = std::string(spec.file).substr(0, strlen(spec.file) - 4);
    const std::string picture = base + ".bmp";
    // World sprites: the gadgets place them at points of the stage.
    SpriteWriter w(true);
    w.Image(picture, 0);
    // Two 16 x 16 patterns: a ring and a filled disc in the file's own colour.
    const uint32_t colour = 0x40F8F8u ^ (0x280800u * (uint32_t)(index++ % 6));
    Canvas c(32, 16);
    // Painting the smaller ellipse in 0 cuts the first disc open to a ring. Ring and disc lie side
    // by side at x 0 and 16, which the two frames below pick out.
    c.Ellipse({1, 1, 15, 15}, colour);
    c.Ellipse({4, 4, 12, 12}, 0);
    c.Ellipse({17, 1, 31, 15}, colour);
    SpritePicture pic;
    pic.width = c.Width();
    pic.height = c.Height();
    pic.pixels = c.Pixels();
    w.Picture(picture, pic);
    w.Frame({0, 1, 0, 0, 16, 16, -8, -8}).Frame({0, 2, 16, 0, 16, 16, -8, -8});
    const size_t labels = shortened ? spec.labels.size() - 1 : spec.labels.size();
    for (size_t i = 0; i < labels; ++i) w.Anim(spec.labels[i], "s100p1-2");
    if (!w.WriteAll(dir, spec.file)) return false;
  }
  return true;
}

bool WriteBattleScreenFiles(const std::string& gameDir, bool shortened) {
  return WriteSystemPicture(gameDir, shortened) && WriteHitPicture(gameDir, shortened) &&
         WriteFightPicture(gameDir, shortened) && WriteShadowPictures(gameDir, shortened) &&
         WriteStarPicture(gameDir, shortened) && WriteSkyPictures(gameDir, shortened) &&
         WritePortraits(gameDir, shortened) && WriteScreenSprites(gameDir, shortened);
}

// Sets the common starting state for the stage passes and leaves blending to
// ScreenPass_LayerBlend. Point filtering set here undoes the linear filtering of
// ScreenPass_BackdropStates, so that one has to be called afterwards.
void ScreenPass_StageStates() {
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  D3D_SetRenderState(D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
  D3D_SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  D3D_SetRenderState(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
}

// Maps a layer to blend factors: 0x200 mixes by source alpha, 0x400 adds the source scaled by its
// alpha, and 0x800 darkens, keeping 1 - source of what is there, so black changes nothing and a
// channel of 0x40 leaves about 75 percent. Any other value, 0x100 included, draws opaque.
void ScreenPass_LayerBlend(uint32_t layer) {
  DWORD on = FALSE, src = D3DBLEND_ONE, dst = D3DBLEND_ZERO;
  if (layer == 0x200) on = TRUE, src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
  if (layer == 0x400) on = TRUE, src = D3DBLEND_SRCALPHA, dst = D3DBLEND_ONE;
  if (layer == 0x800) on = TRUE, src = D3DBLEND_ZERO, dst = D3DBLEND_INVSRCCOLOR;
  D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, on);
  D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, src);
  D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, dst);
}

void ScreenPass_Draw3D(IGadgetList* list) {
  // Remembers whether the caller had a scene open, so the function begins and ends only a scene of
  // its own.
  const bool open = D3D_IsInScene() != 0;
  if (!open) D3D_BeginScene();
  ScreenPass_StageStates();
  // Clears depth but not colour: the backdrop stays visible and cannot hide the gadgets.
  D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  // Opaque gadgets go first, so the blended layers mix with finished pixels and are tested against
  // their depth.
  for (uint32_t layer : {0x100u, 0x200u, 0x400u, 0x800u}) {
    ScreenPass_LayerBlend(layer);
    list->Draw3D(layer);
  }
  ScreenPass_LayerBlend(0x100);
  D3D_SetTexture(0, nullptr);
  if (!open) D3D_EndScene();
}

// Reads the battle's global camera and projection values, so they must be set first, as
// BusyScreen_Camera does for all but the projection.
void ScreenPass_BattleCamera() {
  const Vec3 eye = BattleCamEye();
  const Vec3 up(0.0f, 1.0f, 0.0f);
  D3D_SetCamera(&eye, &g_BattleLookAt, &up);
  D3D_SetProjection(g_BattleNearZ, g_BattleFarZ, g_BattleFov);
}

void ScreenPass_BackdropStates() {
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

}  // namespace testkit

// ---- the small battle and the busy screen ----

namespace testkit {

namespace {

// Text that cannot be converted becomes a single question mark, so a failure shows on screen
// instead of leaving an empty name.
std::string Sjis(const char* utf8) {
  std::string out;
  if (!sys::Utf8ToCp932(std::string(utf8), &out)) {
    out.clear();
    out.push_back('?');
  }
  return out;
}

void SetName(char* field, size_t size, const char* utf8) {
  const std::string s = Sjis(utf8);
  std::memset(field, 0, size);
  // Copies at most size - 1 bytes into the zeroed field, so the name stays terminated. The limit
  // counts bytes, and a full-width kana takes two, so a name of three needs six.
  std::memcpy(field, s.data(), std::min(s.size(), size - 1));
}

bool WriteData(const std::string& gameDir, const char* name, const Bytes& bytes) {
  std::filesystem::create_directories(gameDir + "/data");
  std::ofstream f(gameDir + "/data/" + name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  return f.good();
}

}  // namespace

// Writes small race, item and ability tables, loads them through the game's own loaders and builds
// a battle of four party slots and three enemies on them. The loaders take no path, so gameDir has
// to be the folder they read. Item counts, friend flags and g_BattleObject are globals and are
// overwritten. If writing or loading fails, null is returned before a battle object exists. The
// result is released with FreeScreenBattle.
BattleObject* MakeScreenBattle(const std::string& gameDir, uint32_t realTime) {
  struct RaceSpec {
    int id;
    const char* name;
    int element, summon, summonCost;
  };
  // Races 9 to 11 are the friends: the fourth value is the ability they are called with, present
  // in abilitySpecs, and the fifth equals its cost. Race 11's 40 lies above the units' maximum of
  // 24 MP.
  const RaceSpec raceSpecs[] = {{1, "アレン", 1, 0, 0},   {2, "ミナ", 2, 0, 0},      {3, "ガルド", 3, 0, 0},
                                {9, "ウンディーネ", 1, 91, 12}, {10, "サラマンダー", 2, 101, 16},
                                {11, "ノーム", 3, 111, 40},  {50, "スライム", 4, 0, 0}, {51, "ゴブリン", 3, 0, 0},
                                {52, "ドラゴン", 2, 0, 0},  {100, "召喚", 0, 0, 0}};
  std::vector<RaceRecord> races;
  for (const RaceSpec& r : raceSpecs) {
    RaceRecord rec = MakeRace(r.id);
    SetName(rec.name, sizeof rec.name, r.name);
    rec.element = (int16_t)r.element;
    rec.attacks[2] = (int16_t)r.summon;
    rec.summonCost = (int16_t)r.summonCost;
    races.push_back(rec);
  }
  struct ItemSpec {
    int id;
    const char* name;
    int cost, kind, element;
    const char* description;
  };
  const ItemSpec abilitySpecs[] = {
      {11, "ファイア", 4, 1, 2, "炎の玉を投げる。*敵一体に火の傷。"},   {12, "ブリザド", 6, 1, 1, "氷の刃で切る。*敵一体を凍えさせる。"},
      {13, "サンダー", 8, 1, 3, "雷を落とす。*敵全体にしびれ。"},       {14, "ケアル", 0, 2, 0, "味方一体の傷を癒す。"},
      {15, "リジェネ", 12, 2, 0, "少しずつ癒す。*三ターン続く。"},      {16, "メテオ", 30, 1, 4, "隕石を呼ぶ。*全てを焼き尽くす。"},
      {17, "フレア", -1, 1, 2, "全ての魔力を燃やす。"},                 {18, "ホーリー", 15, 1, 4, "聖なる光。*闇の者に強い。"},
      {21, "しょうかん", 5, 1, 0, "友を呼ぶ。"},                        {29, "ツインブレイズ", 22, 1, 2, "二人の炎。"},
      {39, "トリプルアタック", 14, 1, 3, "三人の技。"},                 {91, "アクアブレス", 12, 1, 1, "水の息。"},
      {101, "フレイムロア", 16, 1, 2, "炎の咆哮。"},                    {111, "アースクエイク", 40, 1, 3, "大地の怒り。"}};
  auto records = [](const ItemSpec* specs, size_t n, bool ability) {
    std::vector<ItemRecord> out;
    for (size_t i = 0; i < n; ++i) {
      ItemRecord rec = MakeItem(specs[i].id);
      SetName(rec.name, sizeof rec.name, specs[i].name);
      SetName(rec.description, sizeof rec.description, specs[i].description);
      rec.kind = (int16_t)specs[i].kind;
      if (ability) rec.cost = (int16_t)specs[i].cost, rec.element = (int16_t)specs[i].element;
      out.push_back(rec);
    }
    return out;
  };
  const std::vector<ItemRecord> abilities = records(abilitySpecs, std::size(abilitySpecs), true);
  const ItemSpec itemSpecs[] = {{1, "ポーション", 0, 2, 0, "HPを50回復。"},   {2, "エーテル", 0, 2, 0, "MPを20回復。*戦闘中のみ。"},
                                {3, "フェニックスの尾", 0, 2, 0, "倒れた味方を起こす。"}, {5, "爆弾のかけら", 0, 1, 2, "敵一体に炎。"},
                                {20, "鉄の剣", 0, 3, 0, "装備品。"}};
  const std::vector<ItemRecord> items = records(itemSpecs, std::size(itemSpecs), false);
  if (!WriteData(gameDir, "race.dat", RaceBytes(races)) || !WriteData(gameDir, "item.dat", ItemBytes(items)) ||
      !WriteData(gameDir, "ability.dat", ItemBytes(abilities)) || !LoadRace() || !LoadItemTables())
    return nullptr;
  for (uint16_t& c : g_ItemCounts) c = 0;
  g_ItemCounts[1] = 12, g_ItemCounts[2] = 3, g_ItemCounts[3] = 1, g_ItemCounts[5] = 7, g_ItemCounts[20] = 1;
  for (uint16_t& f : g_FriendFlags) f = 0;
  g_FriendFlags[9] = g_FriendFlags[10] = g_FriendFlags[11] = 0x101;

  auto* b = new BattleObject;
  b->realTime3D = realTime;
  b->frameMayRun = 1;
  b->escapeAllowed = 1;
  b->unitCount = kScreenBattleUnits;
  // With calloc every field not set below starts at zero; FreeScreenBattle has to release the
  // array with free, not delete.
  b->units = static_cast<BattleUnit*>(std::calloc(kScreenBattleUnits, sizeof(BattleUnit)));
  b->sideCount[0] = 4;
  b->sideCount[1] = 3;
  // Both sides share the one array: units 0 to 3 are the party with the summon slot, 4 to 6 the
  // enemies. The counts, these starts and the tests on i below must change together.
  b->sideStart[0] = b->units;
  b->sideStart[1] = b->units + 4;
  const int unitRaces[kScreenBattleUnits] = {1, 2, 3, 100, 50, 51, 52};
  const int mp[kScreenBattleUnits] = {20, 20, 14, 0, 10, 10, 30};
  for (int i = 0; i < kScreenBattleUnits; ++i) {
    BattleUnit& u = b->units[i];
    u.index = (int16_t)i;
    u.raceId = (int16_t)unitRaces[i];
    u.race = FindRace(unitRaces[i]);
    u.present = i != 3;
    u.maxHp = 250;
    // HP steps down within a side: 250, 210, 170 and 0 for the absent slot, then 250, 210 and 170
    // for the enemies.
    u.hp = i == 3 ? 0 : (int16_t)(250 - 40 * (i % 4));
    u.maxMp = 24;
    u.mp = (int16_t)mp[i];
    u.position = Vec3(i < 4 ? -3.0f + 2.0f * (float)i : 4.0f, 0.0f, i < 4 ? -1.0f : -2.0f + 2.0f * (float)(i - 4));
    if (i < 3) b->front[i] = &u;
  }
  g_BattleObject = b;
  return b;
}

// Accepts null. The global is cleared only if it still points here, and the race and item tables
// go too, so records looked up from them must not be used afterwards.
void FreeScreenBattle(BattleObject* battle) {
  if (!battle) return;
  if (g_BattleObject == battle) g_BattleObject = nullptr;
  std::free(battle->units);
  delete battle;
  FreeRaceTable();
  FreeItemTables();
}

void BusyScreen_Camera() {
  g_BattleLookAt = Vec3(0.0f, 0.0f, -2.0f);
  g_BattleCamYaw = 7.0f * 3.14159265f / 4.0f;
  g_BattleCamPitch = 3.14159265f / 6.0f;
  g_BattleCamDistance = 40.0f;
  ScreenPass_BattleCamera();
}

namespace {

BOOL BusyAnswer(DWORD, LONG, LONG, UINT_PTR, ICommandGadget*) { return TRUE; }

void StartPopup(BusyScreen* s, size_t i) {
  auto* p = new IPopupGadget(s->threeD);
  const Vec3 at(s->popupAt[3 * i], s->popupAt[3 * i + 1], s->popupAt[3 * i + 2]);
  // Three in ten are recovery, one the miss mark; the rest damage. Lives staggered.
  const DWORD life = 900 + 37 * (DWORD)(i % 13);
  // Product and remainder come before the 7 is added: popup 1 shows 104, and popup 13 shows 1261 %
  // 1234 + 7 = 34.
  const bool ok = i % 10 == 9 ? p->CreateImage(&at, 1.6f, life)
                              : p->CreateNumber(&at, (int)(7 + 97 * i % 1234), 1.6f, i % 10 < 3 ? 2 : 1, life);
  if (!ok) ++s->failures;
  // Remembered so BusyScreen_Update can notice when the list no longer holds it. A popup that
  // failed to build is added as well, and counted in failures.
  s->popups[i] = p;
  s->list->Add(p, 0);  // below the command window, which stays on top
}

}  // namespace

// Needs g_BattleObject with at least three units, so MakeScreenBattle comes first. Building goes
// on after a failed gadget and only counts it; after false the parts still exist and
// BusyScreen_Free has to release them. The failure count is not reset here.
bool BusyScreen_Build(BusyScreen* s, uint32_t threeD) {
  s->threeD = threeD;
  s->list = new IGadgetList();
  s->shadow = new IShadowGadget(threeD);
  for (int i = 0; i < 12; ++i) {
    const Vec3 at(-6.0f + 1.1f * (float)i, 0.0f, (i % 3 - 1) * 2.5f);
    if (!s->shadow->AddEntry(TRUE, i % 4, &at, 1.0f + 0.1f * (float)(i % 3), 0.7f)) ++s->failures;
  }
  s->panel = new IPanelGadget();
  if (!s->panel->Show(360)) ++s->failures;
  s->list->Add(s->panel, -1);
  const char* const names[3] = {"アレン", "ミナ", "ガルド"};
  for (int i = 0; i < 3; ++i) {
    const BattleUnit& u = g_BattleObject->units[i];
    auto* st = new IStatusGadget(threeD);
    if (!st->Create(0, 0, Sjis(names[i]).c_str(), i + 1, u.maxHp, u.maxMp, i) || !st->LoadPortrait(TRUE, i == 2 ? 1 : 0))
      ++s->failures;
    st->SetPos(2 + 214 * i, 368);
    st->SetValues(u.hp, u.mp);
    s->list->Add(st, -1);
  }
  // Three floats for each popup, in the order StartPopup reads them; the positions and the 30
  // empty slots must exist before the first StartPopup.
  for (int i = 0; i < 30; ++i) {
    s->popupAt.push_back(-5.0f + 0.37f * (float)i);
    s->popupAt.push_back(1.0f + 0.15f * (float)(i % 5));
    s->popupAt.push_back(-3.0f + 0.2f * (float)(i % 7));
  }
  s->popups.assign(30, nullptr);
  for (size_t i = 0; i < 30; ++i) StartPopup(s, i);
  // Static, so the pointers handed to the command gadget stay valid after this function returns;
  // the next build assigns new text to the same strings.
  static std::string note;
  note = Sjis("炎の玉を投げる。*敵一体に火の傷。");
  static std::string caption;
  caption = Sjis("わざ");
  s->command = new ICommandGadget();
  if (!s->command->Create(4, 320, 4, 0, caption.c_str(), BusyAnswer, 0) || !s->command->SetNote(note.c_str()))
    ++s->failures;
  s->list->Add(s->command, -1);
  // Stars and shadow are not put in the list, so the draw and free functions handle them by name.
  // The angle -0.0349066 is -2 degrees in radians.
  s->stars = new IStarBackdrop();
  if (!s->stars->Create(Vec3(0.0f, 2.0f, -2.0f), Vec3(-0.0349066f, 0.0f, 0.0f))) ++s->failures;
  return s->failures == 0;
}

void BusyScreen_Update(BusyScreen* s, uint32_t ms) {
  s->list->Update(ms);
  if (ms && s->stars) s->stars->Update(ms);
  // Runs after the list update, so popups that ended in this step are replaced at once and their
  // number stays at 30. A null gadgets pointer counts as every popup gone.
  for (size_t i = 0; i < s->popups.size(); ++i)
    if (!s->list->gadgets || s->list->gadgets->Find(s->popups[i]) < 0) StartPopup(s, i);
}

void BusyScreen_Draw(BusyScreen* s, IDDSurface* back, uint32_t ms) {
  if (g_BattleObject) g_BattleObject->frameSurface = back;
  if (s->threeD) {
    D3D_BeginScene();
    ScreenPass_StageStates();
    ScreenPass_BackdropStates();
    if (s->stars) s->stars->Draw(255);
    // Shadows are drawn unlit with the darkening blend. Lighting is not restored here;
    // ScreenPass_Draw3D turns it on again through ScreenPass_StageStates.
    D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    ScreenPass_LayerBlend(0x800);
    s->shadow->Draw3D(0.0f, 0x800);
    ScreenPass_LayerBlend(0x100);
    D3D_EndScene();
    ScreenPass_Draw3D(s->list);
  } else {
    if (s->stars) s->stars->DrawScene();
    // Done only while copiedHeight is 0, and after the stars but before shadows and gadgets, so
    // the panel takes its background from a frame without them.
    if (!s->panel->copiedHeight) s->panel->SetBackground(back);
    s->shadow->Draw2D(back);
  }
  s->list->Draw2D(back);
  IFrame::DrawAll(ms);
}

// Gadgets added to the list go with it, so panel, command and popups are only forgotten here,
// while shadow and stars need their own Destroy. A second call finds null pointers and empty
// vectors.
void BusyScreen_Free(BusyScreen* s) {
  if (s->list) s->list->Free();
  delete s->list;
  s->list = nullptr;
  if (s->shadow) s->shadow->Destroy();
  if (s->stars) s->stars->Destroy();
  s->shadow = nullptr;
  s->stars = nullptr;
  s->panel = nullptr;
  s->command = nullptr;
  s->popups.clear();
  s->popupAt.clear();
}

}  // namespace testkit
