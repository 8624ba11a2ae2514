// Copies and fills of the surface record: the clipping rule, keyed copies, fills, the saturating
// fills on both loop families, records without a surface and the lost-surface retry.
#include "tests/media/surface/fixture.h"

#include <random>

namespace {

// Exercises the copy and fill methods of IDDSurface by writing known pixels, running one operation
// and reading single pixels back. The first test calls the clipping rule directly on a bare
// record; the others run against an open display and build their pictures with Make or MakeKind,
// which leave the release to TearDown. Pattern never writes 0, so 0 serves both as "not drawn" and
// as the colour key. The loop-family tests flip a switch shared by all surfaces, and the restore
// test counts callbacks in a global, so both set that state before they rely on it.
TEST(ClipBlit, CutsTheSourceAgainstTheDestinationOnTheMirroredSide) {
  IDDSurface dest;  // only the size is used
  dest.width = 640;
  dest.height = 480;
  struct Case {
    int x, y;
    uint32_t mirror;
    int ok;
    RECT expect;
    int ex, ey;
  };
  // At x = -30 the first 30 columns fall off the left edge, so an unmirrored copy drops source
  // columns 0 to 29. Mirrored, those screen columns come from the source's right end, so right
  // shrinks to 70 instead. At x = 600 only 640 - 600 = 40 columns fit. The last three cases touch
  // the edge without overlapping it, which counts as outside.
  const Case cases[] = {
      {-30, 10, 0, 1, {30, 0, 100, 50}, 0, 10},
      {600, 10, 0, 1, {0, 0, 40, 50}, 600, 10},
      {-30, 10, DDBLTFX_MIRRORLEFTRIGHT, 1, {0, 0, 70, 50}, 0, 10},
      {600, 10, DDBLTFX_MIRRORLEFTRIGHT, 1, {60, 0, 100, 50}, 600, 10},
      {5, -20, 0, 1, {0, 20, 100, 50}, 5, 0},
      {5, -20, DDBLTFX_MIRRORUPDOWN, 1, {0, 0, 100, 30}, 5, 0},
      {5, 460, DDBLTFX_MIRRORUPDOWN, 1, {0, 30, 100, 50}, 5, 460},
      {640, 0, 0, 0, {}, 0, 0},
      {-100, 0, 0, 0, {}, 0, 0},
      {0, 480, 0, 0, {}, 0, 0},
  };
  // x, y and r are in-out arguments, so each case starts from fresh copies. After a refusal only
  // the return value is checked, not what the arguments then hold.
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y;
    RECT r{0, 0, 100, 50};
    ASSERT_EQ(dest.ClipBlit(&x, &y, &r, c.mirror), c.ok) << c.x << "," << c.y;
    if (!c.ok) continue;
    EXPECT_EQ(r.left, c.expect.left);
    EXPECT_EQ(r.top, c.expect.top);
    EXPECT_EQ(r.right, c.expect.right);
    EXPECT_EQ(r.bottom, c.expect.bottom);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
}

class Blit : public SurfaceDepthTest {};

// Equal-size Blt, BltFast and the mirrored Blt across every edge: where each source pixel lands.
TEST_P(Blit, ClippedCopiesDrawOnlyWhatLandsInside) {
  IDDSurface* src = Make(100, 50);
  Pattern(src);
  struct Case {
    const char* name;
    int x, y;
    bool mirror;
  };
  const Case cases[] = {
      {"inside", 10, 20, false},  {"across left", -30, 5, false}, {"across top", 3, -7, false},
      {"across right", 600, 5, false}, {"across bottom", 3, 460, false}, {"outside", 700, 5, false},
      {"mirrored across left", -30, 5, true}, {"mirrored across bottom", 3, 460, true},
  };
  IDDSurface* back = DD_GetBackBuffer();
  for (const Case& c : cases) {
    for (int fast = 0; fast < 2; ++fast) {
      // BltFast takes no DDBLTFX and so cannot mirror; those cases run through Blt only.
      if (fast && c.mirror) continue;
      SCOPED_TRACE(std::string(c.name) + (fast ? " BltFast" : " Blt"));
      // The back buffer is cleared before each pass, because the checks below take any nonzero
      // pixel as drawn by this copy.
      FillRaw(back, 0);
      ClearLog();
      RECT sr{0, 0, 100, 50};
      RECT dr{c.x, c.y, c.x + 100, c.y + 50};
      DDBLTFX fx{};
      fx.dwSize = sizeof fx;
      fx.dwDDFX = c.mirror ? DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN : 0;
      HRESULT hr = fast ? back->BltFast(c.x, c.y, src, &sr, DDBLTFAST_WAIT)
                        : back->Blt(&dr, src, &sr, DDBLT_WAIT | DDBLT_DDFX, &fx);
      // The case wholly outside must succeed as well, and without a log line: a copy with nothing
      // to draw is not an error.
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(LogText(), "");
      int drawn = 0;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          const uint32_t p = Px(back, x, y);
          int u = x - c.x, v = y - c.y;
          const bool inside = u >= 0 && u < 100 && v >= 0 && v < 50;
          if (!inside) {
            if (p) {
            ADD_FAILURE() << "drawn outside at " << x << "," << y;
          }
            continue;
          }
          // Turns the screen offset into the mirrored source pixel. With c.x = -30, screen column
          // 0 has u = 30 and must show source column 99 - 30 = 69, the last one left after
          // ClipBlit cuts right to 70.
          if (c.mirror) u = 99 - u, v = 49 - v;
          EXPECT_EQ(p, Px(src, u, v)) << x << "," << y;
          ++drawn;
        }
      // Overlap of the picture with the screen. At x = -30 it is (70 - 0) * 50 = 3500 pixels; at x
      // = 700 the width comes out as 640 - 700 = -60, so the product is negative and the expected
      // count becomes 0.
      const int vis = (std::min(c.x + 100, 640) - std::max(c.x, 0)) * (std::min(c.y + 50, 480) - std::max(c.y, 0));
      EXPECT_EQ(drawn, vis > 0 && c.x < 640 ? vis : 0);
    }
  }
}

