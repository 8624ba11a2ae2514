// The DirectDraw layer: surfaces and their memory, blits, clipping, keys, fills, modes, flip
// chains, the lost-surface model, presentation to the host and the memory figures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/gdi/gdi.h"
#include "platform/host/headless.h"

namespace {

// A made-up handle that belongs to no window. The cooperative level and the clipper both get this
// same value, so they name the same window.
HWND FakeWindow() { return reinterpret_cast<HWND>(uintptr_t{0x1234}); }

// Gives each test a fresh headless host and DirectDraw object. The host is installed as a global
// before the object is created and removed after it is released. Surfaces in made_ are released
// first, so a test must not release one it leaves in that list.
class DDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before DirectDraw starts; tests that expect a 1024 by 768 screen depend on it.
    host_.SetDesktopMode(1024, 768, 32);
    host::SetCurrent(&host_);
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd_), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd_->SetCooperativeLevel(FakeWindow(), DDSCL_NORMAL), DD_OK);
  }
  void TearDown() override {
    for (IDirectDrawSurface7* s : made_) s->Release();
    if (dd_) dd_->Release();
    // Clears any failure still pending, since the setting is global and would reach the next test.
    ddraw::TestFailModeChanges(0);
    host::SetCurrent(nullptr);
  }

  // Creates a surface and keeps its one reference in made_ for TearDown, so the returned pointer
  // is borrowed. If creation fails, the expectation records it and the caller gets null.
  IDirectDrawSurface7* Make(int w, int h, PixelKind kind, DWORD caps = DDSCAPS_OFFSCREENPLAIN) {
    DDSURFACEDESC2 d = ddraw::DescribeSurface(w, h, kind, caps);
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DD_OK);
    if (s) made_.push_back(s);
    return s;
  }
  static PixelView View(IDirectDrawSurface7* s) {
    PixelView v;
    EXPECT_TRUE(ddraw::SurfacePixels(s, &v));
    return v;
  }
  // Returns the stored bits without conversion. Starting from zero matters for pixels narrower
  // than four bytes: RGB565 red reads as 0xF800 with nothing above it.
  static uint32_t Px(IDirectDrawSurface7* s, int x, int y) {
    PixelView v = View(s);
    uint32_t p = 0;
    std::memcpy(&p, v.Row(y) + x * PixelKind_Bytes(v.kind), (size_t)PixelKind_Bytes(v.kind));
    return p;
  }
  // Copies only as many low bytes as the format has, so higher bits of p are dropped.
  static void SetPx(IDirectDrawSurface7* s, int x, int y, uint32_t p) {
    PixelView v = View(s);
    std::memcpy(v.Row(y) + x * PixelKind_Bytes(v.kind), &p, (size_t)PixelKind_Bytes(v.kind));
  }
  // Every pixel gets a value from its position, so a copy shows where each pixel came from.
  static void Pattern(IDirectDrawSurface7* s) {
    // The value is y * 64 + x + 1, so (0, 0) holds 1 and (2, 1) holds 67. Values stay distinct up
    // to a width of 64, and none is 0 at the sizes used here.
    PixelView v = View(s);
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) SetPx(s, x, y, (uint32_t)(y * 64 + x + 1));
  }
  static void Fill(IDirectDrawSurface7* s, DWORD value) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = value;
    ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }
  // Attaches a clip list of a single rectangle to the surface.
  IDirectDrawClipper* ClipTo(IDirectDrawSurface7* s, RECT r) {
    IDirectDrawClipper* c = nullptr;
    EXPECT_EQ(dd_->CreateClipper(0, &c, nullptr), DD_OK);
    // A clip list is a header followed directly by its rectangles, so this struct stands in for
    // RGNDATA with room for one. The rectangle appears twice: as the bounds in the header and as
    // the only entry.
    struct {
      RGNDATAHEADER h;
      RECT r;
    } list{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, sizeof(RECT), r}, r};
    EXPECT_EQ(c->SetClipList(reinterpret_cast<RGNDATA*>(&list), 0), DD_OK);
    EXPECT_EQ(s->SetClipper(c), DD_OK);
    // The surface holds its own reference, so the clipper lives on after this one is dropped; the
    // returned pointer is good only while it stays attached.
    c->Release();
    return c;
  }

  host::HeadlessHost host_;
  IDirectDraw7* dd_ = nullptr;
  std::vector<IDirectDrawSurface7*> made_;
};

