// The software blenders: their arithmetic at the weights that matter, keys, saturation, mirrors,
// clipping, refused depths, and the plain and vector loops against each other.
#include "tests/media/surface/fixture.h"

#include <algorithm>
#include <random>

#include "media/blend_loops.h"

namespace {

class Blend : public SurfaceDepthTest {};

// One channel through each blender at opacity 0, 128 and 255 and without effects record.
TEST_P(Blend, ChannelArithmeticAtTheWeightsThatMatter) {
  const int max = Bits() == 16 ? 31 : 255;  // the red channel
  struct Case {
    int opacity;  // -1: no DDBLTFX
    int s, d;
  };
  const Case cases[] = {{0, 0, max}, {0, max, max}, {128, max, 0}, {127, max, 0},
                        {255, max, 0}, {255, 0, max}, {-1, max / 3, max / 2}, {128, 7, 9}};
  IDDSurface* src = Make(3, 1);
  IDDSurface* dst = Make(3, 1);
  const int shift = Bits() == 16 ? 11 : 16;
  for (int vec = 0; vec < 2; ++vec) {
    DD_SetVectorLoops(vec);
    for (const Case& c : cases) {
      for (int op = 0; op < 3; ++op) {
        FillRaw(src, (uint32_t)c.s << shift);
        FillRaw(dst, (uint32_t)c.d << shift);
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwAlphaSrcConst = (DWORD)(c.opacity < 0 ? 0 : c.opacity);
        DDBLTFX* pfx = c.opacity < 0 ? nullptr : &fx;
        const int a = c.opacity < 0 ? 256 : c.opacity + 1;
        int want;
        HRESULT hr;
        if (op == 0) {
          hr = dst->BltAlpha(0, 0, src, nullptr, pfx);
          want = (c.s * a + c.d * (256 - a)) / 256;
        } else if (op == 1) {
          hr = dst->BltAdd(0, 0, src, nullptr, pfx);
          want = std::min(max, c.d + c.s * a / 256);
        } else {
          hr = dst->BltSub(0, 0, src, nullptr, pfx);
          want = std::max(0, c.d - c.s * a / 256);
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ((int)(Px(dst, 1, 0) >> shift), want)
            << "op " << op << " opacity " << c.opacity << " s " << c.s << " d " << c.d << " vec " << vec;
      }
    }
  }
  // The two worked values: a black source at opacity 0 over 31 gives 30; 31 at 127 over 0 gives 15.
  if (Bits() == 16) {
    FillRaw(src, 0);
    FillRaw(dst, 31u << 11);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    dst->BltAlpha(0, 0, src, nullptr, &fx);
    EXPECT_EQ(Px(dst, 0, 0) >> 11, 30u);
  }
}

TEST_P(Blend, WithoutEffectsAlphaCopiesExactlyAndLeavesTheKeyOut) {
  IDDSurface* src = Make(9, 5);
  Pattern(src);
  SetPx(src, 4, 2, 0);
  src->SetColorKeyRGB(0);
  IDDSurface* dst = Make(9, 5);
  FillRaw(dst, Colour(10, 20, 30));
  for (int vec = 0; vec < 2; ++vec) {
    DD_SetVectorLoops(vec);
    ASSERT_EQ(dst->BltAlpha(0, 0, src, nullptr, nullptr), S_OK);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(Px(dst, x, y), x == 4 && y == 2 ? Colour(10, 20, 30) : Px(src, x, y));
  }
  // Add and subtract saturate channel by channel with the whole source.
  FillRaw(src, Colour(200, 100, 0));
  FillRaw(dst, Colour(100, 200, 40));
  ASSERT_EQ(dst->BltAdd(0, 0, src, nullptr, nullptr), S_OK);
  EXPECT_EQ(Px(dst, 3, 3), Colour(255, 255, 40));
  FillRaw(dst, Colour(100, 200, 40));
  ASSERT_EQ(dst->BltSub(0, 0, src, nullptr, nullptr), S_OK);
  EXPECT_EQ(Px(dst, 3, 3), Colour(0, 100, 40));
}

TEST_P(Blend, MirrorsAndClippingTakeTheRightSourceColumns) {
  IDDSurface* src = Make(10, 4);
  Pattern(src);
  IDDSurface* dst = Make(20, 8);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwAlphaSrcConst = 255;
  fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT;
  for (int vec = 0; vec < 2; ++vec) {
    DD_SetVectorLoops(vec);
    FillRaw(dst, 0);
    ASSERT_EQ(dst->BltAlpha(0, 0, src, nullptr, &fx), S_OK);
    EXPECT_EQ(Px(dst, 0, 1), Px(src, 9, 1));
    EXPECT_EQ(Px(dst, 9, 1), Px(src, 0, 1));
    // Partly left of the destination: the columns landing inside come from the mirrored side.
    FillRaw(dst, 0);
    ASSERT_EQ(dst->BltAlpha(-3, 2, src, nullptr, &fx), S_OK);
    EXPECT_EQ(Px(dst, 0, 2), Px(src, 6, 0));
    EXPECT_EQ(Px(dst, 6, 5), Px(src, 0, 3));
    EXPECT_EQ(Px(dst, 7, 2), 0u);
    // Up-down: the bottom source row lands on top.
    fx.dwDDFX = DDBLTFX_MIRRORUPDOWN;
    FillRaw(dst, 0);
    ASSERT_EQ(dst->BltAlpha(0, 0, src, nullptr, &fx), S_OK);
    EXPECT_EQ(Px(dst, 2, 0), Px(src, 2, 3));
    fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT;
    // A source rectangle partly outside its surface is cut before clipping; the destination
    // moves by the part cut off, as for Blt.
    FillRaw(dst, 0);
    RECT sr{-4, -2, 3, 2};
    ASSERT_EQ(dst->BltAlpha(5, 5, src, &sr, nullptr), S_OK);
    EXPECT_EQ(Px(dst, 9, 7), Px(src, 0, 0));
    EXPECT_EQ(Px(dst, 11, 7), Px(src, 2, 0));  // its second row falls off the destination
    EXPECT_EQ(Px(dst, 12, 7), 0u);
    EXPECT_EQ(Px(dst, 8, 7), 0u);
  }
  RECT none{20, 20, 30, 30};
  EXPECT_EQ(dst->BltAdd(0, 0, src, &none, nullptr), S_OK);
  EXPECT_EQ(dst->BltSub(30, 0, src, nullptr, nullptr), S_OK);
}

TEST_P(Blend, EveryCopyPutsARectangleOutsideThePictureInOnePlace) {
  IDDSurface* src = Make(10, 4);
  Pattern(src);
  IDDSurface* dst = Make(24, 12);
  const uint32_t white = Colour(255, 255, 255);
  enum Op { kBlt, kBltFast, kAlpha, kAdd, kSub };
  struct Case {
    const char* name;
    Op op;
    bool mirrored;
    RECT lands;      // where the cut rectangle lands
    int firstColumn;  // the source column at its left edge
  } cases[] = {
      {"Blt", kBlt, false, {7, 5, 12, 8}, 0},           {"BltFast", kBltFast, false, {7, 5, 12, 8}, 0},
      {"BltAlpha", kAlpha, false, {7, 5, 12, 8}, 0},    {"BltAdd", kAdd, false, {7, 5, 12, 8}, 0},
      {"BltSub", kSub, false, {7, 5, 12, 8}, 0},
      // Mirrored, the cut-off columns were the right-hand ones in the destination.
      {"Blt mirrored", kBlt, true, {4, 5, 9, 8}, 4},    {"BltAlpha mirrored", kAlpha, true, {4, 5, 9, 8}, 4},
      {"BltAdd mirrored", kAdd, true, {4, 5, 9, 8}, 4}, {"BltSub mirrored", kSub, true, {4, 5, 9, 8}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t bg = c.op == kSub ? white : 0;
    FillRaw(dst, bg);
    RECT sr{-3, -1, 5, 3};  // three columns left of the picture, one row above it
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwAlphaSrcConst = 255;
    fx.dwDDFX = c.mirrored ? DDBLTFX_MIRRORLEFTRIGHT : 0;
    const int32_t x = 4, y = 4;
    RECT d{x, y, x + 8, y + 4};
    HRESULT hr = E_FAIL;
    switch (c.op) {
      case kBlt: hr = dst->Blt(&d, src, &sr, DDBLT_WAIT | DDBLT_DDFX, &fx); break;
      case kBltFast: hr = dst->BltFast(x, y, src, &sr, DDBLTFAST_WAIT); break;
      case kAlpha: hr = dst->BltAlpha(x, y, src, &sr, &fx); break;
      case kAdd: hr = dst->BltAdd(x, y, src, &sr, &fx); break;
      case kSub: hr = dst->BltSub(x, y, src, &sr, &fx); break;
    }
    ASSERT_EQ(hr, S_OK);
    RECT got{99, 99, -1, -1};
    for (int py = 0; py < 12; ++py)
      for (int px = 0; px < 24; ++px)
        if (Px(dst, px, py) != bg) {
          got.left = std::min<LONG>(got.left, px), got.top = std::min<LONG>(got.top, py);
          got.right = std::max<LONG>(got.right, px + 1), got.bottom = std::max<LONG>(got.bottom, py + 1);
        }
    EXPECT_EQ(got.left, c.lands.left);
    EXPECT_EQ(got.top, c.lands.top);
    EXPECT_EQ(got.right, c.lands.right);
    EXPECT_EQ(got.bottom, c.lands.bottom);
    if (c.op != kSub) {
      EXPECT_EQ(Px(dst, c.lands.left, c.lands.top), Px(src, c.firstColumn, 0));
    }
  }
}

TEST_P(Blend, OtherDepthsAreRefusedAndLeaveTheDestination) {
  IDDSurface* p8 = MakeKind(4, 4, PixelKind::Pal8);
  IDDSurface* other = MakeKind(4, 4, Bits() == 16 ? PixelKind::XRGB8888 : PixelKind::RGB565);
  IDDSurface* dst = Make(4, 4);
  Pattern(dst);
  ClearLog();
  EXPECT_EQ(dst->BltAlpha(0, 0, p8, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(dst->BltAdd(0, 0, other, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(p8->BltSub(0, 0, p8, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(Px(dst, 2, 2), 1u + 2 + 128);
  EXPECT_EQ(LogText(), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, Blend, testing::Values(16, 32));

// The row loops directly: every layout, widths around the vector sizes, mirrors and keys.
TEST(BlendLoops, PlainAndVectorFamiliesGiveTheSamePixels) {
  const PixelKind kinds[] = {PixelKind::RGB565, PixelKind::XRGB1555, PixelKind::ARGB4444,
                             PixelKind::XRGB8888, PixelKind::ARGB8888, PixelKind::RGB888};
  std::mt19937 rng(11);
  for (PixelKind k : kinds) {
    DDPIXELFORMAT pf;
    ddraw::FormatOfKind(k, &pf);
    pix::Format f;
    ASSERT_TRUE(pix::MakeFormat(pf, &f));
    const int n = PixelKind_Bytes(k);
    for (int w : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 33, 64}) {
      for (int trial = 0; trial < 8; ++trial) {
        std::vector<uint8_t> src((size_t)w * n), a((size_t)w * n), b;
        for (auto& v : src) v = (uint8_t)rng();
        for (auto& v : a) v = (uint8_t)rng();
        // Some black pixels, some runs of them, and the key colour.
        for (int i = 0; i < w; ++i)
          if (rng() % 3 == 0) std::memset(&src[(size_t)i * n], 0, (size_t)n);
        if (trial == 0) std::fill(src.begin(), src.end(), 0);
        uint32_t key = 0;
        std::memcpy(&key, &src[(size_t)(rng() % w) * n], (size_t)n);
        b = a;
        const pix::Op op = (pix::Op)(trial % 3);
        const bool mirror = trial & 2, keyed = op == pix::Op::Alpha && (trial & 4);
        const int alpha = trial == 1 ? 256 : 1 + (int)(rng() % 256);
        pix::BlendRowPlain(op, f, a.data(), src.data(), w, mirror, alpha, keyed, key);
        pix::BlendRowVector(op, f, b.data(), src.data(), w, mirror, alpha, keyed, key);
        ASSERT_EQ(a, b) << "kind " << (int)k << " w " << w << " trial " << trial;
      }
    }
  }
}

}  // namespace