// Both rectangles are 20 x 9. The source part is cut to {0, 4, 15, 10} and the destination must
// move with it: 5 columns lost on the left shift its start from 10 to 15, and 3 rows lost at the
// bottom leave rows 10 to 15.
TEST_P(Blit, SourceRectanglesAreCutToTheSourceSurface) {
  IDDSurface* src = Make(20, 10);
  Pattern(src);
  IDDSurface* dst = Make(40, 30);
  // Starts 5 columns left of the source and runs 3 rows past its bottom.
  RECT sr{-5, 4, 15, 13};
  RECT dr{10, 10, 30, 19};
  ASSERT_EQ(dst->Blt(&dr, src, &sr, DDBLT_WAIT, nullptr), S_OK);
  EXPECT_EQ(Px(dst, 14, 10), 0u);
  EXPECT_EQ(Px(dst, 15, 10), Px(src, 0, 4));
  EXPECT_EQ(Px(dst, 29, 15), Px(src, 14, 9));
  EXPECT_EQ(Px(dst, 29, 16), 0u);
  ASSERT_EQ(dst->BltFast(0, 0, src, &sr, DDBLTFAST_WAIT), S_OK);
  // BltFast has only a start point, yet the cut must shift it too: source column 0 lands at x = 5
  // and columns 0 to 4 stay as they were.
  EXPECT_EQ(Px(dst, 5, 0), Px(src, 0, 4));
  EXPECT_EQ(Px(dst, 4, 0), 0u);
  RECT nowhere{30, 30, 40, 40};
  EXPECT_EQ(dst->BltFast(0, 0, src, &nowhere, DDBLTFAST_WAIT), S_OK);
  // Rectangles at the ends of the number range: cut, clipped or refused, never overflowing.
  RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // The width of this rectangle, INT32_MAX - INT32_MIN, is 2^32 - 1 and does not fit a signed
  // 32-bit integer, so clipping code that subtracts in 32 bits would overflow. Only the results
  // are checked here, and BltAnti is the one expected to answer S_FALSE.
  EXPECT_EQ(dst->BltFast(INT32_MAX, 0, src, &huge, DDBLTFAST_WAIT), S_OK);
  EXPECT_EQ(dst->BltFast(INT32_MIN, INT32_MIN, src, &huge, DDBLTFAST_WAIT), S_OK);
  EXPECT_EQ(dst->Blt(&huge, src, &huge, DDBLT_WAIT, nullptr), S_OK);
  EXPECT_EQ(dst->BltAlpha(INT32_MIN, INT32_MAX, src, &huge, nullptr), S_OK);
  EXPECT_EQ(dst->BltAnti(INT32_MAX, INT32_MAX, src, &huge), S_FALSE);
  EXPECT_EQ(dst->Transfer(INT32_MAX, INT32_MAX, src->surface, &huge), S_OK);
  IDDSurface* back = DD_GetBackBuffer();
  RECT wide{INT32_MIN, 0, INT32_MAX, 10};
  EXPECT_EQ(back->Blt(&wide, src, nullptr, DDBLT_WAIT, nullptr), S_OK);  // a clipped stretch
}