TEST_F(DDrawTest, SurfacesOfEveryFormatHaveARealPitchAndLockedMemory) {
  const PixelKind kinds[] = {PixelKind::Pal8,     PixelKind::RGB565,   PixelKind::XRGB1555,
                             PixelKind::ARGB1555, PixelKind::ARGB4444, PixelKind::XRGB8888,
                             PixelKind::ARGB8888, PixelKind::RGB888,   PixelKind::DuDv88,
                             PixelKind::L6V5U5};
  for (PixelKind k : kinds) {
    IDirectDrawSurface7* s = Make(13, 7, k);
    ASSERT_TRUE(s);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    RECT r{2, 3, 5, 6};
    ASSERT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), DD_OK);
    const int bpp = PixelKind_Bytes(k);
    // Together with the next check this demands a pitch strictly larger than the row, so code that
    // assumes packed rows, 26 bytes for 13 RGB565 pixels, shows up.
    EXPECT_NE(d.lPitch, 13 * bpp);
    EXPECT_GE(d.lPitch, 13 * bpp);
    EXPECT_EQ(ddraw::KindOfFormat(d.ddpfPixelFormat), k);
    PixelView v = View(s);
    // Locking a rectangle must return the address of its top-left pixel, here (2, 3): three rows
    // down and two pixels across.
    EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface), v.bits + 3 * v.pitch + 2 * bpp);
    // A locked surface refuses blits until it is unlocked.
    EXPECT_EQ(s->Blt(nullptr, s, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(&r), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  }
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // The right edge is 14 on a surface 13 wide; one column too many is enough for refusal.
  RECT outside{10, 0, 14, 2};
  EXPECT_EQ(made_[1]->Lock(&outside, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
}

TEST_F(DDrawTest, BadDescriptionsAreRefused) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = 4;
  d.dwHeight = 4;
  d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  d.ddpfPixelFormat.dwFlags = DDPF_RGB;
  d.ddpfPixelFormat.dwRGBBitCount = 16;
  d.ddpfPixelFormat.dwRBitMask = 0x1F;  // no such layout here
  IDirectDrawSurface7* s = nullptr;
  EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPIXELFORMAT);
  // Dropping the pixel format flag takes the bad masks out of play, so the next refusal is about
  // the size. The one description is altered step by step and keeps the earlier changes.
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = 100000;
  EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DDERR_TOOBIGSIZE);
  d.dwWidth = 0;
  EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);
  d.dwSize = 12;
  EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);
  // None of the refused calls may hand back a surface.
  EXPECT_EQ(s, nullptr);
}

// Equal-size copies through a clipper: where the destination rectangle lies against the clip.
TEST_F(DDrawTest, BltClipsThroughTheClipperAndRefusesOutsideRectanglesWithoutOne) {
  struct Case {
    const char* name;
    RECT dest;
    int firstX, firstY;  // the destination pixel that receives source (0, 0), if inside
    int drawn;           // pixels written
  };
  // The source is 4 by 3, so 12 pixels is a complete copy. "across left" starts at x = -2 and
  // shows two columns of three rows, 6 pixels; "across top" loses one row and keeps 8.
  const Case cases[] = {
      {"inside", {2, 3, 6, 6}, 2, 3, 12},
      {"across left", {-2, 3, 2, 6}, -2, 3, 6},
      {"across top", {2, -1, 6, 2}, 2, -1, 8},
      {"across right", {14, 3, 18, 6}, 14, 3, 6},
      {"across bottom", {2, 8, 6, 11}, 2, 8, 8},
      {"outside", {30, 30, 34, 33}, 30, 30, 0},
  };
  IDirectDrawSurface7* src = Make(4, 3, PixelKind::RGB565);
  Pattern(src);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirectDrawSurface7* dst = Make(16, 10, PixelKind::RGB565);
    // 0xFFFF marks untouched pixels. The pattern's largest value here is 2 * 64 + 3 + 1 = 132, so
    // no copied pixel can be mistaken for background.
    Fill(dst, 0xFFFF);
    RECT d = c.dest;
    // Without a clipper, only a rectangle wholly inside the surface is accepted. With one, the
    // same call succeeds for every case, even the one that draws nothing.
    EXPECT_EQ(dst->Blt(&d, src, nullptr, DDBLT_WAIT, nullptr),
              c.drawn == 12 ? DD_OK : DDERR_INVALIDRECT);
    ClipTo(dst, RECT{0, 0, 16, 10});
    EXPECT_EQ(dst->Blt(&d, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    int drawn = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t p = Px(dst, x, y);
        if (p == 0xFFFF) continue;
        ++drawn;
        // Clipping must skip source pixels, not shift them: in "across left" the pixel at (0, 3)
        // has to hold source (2, 0), which is 3.
        EXPECT_EQ(p, (uint32_t)((y - c.firstY) * 64 + (x - c.firstX) + 1)) << x << "," << y;
      }
    EXPECT_EQ(drawn, c.drawn);
  }
}

