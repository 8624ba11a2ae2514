// Writers of the battle screen's pictures and sprite files (see battle_screen.h).
#include "testkit/battle_screen.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "battle/stage.h"
#include "media/d3d_state.h"
#include "testkit/bmp.h"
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
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'F', {7, 4, 6, 4, 4}}, {'I', {7, 2, 2, 2, 7}},
    {'G', {7, 4, 5, 5, 7}}, {'H', {5, 5, 7, 5, 5}}, {'T', {7, 2, 2, 2, 2}}, {'M', {5, 7, 7, 5, 5}},
    {'S', {7, 4, 7, 1, 7}}, {'P', {7, 5, 7, 4, 4}}, {'/', {1, 1, 2, 4, 4}}, {'!', {2, 2, 2, 0, 2}},
};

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
  return fclose(f) == 0 && ok;
}

// A canvas written whole, or cut to a half of each side when short.
bool PutCanvas(const std::string& gameDir, const std::string& relative, const Canvas& c, bool shortened) {
  if (!shortened) return Put(gameDir, relative, c.Width(), c.Height(), c.Pixels());
  const int w = c.Width() / 2, h = c.Height() / 2;
  return Put(gameDir, relative, w, h, c.Cut(w, h));
}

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
      const int a = (int)(top >> shift & 0xFF), b = (int)(bottom >> shift & 0xFF);
      return (uint32_t)((a + (b - a) * y / (h > 1 ? h - 1 : 1)) & 0xF8);
    };
    c.Fill({0, y, w, y + 1}, mix(16) << 16 | mix(8) << 8 | mix(0));
  }
  for (int i = 1; i < stripes; ++i) c.Fill({w * i / stripes, 0, w * i / stripes + 2, h}, 0xF8F8F8);
  return c;
}

}  // namespace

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
  for (int k = 0; k < 5 && ok; ++k)
    ok = PutCanvas(gameDir, std::string("texture/") + layers[k], SkyCanvas(512, 512, 0x486890, 0xE0E8F8, 2 + k), shortened);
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
  const bool open = D3D_IsInScene() != 0;
  if (!open) D3D_BeginScene();
  ScreenPass_StageStates();
  D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  for (uint32_t layer : {0x100u, 0x200u, 0x400u, 0x800u}) {
    ScreenPass_LayerBlend(layer);
    list->Draw3D(layer);
  }
  ScreenPass_LayerBlend(0x100);
  D3D_SetTexture(0, nullptr);
  if (!open) D3D_EndScene();
}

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