TEST_P(Blit, KeyedCopiesSkipTheKeyColourAndNullRectanglesCopyAll) {
  IDDSurface* src = Make(6, 4);
  Pattern(src);
  // Pattern leaves no pixel at 0, so these two are the only ones that match the key.
  SetPx(src, 2, 1, 0);
  SetPx(src, 5, 3, 0);
  ASSERT_EQ(src->SetColorKeyRGB(0), S_OK);
  // Starts at a value other than the expected one, so a GetColorKey that wrote nothing would be
  // noticed.
  uint32_t key = 1;
  ASSERT_EQ(src->GetColorKey(&key), S_OK);
  EXPECT_EQ(key, 0u);
  IDDSurface* dst = Make(6, 4);
  FillRaw(dst, Colour(0, 255, 0));
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), S_OK);
  EXPECT_EQ(Px(dst, 2, 1), Colour(0, 255, 0));
  EXPECT_EQ(Px(dst, 5, 3), Colour(0, 255, 0));
  EXPECT_EQ(Px(dst, 1, 1), Px(src, 1, 1));
  // The key is still set on src, but without DDBLT_KEYSRC the copy ignores it, so the 0 at (2, 1)
  // now replaces the green.
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), S_OK);
  EXPECT_EQ(Px(dst, 2, 1), 0u);
}