TEST_F(DDrawTest, BltStretchesByNearestSampleAndMirrors) {
  IDirectDrawSurface7* src = Make(4, 2, PixelKind::XRGB8888);
  Pattern(src);
  IDirectDrawSurface7* dst = Make(8, 4, PixelKind::XRGB8888);
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(dst, x, y), (uint32_t)((y / 2) * 64 + x / 2 + 1));
  // Shrinking samples the middle of each destination pixel's span.
  IDirectDrawSurface7* small = Make(2, 1, PixelKind::XRGB8888);
  ASSERT_EQ(small->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // Each destination pixel covers 2 by 2 source pixels whose middle falls at column 1, row 1,
  // giving 64 + 1 + 1. The second pixel's middle is column 3, giving 68.
  EXPECT_EQ(Px(small, 0, 0), 2u + 64);
  EXPECT_EQ(Px(small, 1, 0), 4u + 64);

  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN;
  IDirectDrawSurface7* m = Make(4, 2, PixelKind::XRGB8888);
  ASSERT_EQ(m->Blt(nullptr, src, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx), DD_OK);
  // Both mirrors together turn the picture by half a turn, so destination (0, 0) shows source (3,
  // 1).
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(m, x, y), Px(src, 3 - x, 1 - y));
  // The DDFX flag says that a structure is supplied, so a null one is refused.
  EXPECT_EQ(m->Blt(nullptr, src, nullptr, DDBLT_WAIT | DDBLT_DDFX, nullptr), DDERR_INVALIDPARAMS);

  // Stretched across the clipper's corner at both depths, mirrored or not: every destination
  // pixel takes the source pixel under the middle of its span.
  for (PixelKind kind : {PixelKind::RGB565, PixelKind::XRGB8888})
    for (bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << (int)kind << (mirror ? " mirrored" : ""));
      IDirectDrawSurface7* s4 = Make(4, 2, kind);
      Pattern(s4);
      IDirectDrawSurface7* d = Make(10, 6, kind);
      ClipTo(d, RECT{0, 0, 10, 6});
      // The rectangle overhangs the surface by 3 on the left and right and 1 at the top and
      // bottom. The scale must come from its full 16 by 8 size, not from the part left after
      // clipping.
      RECT dr{-3, -1, 13, 7};  // 16 x 8
      DDBLTFX mfx{};
      mfx.dwSize = sizeof mfx;
      mfx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT;
      ASSERT_EQ(d->Blt(&dr, s4, nullptr, DDBLT_WAIT | (mirror ? DDBLT_DDFX : 0), mirror ? &mfx : nullptr), DD_OK);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
          // u is the column within the unclipped rectangle; mirroring counts it from the other
          // end, so x = 0 gives 3 or 12.
          const int u = mirror ? 15 - (x + 3) : x + 3;
          // (2u + 1) / 32 is the pixel's middle as a fraction of the width, times 4 source
          // columns. For x = 0, u = 3 gives 28 / 32, column 0, and mirrored u = 12 gives 100 / 32,
          // column 3.
          EXPECT_EQ(Px(d, x, y), Px(s4, (2 * u + 1) * 4 / 32, (2 * (y + 1) + 1) * 2 / 16)) << x << "," << y;
        }
    }
}