TEST_P(Blit, StretchedCopiesAreLeftToDirectDraw) {
  IDDSurface* src = Make(10, 10);
  Pattern(src);
  IDDSurface* plain = Make(30, 30);
  RECT sr{0, 0, 10, 10};
  RECT off{20, 20, 40, 40};  // another size, partly outside: not clipped by the program
  // This surface has no clip list and the sizes differ, so the rectangle reaches DirectDraw uncut
  // and is refused; the failure is logged.
  EXPECT_EQ(plain->Blt(&off, src, &sr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  EXPECT_NE(LogText().find("ddlib:Blt: "), std::string::npos);
  // The back buffer has its own clip list, so DirectDraw cuts the stretch at its edge.
  IDDSurface* back = DD_GetBackBuffer();
  RECT edge{630, 470, 650, 490};
  ASSERT_EQ(back->Blt(&edge, src, &sr, DDBLT_WAIT, nullptr), S_OK);
  EXPECT_EQ(Px(back, 630, 470), Px(src, 0, 0));
  // The stretch doubles the size, so the last visible pixel, 9 columns and 9 rows in, takes source
  // pixel 9 / 2 = 4 in both directions.
  EXPECT_EQ(Px(back, 639, 479), Px(src, 4, 4));
}

TEST_P(Blit, FillClampsItsRectangleAndReportsOneWhollyOutside) {
  IDDSurface* s = Make(8, 6);
  // On the 8 x 6 surface this is cut to {0, 2, 4, 6}: columns 0 to 3, rows 2 to 5. The checks sit
  // on both sides of each new border.
  RECT r{-3, 2, 4, 100};
  ASSERT_EQ(s->Fill(&r, RGB(255, 0, 0)), S_OK);
  EXPECT_EQ(Px(s, 0, 2), Colour(255, 0, 0));
  EXPECT_EQ(Px(s, 3, 5), Colour(255, 0, 0));
  EXPECT_EQ(Px(s, 4, 2), 0u);
  EXPECT_EQ(Px(s, 0, 1), 0u);
  RECT outside{20, 20, 30, 30};
  EXPECT_EQ(s->Fill(&outside, RGB(255, 0, 0)), DDERR_INVALIDRECT);
  EXPECT_NE(LogText().find("ddlib:Fill: "), std::string::npos);
}

// Each channel is cut to its own width before it is added or subtracted, then held between 0 and
// full. At 16 bits grey is 16, 32, 16 in 5-6-5 units: RGB(7, 3, 7) is less than one step and
// changes nothing, while RGB(8, 4, 8) gives 17, 33, 17, which is 0x8C31.
TEST_P(Blit, SaturatingFillsStepByTheChannelWidthOnBothLoopFamilies) {
  for (int vec = 0; vec < 2; ++vec) {
    DD_SetVectorLoops(vec);
    SCOPED_TRACE(vec ? "vector" : "plain");
    IDDSurface* s = Make(13, 3);
    const uint32_t grey = Colour(128, 128, 128);
    struct Case {
      bool add;
      COLORREF c;
      uint32_t expect;
    };
    const Case cases16[] = {
        {true, RGB(7, 3, 7), 0x8410},
        {true, RGB(8, 4, 8), 0x8C31},
        {true, RGB(255, 255, 255), 0xFFFF},
        {false, RGB(255, 255, 255), 0x0000},
        {false, RGB(8, 4, 8), 0x7BEF},
    };
    // With 8 bits a channel every unit counts: 0x80 + 7 = 0x87. Adding 200 to 128 passes 255 and
    // stops at 0xFF, and 128 - 130 stops at 0, neither one carrying into the neighbouring channel.
    const Case cases32[] = {
        {true, RGB(7, 3, 7), 0x878387},
        {true, RGB(200, 0, 1), 0xFF8081},
        {false, RGB(255, 255, 255), 0},
        {false, RGB(0, 130, 1), 0x80007F},
    };
    const Case* cases = Bits() == 16 ? cases16 : cases32;
    const size_t n = Bits() == 16 ? std::size(cases16) : std::size(cases32);
    for (size_t i = 0; i < n; ++i) {
      // At 32 bits the unused top byte gets a marker, which the fill must leave as it is.
      FillRaw(s, grey | (Bits() == 32 ? 0x5A000000u : 0));
      // Columns 1 to 11 make 11 pixels, which leaves a remainder for a loop that takes several at
      // a time. Columns 0 and 12 must stay grey.
      RECT r{1, 0, 12, 3};  // an odd width
      ASSERT_EQ(cases[i].add ? s->FillAdd(&r, cases[i].c) : s->FillSub(&r, cases[i].c), S_OK);
      for (int x = 0; x < 13; ++x) {
        const uint32_t want = (x == 0 || x == 12) ? grey : cases[i].expect;
        EXPECT_EQ(Px(s, x, 1) & (Bits() == 32 ? 0xFFFFFFu : 0xFFFFu), want) << i << " x=" << x;
        if (Bits() == 32) {
          EXPECT_EQ(Px(s, x, 1) >> 24, 0x5Au);
        }
      }
    }
    RECT one{4, 1, 5, 2};
    FillRaw(s, grey);
    ASSERT_EQ(s->FillAdd(&one, RGB(255, 255, 255)), S_OK);
    EXPECT_EQ(Px(s, 4, 1) & 0xFFFFFF, Bits() == 16 ? 0xFFFFu : 0xFFFFFFu);
    EXPECT_EQ(Px(s, 5, 1), grey);
    // Unlike Fill, which reports a rectangle wholly outside, the saturating fills treat it as
    // nothing to do.
    RECT miss{20, 0, 30, 3};
    EXPECT_EQ(s->FillSub(&miss, RGB(1, 1, 1)), S_OK);
  }
  ClearLog();
  IDDSurface* p8 = MakeKind(4, 4, PixelKind::Pal8);
  // Palette indices have no channels to saturate, so the call is refused, and without a log line.
  EXPECT_EQ(p8->FillAdd(nullptr, RGB(1, 2, 3)), E_FAIL);
  EXPECT_EQ(LogText(), "");
}

// Every layout of 16 bits and more, odd widths and single pixels: the two families agree.
TEST_P(Blit, SaturatingFillLoopFamiliesGiveTheSamePixels) {
  const PixelKind kinds[] = {PixelKind::RGB565, PixelKind::XRGB1555, PixelKind::ARGB4444,
                             PixelKind::XRGB8888, PixelKind::RGB888};
  // The fixed seed gives the same pixels, colours and choices on every run, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (PixelKind k : kinds) {
    // The widths sit on and around multiples of 8, where a loop over whole groups hands the rest
    // to a tail.
    for (int w : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33}) {
      IDDSurface* a = MakeKind(w, 2, k);
      IDDSurface* b = MakeKind(w, 2, k);
      PixelView va = View(a), vb = View(b);
      // Both surfaces get the same random bytes, unused and alpha bits included, so the comparison
      // also covers bits that belong to no colour channel.
      for (int y = 0; y < 2; ++y)
        for (int i = 0; i < w * PixelKind_Bytes(k); ++i) va.Row(y)[i] = vb.Row(y)[i] = (uint8_t)rng();
      const COLORREF c = rng() & 0xFFFFFF;
      const bool add = rng() & 1;
      // The switch is not tied to a surface, so it must be set right before each fill; TearDown
      // puts it back to 1.
      DD_SetVectorLoops(0);
      ASSERT_EQ(add ? a->FillAdd(nullptr, c) : a->FillSub(nullptr, c), S_OK);
      DD_SetVectorLoops(1);
      ASSERT_EQ(add ? b->FillAdd(nullptr, c) : b->FillSub(nullptr, c), S_OK);
      // Compares the pixel bytes of each row only; padding up to the pitch is left out.
      for (int y = 0; y < 2; ++y)
        ASSERT_EQ(std::memcmp(va.Row(y), vb.Row(y), (size_t)w * PixelKind_Bytes(k)), 0)
            << (int)k << " w=" << w;
    }
  }
}

TEST_P(Blit, RecordsWithoutASurfaceFailAndTouchNothing) {
  // Lives on the stack and is not put in made_, so TearDown does not release it.
  IDDSurface empty;
  empty.refCount = 1;
  IDDSurface* real = Make(4, 4);
  Pattern(real);
  RECT r{0, 0, 2, 2};
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  HDC dc = nullptr;
  const HRESULT results[] = {
      empty.Blt(nullptr, real, nullptr, 0, nullptr), real->Blt(nullptr, &empty, nullptr, 0, nullptr),
      real->BltFast(0, 0, &empty, nullptr, 0),       empty.BltFast(0, 0, real, nullptr, 0),
      empty.Fill(nullptr, 0),                        empty.FillAdd(&r, 0x10101),
      empty.FillSub(nullptr, 1),                     real->BltAlpha(0, 0, &empty, nullptr, nullptr),
      empty.BltAdd(0, 0, real, nullptr, nullptr),    real->BltSub(0, 0, &empty, nullptr, nullptr),
      real->BltAnti(0, 0, &empty, nullptr),          empty.Lock(nullptr, &d, 0, nullptr),
      empty.GetDC(&dc),                              empty.Transfer(0, 0, real->surface, nullptr),
  };
  // All calls have run by now. The test asks for a negative HRESULT, so S_FALSE would not pass as
  // a failure.
  for (HRESULT hr : results) EXPECT_LT(hr, 0);
  // Pattern's value at (3, 3), 1 + 3 + 64 * 3 = 196, shows that this pixel of the real surface was
  // left alone.
  EXPECT_EQ(Px(real, 3, 3), 1u + 3 + 64 * 3);
  EXPECT_EQ(dc, nullptr);
}