TEST_F(DDrawTest, ColourKeysLeaveTheirPixelsOut) {
  IDirectDrawSurface7* src = Make(3, 1, PixelKind::RGB565);
  SetPx(src, 0, 0, 0x0000);
  SetPx(src, 1, 0, 0x1234);
  SetPx(src, 2, 0, 0xF800);
  // The low and high ends are both 0, so the key matches only black.
  DDCOLORKEY key{0, 0};
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  IDirectDrawSurface7* dst = Make(3, 1, PixelKind::RGB565);
  Fill(dst, 0x07E0);
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(Px(dst, 0, 0), 0x07E0u);
  EXPECT_EQ(Px(dst, 1, 0), 0x1234u);
  EXPECT_EQ(Px(dst, 2, 0), 0xF800u);
  // Without the flag the key is ignored.
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(Px(dst, 0, 0), 0u);

  // A destination key: only destination pixels within its range are replaced.
  Fill(dst, 0x07E0);
  SetPx(dst, 1, 0, 0x001F);
  DDCOLORKEY dk{0x07E0, 0x07E0};
  // The key is set after the surface is filled and changed, so pixel 0 matches it and pixel 1 does
  // not. White then replaces pixel 0 and leaves pixel 1 alone.
  ASSERT_EQ(dst->SetColorKey(DDCKEY_DESTBLT, &dk), DD_OK);
  IDirectDrawSurface7* white = Make(3, 1, PixelKind::RGB565);
  Fill(white, 0xFFFF);
  ASSERT_EQ(dst->Blt(nullptr, white, nullptr, DDBLT_KEYDEST, nullptr), DD_OK);
  EXPECT_EQ(Px(dst, 0, 0), 0xFFFFu);
  EXPECT_EQ(Px(dst, 1, 0), 0x001Fu);
  // The unused top byte of a 32-bit pixel does not defeat the key.
  IDirectDrawSurface7* s32 = Make(2, 1, PixelKind::XRGB8888);
  // Apart from its top byte this pixel equals the key, so it must be left out; its neighbour
  // differs in one low bit and must be copied.
  SetPx(s32, 0, 0, 0xFF000000u);
  SetPx(s32, 1, 0, 0x00000001u);
  ASSERT_EQ(s32->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  IDirectDrawSurface7* d32 = Make(2, 1, PixelKind::XRGB8888);
  Fill(d32, 0x00ABCDEF);
  ASSERT_EQ(d32->Blt(nullptr, s32, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
  EXPECT_EQ(Px(d32, 0, 0), 0x00ABCDEFu);
  EXPECT_EQ(Px(d32, 1, 0), 1u);
}

TEST_F(DDrawTest, KeyedCopiesGiveTheSamePixelsOnBothLoopFamilies) {
  uint32_t seed = 5;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (PixelKind k : {PixelKind::RGB565, PixelKind::XRGB1555, PixelKind::XRGB8888}) {
    // Widths of one pixel, exact multiples of 4 and 8, and values just off them cover whole vector
    // groups as well as the leftover pixels after them.
    for (int w : {1, 3, 4, 7, 8, 9, 17, 33}) {
      IDirectDrawSurface7* src = Make(w, 3, k);
      // Roughly a third of the pixels get the key colour, 0x00FF0000 at 32 bits or 0x00FF at 16,
      // so skipped and copied pixels mix within one vector.
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x) SetPx(src, x, y, (next() >> 8) % 3 == 0 ? 0x00FF0000u >> (k == PixelKind::XRGB8888 ? 0 : 16) : next() >> 4);
      DDCOLORKEY key{k == PixelKind::XRGB8888 ? 0x00FF0000u : 0x00FFu, 0};
      // The key was built with a high end of 0; making both ends equal gives a range of one
      // colour.
      key.dwColorSpaceHighValue = key.dwColorSpaceLowValue;
      ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
      IDirectDrawSurface7* a = Make(w + 2, 3, k);
      IDirectDrawSurface7* b = Make(w + 2, 3, k);
      Pattern(a);
      Pattern(b);
      // The copy starts one pixel in and ends one pixel short. Since whole rows are compared, a
      // loop that writes over either margin is caught too.
      RECT d{1, 0, w + 1, 3};
      // The loop switch is global. The scalar copy goes first and the vector loops are on again
      // afterwards, as later tests expect.
      ddraw::SetVectorLoops(false);
      ASSERT_EQ(a->Blt(&d, src, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
      ddraw::SetVectorLoops(true);
      ASSERT_EQ(b->Blt(&d, src, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
      PixelView va = View(a), vb = View(b);
      for (int y = 0; y < 3; ++y)
        ASSERT_EQ(std::memcmp(va.Row(y), vb.Row(y), (size_t)(w + 2) * PixelKind_Bytes(k)), 0) << w;
    }
  }
}

TEST_F(DDrawTest, FillsWriteTheRawValueAndFormatsMustMatch) {
  IDirectDrawSurface7* s = Make(5, 3, PixelKind::RGB565);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0xBEEF;
  // Right and bottom are exclusive: the fill covers columns 1 to 3 of row 1. The neighbours are
  // expected to be 0, so the test also relies on new surfaces starting cleared.
  RECT r{1, 1, 4, 2};
  ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  EXPECT_EQ(Px(s, 0, 1), 0u);
  EXPECT_EQ(Px(s, 1, 1), 0xBEEFu);
  EXPECT_EQ(Px(s, 3, 1), 0xBEEFu);
  EXPECT_EQ(Px(s, 4, 1), 0u);
  // Without a clipper a fill that runs off the surface is refused, not cut to fit.
  RECT off{4, 0, 9, 1};
  EXPECT_EQ(s->Blt(&off, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  // Both surfaces have 16 bits a pixel, but a different layout is enough to refuse the copy, as no
  // conversion is done.
  IDirectDrawSurface7* other = Make(5, 3, PixelKind::XRGB1555);
  EXPECT_EQ(s->Blt(nullptr, other, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
  RECT badSrc{0, 0, 6, 3};
  IDirectDrawSurface7* same = Make(5, 3, PixelKind::RGB565);
  EXPECT_EQ(s->Blt(nullptr, same, &badSrc, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
}

TEST_F(DDrawTest, DepthBuffersCopyAndStretchBetweenThemselves) {
  IDirectDrawSurface7* z1 = Make(4, 4, PixelKind::Z16, DDSCAPS_ZBUFFER);
  IDirectDrawSurface7* z2 = Make(8, 8, PixelKind::Z16, DDSCAPS_ZBUFFER);
  Pattern(z1);
  ASSERT_EQ(z2->Blt(nullptr, z1, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Px(z2, 7, 7), Px(z1, 3, 3));
  // Doubling maps (2, 5) back to (1, 2) by halving each coordinate and rounding down.
  EXPECT_EQ(Px(z2, 2, 5), Px(z1, 1, 2));
  IDirectDrawSurface7* target = Make(8, 8, PixelKind::XRGB8888, DDSCAPS_3DDEVICE);
  ASSERT_EQ(target->AddAttachedSurface(z2), DD_OK);
  EXPECT_EQ(target->AddAttachedSurface(z2), DDERR_SURFACEALREADYATTACHED);
  EXPECT_EQ(ddraw::AttachedZBuffer(target), z2);
  DDSCAPS2 caps{DDSCAPS_ZBUFFER, 0, 0, 0};
  IDirectDrawSurface7* found = nullptr;
  ASSERT_EQ(target->GetAttachedSurface(&caps, &found), DD_OK);
  EXPECT_EQ(found, z2);
  // GetAttachedSurface adds a reference for the caller, separate from the one in made_.
  found->Release();
  // The target already has a depth buffer, so a different one is refused as well as the same one
  // twice.
  EXPECT_EQ(target->AddAttachedSurface(z1), DDERR_SURFACEALREADYATTACHED);
  EXPECT_EQ(z2->Blt(nullptr, target, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(DDrawTest, WindowedPrimaryPresentsTheBlittedClientRectangleAndReadsItBack) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // Only the caps are given; the primary takes its size from the desktop.
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface7* primary = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&d, &primary, nullptr), DD_OK);
  made_.push_back(primary);
  DDSURFACEDESC2 pd{};
  pd.dwSize = sizeof pd;
  ASSERT_EQ(primary->GetSurfaceDesc(&pd), DD_OK);
  EXPECT_EQ(pd.dwWidth, 1024u);  // the virtual screen
  EXPECT_EQ(pd.dwHeight, 768u);
  IDirectDrawSurface7* second = nullptr;
  EXPECT_EQ(dd_->CreateSurface(&d, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);

  // Stands in for the window system: the client area is 640 by 480 with its corner at (100, 50).
  // The query is global, so the test takes it away at the end.
  ddraw::SetClientScreenRectQuery([](HWND, RECT* r) {
    *r = RECT{100, 50, 740, 530};
    return true;
  });
  IDirectDrawClipper* c = nullptr;
  ASSERT_EQ(dd_->CreateClipper(0, &c, nullptr), DD_OK);
  c->SetHWnd(0, FakeWindow());
  primary->SetClipper(c);
  c->Release();

  IDirectDrawSurface7* back = Make(640, 480, PixelKind::XRGB8888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  Fill(back, 0x00102030);
  // Different colours in two opposite corners would reveal an offset, a flipped picture or a wrong
  // row length in what is presented.
  SetPx(back, 0, 0, 0x00FF0000);
  SetPx(back, 639, 479, 0x0000FF00);
  RECT src{0, 0, 640, 480}, dst{100, 50, 740, 530};
  ASSERT_EQ(primary->Blt(&dst, back, &src, DDBLT_WAIT, nullptr), DD_OK);
  PixelView shown = host_.LastPresented();
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);
  uint32_t p;
  std::memcpy(&p, shown.Row(0), 4);
  // The top byte of a 32-bit pixel is unused, so it is masked before comparing.
  EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
  std::memcpy(&p, shown.Row(479) + 639 * 4, 4);
  EXPECT_EQ(p & 0xFFFFFF, 0x00FF00u);

  // Reading the client area gives the frame the host shows, even after the memory changed.
  Fill(back, 0);
  // (100, 50) on the primary is the client area's top-left pixel. Clearing it there means the red
  // read back below can only come from the presented frame, not from the primary's own memory.
  std::memset(View(primary).Row(50) + 100 * 4, 0, 4);
  IDirectDrawSurface7* grab = Make(640, 480, PixelKind::XRGB8888);
  ASSERT_EQ(grab->Blt(&src, primary, &dst, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Px(grab, 0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Px(grab, 1, 1) & 0xFFFFFF, 0x102030u);
  ddraw::SetClientScreenRectQuery(nullptr);
}

TEST_F(DDrawTest, FullScreenChainFlipsAndModeChangesLoseVideoSurfaces) {
  // A mode change needs the exclusive level.
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(dd_->SetCooperativeLevel(FakeWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT), DD_OK);
  IDirectDrawSurface7* video = Make(8, 8, PixelKind::RGB565);
  // The pair shows the difference a mode change makes: the default surface is lost, while the
  // system memory one stays usable and keeps its contents.
  IDirectDrawSurface7* system = Make(8, 8, PixelKind::RGB565, DDSCAPS_SYSTEMMEMORY);
  Fill(video, 0x1111);
  Fill(system, 0x2222);
  // Makes the next mode change fail. Since the mode did not change, the video surface must not be
  // lost either.
  ddraw::TestFailModeChanges(1);
  EXPECT_LT(dd_->SetDisplayMode(640, 480, 16, 0, 0), 0);
  EXPECT_EQ(video->IsLost(), DD_OK);
  EXPECT_EQ(dd_->SetDisplayMode(800, 600, 16, 0, 0), DDERR_INVALIDMODE);
  ASSERT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  EXPECT_TRUE(host_.IsFullScreen());
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DD_OK);
  EXPECT_EQ(Px(system, 3, 3), 0x2222u);
  DDSURFACEDESC2 ld{};
  ld.dwSize = sizeof ld;
  EXPECT_EQ(video->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  // The destination is intact here; a lost source alone is enough to fail the blit.
  EXPECT_EQ(system->Blt(nullptr, video, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(video->Restore(), DD_OK);
  EXPECT_EQ(video->IsLost(), DD_OK);

  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // No size or format is given: the chain takes both from the display mode, which the back buffer
  // confirms below as 640 wide and RGB565.
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  d.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
  IDirectDrawSurface7* front = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&d, &front, nullptr), DD_OK);
  made_.push_back(front);
  DDSCAPS2 bc{DDSCAPS_BACKBUFFER, DDSCAPS2_HINTANTIALIASING, 0, 0};
  IDirectDrawSurface7* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(&bc, &back), DD_OK);
  // The reference from GetAttachedSurface belongs to the test, so it goes in the list with the
  // front's.
  made_.push_back(back);
  DDSURFACEDESC2 bd{};
  bd.dwSize = sizeof bd;
  ASSERT_EQ(back->GetSurfaceDesc(&bd), DD_OK);
  EXPECT_EQ(bd.dwWidth, 640u);
  EXPECT_EQ(ddraw::KindOfFormat(bd.ddpfPixelFormat), PixelKind::RGB565);
  Fill(back, 0xF800);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  PixelView shown = host_.LastPresented();
  ASSERT_EQ(shown.width, 640);
  uint32_t p;
  // 40 bytes into a row of 32-bit pixels is pixel 10. The 565 red arrives widened, so its red byte
  // is at least 0xF8 with green and blue at 0.
  std::memcpy(&p, shown.Row(10) + 40, 4);
  EXPECT_GE((p >> 16) & 0xFF, 0xF8u);
  EXPECT_EQ(p & 0xFFFF, 0u);
  // After the flip the front surface holds the memory that was filled through the back one.
  EXPECT_EQ(Px(front, 5, 5), 0xF800u);

  // A lost chain: the front restores the pair, the back buffer says it was made implicitly.
  ddraw::TestLoseSurfaces(dd_);
  EXPECT_EQ(front->Flip(nullptr, 0), DDERR_SURFACELOST);
  EXPECT_EQ(back->Restore(), DDERR_IMPLICITLYCREATED);
  // Loses the surfaces again so that the front's Restore is tested from a known lost state; it
  // must bring the back buffer back with it.
  ddraw::TestLoseSurfaces(dd_);
  EXPECT_EQ(front->Restore(), DD_OK);
  EXPECT_EQ(back->IsLost(), DD_OK);

  ASSERT_EQ(dd_->RestoreDisplayMode(), DD_OK);
  EXPECT_FALSE(host_.IsFullScreen());
}

TEST_F(DDrawTest, ScreenContextFollowsTheDepthOfTheFullScreenMode) {
  // An 8-bit desktop runs the game full screen at 16 bits; GDI must then draw at 16 bits too.
  host_.SetDesktopMode(1024, 768, 8);
  // The context is taken once, before the mode changes, and asked again after each change, so its
  // depth has to follow the current mode and not the one it was obtained in.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
  ASSERT_EQ(dd_->SetCooperativeLevel(FakeWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  ASSERT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
  ASSERT_EQ(dd_->RestoreDisplayMode(), DD_OK);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
  ReleaseDC(nullptr, screen);
}

TEST_F(DDrawTest, MemoryFiguresSubtractWhatIsAllocatedAndCapsAreSized) {
  DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY, 0, 0, 0};
  DWORD total = 0, free0 = 0, free1 = 0;
  ASSERT_EQ(dd_->GetAvailableVidMem(&caps, &total, &free0), DD_OK);
  EXPECT_EQ(total, ddraw::VideoMemoryBudget());
  EXPECT_EQ(free0, total);
  IDirectDrawSurface7* s = Make(256, 256, PixelKind::XRGB8888);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  s->GetSurfaceDesc(&d);
  ASSERT_EQ(dd_->GetAvailableVidMem(&caps, nullptr, &free1), DD_OK);
  // Memory is charged by pitch times height, so row padding counts; width times four would come
  // out too small.
  EXPECT_EQ(free0 - free1, (DWORD)d.lPitch * 256);
  Make(256, 256, PixelKind::XRGB8888, DDSCAPS_SYSTEMMEMORY);
  DWORD free2 = 0;
  dd_->GetAvailableVidMem(&caps, nullptr, &free2);
  // A system memory surface leaves the video memory figure unchanged.
  EXPECT_EQ(free2, free1);
  DDSCAPS2 agp{DDSCAPS_NONLOCALVIDMEM, 0, 0, 0};
  dd_->GetAvailableVidMem(&agp, &total, &free2);
  EXPECT_EQ(total, 0u);

  DDCAPS hw{}, hel{};
  hw.dwSize = sizeof hw;
  // Both structures are checked: one wrong size fails the call although the other is right.
  hel.dwSize = 12;
  EXPECT_EQ(dd_->GetCaps(&hw, &hel), DDERR_INVALIDPARAMS);
  hel.dwSize = sizeof hel;
  ASSERT_EQ(dd_->GetCaps(&hw, &hel), DD_OK);
  EXPECT_EQ(hw.dwVidMemFree, free1);
  DDDEVICEIDENTIFIER2 id{};
  ASSERT_EQ(dd_->GetDeviceIdentifier(&id, 0), DD_OK);
  EXPECT_EQ(id.guidDeviceIdentifier, GUID_QuillonSoftwareDisplay);
  EXPECT_EQ(id.dwWHQLLevel, 0u);
  // Explicit video memory beyond the budget fails; the default falls back to system memory.
  DDSURFACEDESC2 big{};
  big.dwSize = sizeof big;
  big.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  // At 32 bits a pixel this is 64 MiB before row padding, more than the budget has left.
  big.dwWidth = 4096;
  big.dwHeight = 4096;
  big.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY;
  IDirectDrawSurface7* b = nullptr;
  EXPECT_EQ(dd_->CreateSurface(&big, &b, nullptr), DDERR_OUTOFVIDEOMEMORY);
  // With no memory type requested the same size must succeed, and the caps then have to report
  // where it really went.
  big.ddsCaps.dwCaps = 0;
  ASSERT_EQ(dd_->CreateSurface(&big, &b, nullptr), DD_OK);
  made_.push_back(b);
  DDSCAPS2 bc{};
  b->GetCaps(&bc);
  EXPECT_TRUE(bc.dwCaps & DDSCAPS_SYSTEMMEMORY);
}

TEST_F(DDrawTest, ClipListsAndPalettesKeepWhatTheyAreGiven) {
  IDirectDrawClipper* c = nullptr;
  ASSERT_EQ(dd_->CreateClipper(0, &c, nullptr), DD_OK);
  struct {
    RGNDATAHEADER h;
    RECT r;
  } list{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, sizeof(RECT), {0, 0, 5, 6}}, {0, 0, 5, 6}};
  ASSERT_EQ(c->SetClipList(reinterpret_cast<RGNDATA*>(&list), 0), DD_OK);
  DWORD size = 0;
  ASSERT_EQ(c->GetClipList(nullptr, nullptr, &size), DD_OK);
  // A null buffer asks only for the size: 32 bytes of header plus 16 for one rectangle.
  EXPECT_EQ(size, 48u);
  // RDH_RECTANGLES is the one list type accepted here; the rest of the list is unchanged, so the
  // refusal is due to the type.
  list.h.iType = 7;
  EXPECT_EQ(c->SetClipList(reinterpret_cast<RGNDATA*>(&list), 0), DDERR_INVALIDCLIPLIST);
  c->Release();

  PALETTEENTRY e[256] = {};
  e[5] = {10, 20, 30, 0};
  IDirectDrawPalette* pal = nullptr;
  ASSERT_EQ(dd_->CreatePalette(DDPCAPS_8BIT, e, &pal, nullptr), DD_OK);
  PALETTEENTRY got{};
  ASSERT_EQ(pal->GetEntries(0, 5, 1, &got), DD_OK);
  EXPECT_EQ(got.peGreen, 20);
  // Two entries from index 255 would end at 257, past the table of 256.
  EXPECT_EQ(pal->GetEntries(0, 255, 2, &got), DDERR_INVALIDPARAMS);
  IDirectDrawSurface7* p8 = Make(4, 4, PixelKind::Pal8);
  IDirectDrawSurface7* p16 = Make(4, 4, PixelKind::RGB565);
  EXPECT_EQ(p8->SetPalette(pal), DD_OK);
  // A palette belongs only on a palettised surface; RGB565 pixels hold their colours directly.
  EXPECT_EQ(p16->SetPalette(pal), DDERR_NOTPALETTIZED);
  pal->Release();
}

TEST_F(DDrawTest, DeviceContextsDrawIntoTheSurfaceMemory) {
  for (PixelKind k : {PixelKind::RGB565, PixelKind::XRGB8888}) {
    IDirectDrawSurface7* s = Make(9, 5, k);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    ASSERT_NE(dc, nullptr);
    HDC again = nullptr;
    // One context at a time: while it is out, a second one and a lock are both refused.
    EXPECT_EQ(s->GetDC(&again), DDERR_DCALREADYCREATED);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    SetPixel(dc, 7, 3, RGB(255, 0, 0));
    // Handing back a foreign handle must fail without ending the real context, which the next line
    // still has to release.
    EXPECT_EQ(s->ReleaseDC(reinterpret_cast<HDC>(uintptr_t{99})), DDERR_NODC);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    EXPECT_EQ(Px(s, 7, 3) & 0xFFFFFF, k == PixelKind::RGB565 ? 0xF800u : 0xFF0000u);
    EXPECT_EQ(Px(s, 6, 3), 0u);
  }
  // The null output pointer is refused first; the call below repeats it with a proper pointer and
  // shows that a depth surface has no context to give.
  EXPECT_EQ(Make(4, 4, PixelKind::Z16, DDSCAPS_ZBUFFER)->GetDC(nullptr), DDERR_INVALIDPARAMS);
  HDC none = nullptr;
  EXPECT_EQ(made_.back()->GetDC(&none), DDERR_CANTCREATEDC);
}

TEST_F(DDrawTest, SurfacesOutliveTheirDirectDrawObjectSafely) {
  IDirectDrawSurface7* s = Make(4, 4, PixelKind::RGB565);
  // The surface is released by hand at the end, so it leaves the list, and dd_ becomes null so
  // that TearDown does not release either again.
  made_.clear();
  dd_->Release();
  dd_ = nullptr;
  EXPECT_EQ(s->IsLost(), DDERR_INVALIDOBJECT);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_INVALIDOBJECT);
  // Zero shows that the test held the last reference, so nothing kept the surface alive after its
  // DirectDraw object went.
  EXPECT_EQ(s->Release(), 0u);
}

}  // namespace

namespace {

// What the screen must show for a back-buffer pixel: channels widened by their top bits.
uint32_t ShownRgb(PixelKind kind, uint32_t raw) {
  // Only the unused top byte is dropped at 32 bits. Any other kind is read as RGB565 below, so the
  // helper suits just these two formats.
  if (kind == PixelKind::XRGB8888) return raw & 0xFFFFFF;
  uint32_t r = (raw >> 11) & 31, g = (raw >> 5) & 63, b = raw & 31;
  // Repeating the top bits in the gap makes full intensity reach 255: red 31 becomes 248 | 7, and
  // red 16 becomes 128 | 4 = 132.
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

TEST_F(DDrawTest, FlipShowsEveryBackBufferPixelExactlyAtBothDepths) {
  ASSERT_EQ(dd_->SetCooperativeLevel(FakeWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  // A new chain is made for each depth and released at the end of the pass, because a second
  // primary is refused while one exists.
  for (int depth : {16, 32}) {
    ASSERT_EQ(dd_->SetDisplayMode(640, 480, depth, 0, 0), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    IDirectDrawSurface7* front = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&d, &front, nullptr), DD_OK);
    DDSCAPS2 bc{DDSCAPS_BACKBUFFER, 0, 0, 0};
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&bc, &back), DD_OK);
    PixelView v = View(back);
    ASSERT_EQ(v.width, 640);
    // Every 16-bit value appears; 32-bit pixels are seeded, with junk in the unused top byte.
    uint32_t seed = 5;
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) {
        uint32_t i = (uint32_t)(y * v.width + x);
        seed = seed * 1103515245u + 12345u;
        if (v.kind == PixelKind::RGB565) {
          uint16_t raw = (uint16_t)(i * 40503u);  // odd: a permutation of all values over 65,536 pixels
          std::memcpy(v.Row(y) + x * 2, &raw, 2);
        } else {
          std::memcpy(v.Row(y) + x * 4, &seed, 4);
        }
      }
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // Flipping moves the drawn memory to the front, so the expected pixels are read through the
    // front; the back now shows other memory.
    PixelView shown = View(front);  // the flipped memory, now the front's
    // The picture handed over at the flip and the frame the host holds must both match, pixel for
    // pixel.
    for (PixelView got : {host_.LastPresented(), host_.LastFrame()}) {
      ASSERT_EQ(got.width, 640);
      ASSERT_EQ(got.height, 480);
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          // raw starts at zero because a 16-bit pixel fills only two of its four bytes.
          uint32_t raw = 0, rgb;
          std::memcpy(&raw, shown.Row(y) + x * PixelKind_Bytes(shown.kind), PixelKind_Bytes(shown.kind));
          std::memcpy(&rgb, got.Row(y) + x * 4, 4);
          ASSERT_EQ(rgb & 0xFFFFFF, ShownRgb(shown.kind, raw)) << depth << " bits at " << x << "," << y;
        }
    }
    back->Release();
    front->Release();
  }
  ASSERT_EQ(dd_->RestoreDisplayMode(), DD_OK);
}

}  // namespace