TEST_P(Blit, TransferCopiesRawRowsWithinTheDestination) {
  IDDSurface* src = Make(10, 6);
  Pattern(src);
  IDDSurface* dst = Make(8, 8);
  RECT sr{2, 1, 9, 5};  // 7 x 4, placed at (4, 6): only 4 x 2 of it fits
  ASSERT_EQ(dst->Transfer(4, 6, src->surface, &sr), S_OK);
  EXPECT_EQ(Px(dst, 4, 6), Px(src, 2, 1));
  // Destination (7, 7) lies 3 columns and 1 row into the copy, so it shows source (2 + 3, 1 + 1).
  EXPECT_EQ(Px(dst, 7, 7), Px(src, 5, 2));
  EXPECT_EQ(Px(dst, 3, 6), 0u);
  EXPECT_EQ(dst->Transfer(20, 0, src->surface, nullptr), S_OK);
  // Rows are copied as raw bytes, so a source of another pixel layout is refused and logged
  // instead of converted.
  IDDSurface* other = MakeKind(4, 4, Bits() == 16 ? PixelKind::XRGB8888 : PixelKind::RGB565);
  ClearLog();
  EXPECT_EQ(dst->Transfer(0, 0, other->surface, nullptr), E_NOTIMPL);
  EXPECT_NE(LogText().find("ddlib:Transfer: "), std::string::npos);
}

// Repaint's parameter already carries the colour, so the count has to live outside the callback.
int32_t g_restores = 0;
int32_t Repaint(IDDSurface* s, uintptr_t colour) {
  ++g_restores;
  s->Fill(nullptr, (uint32_t)colour);
  return 1;
}

// A mode change loses every picture in video memory; the next copy restores them all through
// their callbacks and is repeated once.
TEST_P(Blit, LostPicturesAreRestoredAndTheCopyRepeated) {
  IDDSurface* pic = Make(16, 16);
  ASSERT_EQ(pic->Fill(nullptr, RGB(255, 0, 0)), S_OK);
  // Blue differs from the red drawn before, so a blue pixel later proves that the callback ran
  // after the loss.
  pic->SetRestoreCallback(Repaint, RGB(0, 0, 255));
  IDDSurface* system = Make(16, 16, DDSCAPS_SYSTEMMEMORY);
  ASSERT_EQ(system->Fill(nullptr, RGB(0, 255, 0)), S_OK);
  // The counter outlives a test and this one runs once per depth, so it must start from 0 here.
  g_restores = 0;
  ASSERT_EQ(DD_ChangeDisplayMode(1, 640, 480, (uint32_t)Bits(), 0), S_OK);
  EXPECT_EQ(pic->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DD_OK);
  IDDSurface* back = DD_GetBackBuffer();
  ASSERT_EQ(back->BltFast(0, 0, pic, nullptr, DDBLTFAST_WAIT), S_OK);
  EXPECT_EQ(g_restores, 1);
  EXPECT_EQ(Px(back, 5, 5), Colour(0, 0, 255));
  EXPECT_EQ(Px(system, 5, 5), Colour(0, 255, 0));

  // The chain's back buffer was made with the front: its restore says so, still repaints and
  // writes no line.
  back->SetRestoreCallback(Repaint, RGB(255, 255, 255));
  ClearLog();
  ddraw::TestLoseSurfaces(DD_GetState()->directDraw);
  EXPECT_EQ(back->Restore(), DDERR_IMPLICITLYCREATED);
  EXPECT_EQ(Px(back, 0, 0), Colour(255, 255, 255));
  EXPECT_EQ(LogText(), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, Blit, testing::Values(16, 32));

}  // namespace
