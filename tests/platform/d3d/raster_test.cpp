// Rasteriser rules pixel by pixel: coverage, depth, blending, alpha test, colour keys, texture
// filtering and addressing, bump offsets, and identical pictures for every thread count.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/platform/d3d/canvas.h"

using d3dtest::Picture;
using d3dtest::Scene;

namespace {

// Additive blending of 1 per draw: a pixel drawn twice shows 2.
void CountingState(Scene& s) {
  s.rs.blend = true;
  s.rs.srcBlend = D3DBLEND_ONE;
  s.rs.dstBlend = D3DBLEND_ONE;
}

TEST(Raster, SharedEdgesCoverEveryPixelOnce) {
  Scene s(64, 64, PixelKind::XRGB8888);
  CountingState(s);
  // A fan of twelve triangles around an off-grid centre: every edge is shared by two triangles.
  const float cx = 31.37f, cy = 30.81f, radius = 27.3f;
  D3DTLVERTEX fan[14];
  fan[0] = {cx, cy, 0.5f, 1, 0x00010101u, 0, 0, 0};
  for (int i = 0; i <= 12; ++i) {
    float a = i * 6.2831853f / 12 + 0.1f;
    fan[i + 1] = {cx + radius * std::cos(a), cy + radius * std::sin(a), 0.5f, 1, 0x00010101u, 0, 0, 0};
  }
  s.Draw(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, fan, 14);
  int inner = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t v = s.color.Rgb(x, y);
      ASSERT_TRUE(v == 0 || v == 0x010101u) << "pixel " << x << "," << y << " drawn " << (v & 0xFF) << " times";
      double d = std::hypot(x - cx, y - cy);
      if (d < radius * 0.96 - 1.5) {  // well inside the twelve-gon
        EXPECT_EQ(v, 0x010101u) << "hole at " << x << "," << y;
        ++inner;
      }
      if (d > radius + 1) {
        EXPECT_EQ(v, 0u) << "outside drawn at " << x << "," << y;
      }
    }
  EXPECT_GT(inner, 1500);
}

TEST(Raster, TopLeftRuleOnPixelCentres) {
  struct Case {
    float x0, y0, x1, y1;
    int left, top, right, bottom;  // covered pixels, right and bottom exclusive
  } cases[] = {
      {0, 0, 4, 4, 0, 0, 4, 4},            // corners on pixel centres: left and top edges own them
      {10.3f, 5.7f, 50.6f, 40.2f, 11, 6, 51, 41},
      {2.5f, 2.5f, 3.5f, 3.5f, 3, 3, 4, 4},  // one pixel centre inside
      {2.6f, 2.6f, 2.9f, 2.9f, 0, 0, 0, 0},  // none
  };
  for (const Case& c : cases) {
    Scene s(64, 48, PixelKind::RGB565);
    CountingState(s);
    s.Quad(c.x0, c.y0, c.x1, c.y1, 0x00080808u);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        ASSERT_EQ(s.color.Rgb(x, y), in ? 0x080808u : 0u) << c.x0 << "," << c.y0 << " at " << x << "," << y;
      }
  }
}

// Pixel (x, y) is covered when its point, in 1/256 pixel units, lies on the inner side of every
// edge of the snapped triangle; top and left edges own the points on them.
bool Covers(const int64_t X[3], const int64_t Y[3], int x, int y) {
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return false;
  const int order[3] = {0, area > 0 ? 1 : 2, area > 0 ? 2 : 1};
  for (int i = 0; i < 3; ++i) {
    const int a = order[i], b = order[(i + 1) % 3];
    const int64_t A = Y[a] - Y[b], B = X[b] - X[a];
    const int64_t e = A * (x * 256 - X[a]) + B * (y * 256 - Y[a]);
    if (e < ((A > 0 || (A == 0 && B > 0)) ? 0 : 1)) return false;
  }
  return true;
}

// Coverage of awkward triangles, pixel by pixel against the edge functions above, on targets
// whose rows split into bands among 1 to 16 threads: slivers, edges a sub-pixel from
// horizontal, corners on whole pixels (edges through pixel points on many rows), triangles far
// larger than the target (clipped to a viewport inside it) and collinear corners.
TEST(Raster, AwkwardTrianglesCoverExactlyTheirPixelsOnEveryThreadCount) {
  const int w = 97, h = 83;
  const int clipL = 3, clipT = 2, clipR = 91, clipB = 80;
  uint32_t seed = 2024;
  auto rnd = [&](int n) { return (int)((seed = seed * 1103515245u + 12345u) >> 8) % n; };
  auto sub = [&](int lo, int hi) { return (float)(lo * 256 + rnd((hi - lo) * 256)) / 256.0f; };
  enum Kind { kSmall, kSliver, kNearFlat, kOnGrid, kHuge, kCollinear };
  for (Kind kind : {kSmall, kSliver, kNearFlat, kOnGrid, kHuge, kCollinear}) {
    std::vector<std::array<float, 6>> tris;  // x0 y0 x1 y1 x2 y2
    for (int i = 0; i < 40; ++i) {
      const float x0 = sub(-4, w + 4), y0 = sub(-4, h + 4);
      const float dx = sub(-60, 60), dy = sub(-60, 60);
      switch (kind) {
        case kSmall: tris.push_back({x0, y0, x0 + sub(-9, 9), y0 + sub(-9, 9), x0 + sub(-9, 9), y0 + sub(-9, 9)}); break;
        case kSliver:  // the third corner a few sub-pixels off the long edge
          tris.push_back({x0, y0, x0 + dx, y0 + dy, x0 + dx * 0.5f + (1 + rnd(3)) / 256.0f, y0 + dy * 0.5f});
          break;
        case kNearFlat:  // a long edge one sub-pixel from horizontal
          tris.push_back({x0, y0, x0 + dx, y0 + 1 / 256.0f, x0 + sub(-20, 20), y0 + sub(-20, 20)});
          break;
        case kOnGrid: {
          auto px = [&](int lo, int hi) { return (float)(lo + rnd(hi - lo)); };
          tris.push_back({px(-4, w + 4), px(-4, h + 4), px(-4, w + 4), px(-4, h + 4), px(-4, w + 4), px(-4, h + 4)});
          break;
        }
        case kHuge: tris.push_back({sub(-3000, -100), sub(-3000, 0), sub(200, 3000), sub(-200, 40), sub(-500, 500), sub(200, 3000)}); break;
        case kCollinear: tris.push_back({x0, y0, x0 + dx, y0 + dy, x0 + dx * 0.25f, y0 + dy * 0.25f}); break;
      }
    }
    std::vector<int> want((size_t)w * h, 0);
    for (const auto& t : tris) {
      int64_t X[3], Y[3];
      for (int k = 0; k < 3; ++k) {
        X[k] = std::llround((double)t[k * 2] * 256);
        Y[k] = std::llround((double)t[k * 2 + 1] * 256);
      }
      for (int y = clipT; y < clipB; ++y)
        for (int x = clipL; x < clipR; ++x) want[(size_t)y * w + x] += Covers(X, Y, x, y);
    }
    for (int threads : {1, 3, 8, 16}) {
      Scene s(w, h, PixelKind::XRGB8888, threads);
      CountingState(s);
      s.rs.clipLeft = clipL;
      s.rs.clipTop = clipT;
      s.rs.clipRight = clipR;
      s.rs.clipBottom = clipB;
      d3d::RasterState st = s.rs;
      d3d::RasterState_Finish(&st);
      const d3d::RasterState* kept = s.r.Keep(st);
      for (const auto& t : tris) {
        d3d::RasterVertex v[3];
        for (int k = 0; k < 3; ++k) {
          v[k] = {t[k * 2], t[k * 2 + 1], 0.5f, 1, {1, 1, 1, 0}, {0, 0, 0}, {{0, 0}, {0, 0}}};
        }
        s.r.Triangle(kept, v[0], v[1], v[2]);
      }
      s.r.Flush();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(s.color.Rgb(x, y), 0x010101u * (uint32_t)want[(size_t)y * w + x])
              << "kind " << kind << ", " << threads << " threads, pixel " << x << "," << y;
    }
  }
}

TEST(Raster, DepthOrderInBothDrawOrdersAndZBias) {
  for (int order = 0; order < 2; ++order) {
    Scene s(16, 16, PixelKind::XRGB8888);
    s.rs.zEnable = s.rs.zWrite = true;
    if (order == 0) {
      s.Quad(0, 0, 16, 16, 0xFFFF0000u, 0.25f);  // near, red
      s.Quad(4, 4, 12, 12, 0xFF00FF00u, 0.75f);  // far, green
    } else {
      s.Quad(4, 4, 12, 12, 0xFF00FF00u, 0.75f);
      s.Quad(0, 0, 16, 16, 0xFFFF0000u, 0.25f);
    }
    EXPECT_EQ(s.color.Rgb(8, 8), 0xFF0000u) << "order " << order;
    EXPECT_EQ(s.depth.Raw(8, 8), (uint32_t)std::lround(0.25 * 65535));
  }
  // Coplanar quads with a strict test: only a Z bias brings the second one through.
  for (int bias = 0; bias < 2; ++bias) {
    Scene s(8, 8, PixelKind::RGB565);
    s.rs.zEnable = s.rs.zWrite = true;
    s.rs.zFunc = D3DCMP_LESS;
    s.Quad(0, 0, 8, 8, 0xFFFF0000u, 0.5f);
    s.rs.zBias = bias;
    s.Quad(0, 0, 8, 8, 0xFF00FF00u, 0.5f);
    EXPECT_EQ(s.color.Rgb(3, 3), bias ? 0x00FF00u : 0xFF0000u);
  }
  // Without Z enabled the buffer is neither tested nor written.
  Scene s(8, 8, PixelKind::RGB565);
  s.rs.zWrite = true;
  s.Quad(0, 0, 8, 8, 0xFF0000FFu, 0.5f);
  EXPECT_EQ(s.depth.Raw(3, 3), 0xFFFFu);
  EXPECT_EQ(s.color.Rgb(3, 3), 0x0000FFu);
}

TEST(Raster, BlendFactorPairsAt16And32Bits) {
  struct Case {
    uint8_t src, dst;
    uint32_t dstColor, srcColor;
    uint32_t expect8888;
  } cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0x808080, 0x80FF4000, 0xFF4000},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x808080, 0x80FF4000, 0xC06040},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0x808080, 0x80FF4000, 0xFFA080},
      {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0x808080, 0xFFFF4000, 0x006080},
      {D3DBLEND_ONE, D3DBLEND_ONE, 0x204060, 0xFF102030, 0x306090},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0x808080, 0xFFFF4000, 0x802000},
  };
  for (const Case& c : cases) {
    for (PixelKind kind : {PixelKind::XRGB8888, PixelKind::RGB565}) {
      Scene s(4, 4, kind);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s.color.Set(x, y, 0xFF000000u | c.dstColor);
      s.rs.blend = true;
      s.rs.srcBlend = c.src;
      s.rs.dstBlend = c.dst;
      s.Quad(0, 0, 4, 4, c.srcColor);
      uint32_t got = s.color.Rgb(1, 1);
      if (kind == PixelKind::XRGB8888) {
        EXPECT_EQ(got, c.expect8888) << int(c.src) << "/" << int(c.dst);
      } else {
        // 565 stores the same result truncated to its bits.
        uint32_t e = d3d::UnpackPixel(kind, d3d::PackPixel(kind, c.expect8888)) & 0xFFFFFF;
        uint32_t d = c.dstColor;
        // The destination is read back from 565 first: 0x80 stays 0x84 / 0x82 after expansion.
        bool exactDst = d3d::UnpackPixel(kind, d3d::PackPixel(kind, d)) == (0xFF000000u | d);
        if (exactDst) EXPECT_EQ(got, e) << int(c.src) << "/" << int(c.dst);
        else EXPECT_NEAR((double)(got >> 16), (double)(e >> 16), 8.0) << int(c.src) << "/" << int(c.dst);
      }
    }
  }
}

TEST(Raster, AlphaTestAtTheReference) {
  Scene s(8, 4, PixelKind::XRGB8888);
  s.rs.alphaTest = true;
  s.rs.alphaFunc = D3DCMP_GREATEREQUAL;
  s.rs.alphaRef = 0x80;
  s.Quad(0, 0, 4, 4, 0x80FFFFFFu);
  s.Quad(4, 0, 8, 4, 0x7FFFFFFFu);
  EXPECT_EQ(s.color.Rgb(1, 1), 0xFFFFFFu);
  EXPECT_EQ(s.color.Rgb(5, 1), 0u);
}

// A texture with one texel per distinct colour along x.
Picture Strip(PixelKind kind, std::initializer_list<uint32_t> argb, int height = 1) {
  Picture p((int)argb.size(), height, kind);
  int x = 0;
  for (uint32_t c : argb) {
    for (int y = 0; y < height; ++y) p.Set(x, y, c);
    ++x;
  }
  return p;
}

TEST(Raster, ColourKeyedTexelsLeaveTheTargetAlone) {
  for (uint8_t filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
    Picture tex = Strip(PixelKind::RGB565, {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}, 4);
    d3d::RasterTexture t{tex.view, true, 0, 0};  // black is the key
    Scene s(8, 4, PixelKind::RGB565);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) s.color.Set(x, y, 0xFF0000FF);
    s.rs.colorKey = true;
    s.rs.stage[0].texture = &t;
    s.rs.stage[0].magFilter = s.rs.stage[0].minFilter = filter;
    s.Quad(0, 0, 8, 4, 0xFFFFFFFF);  // two pixels per texel
    if (filter == D3DTFG_POINT) {
      EXPECT_EQ(s.color.Rgb(0, 1), 0x0000FFu);
      EXPECT_EQ(s.color.Rgb(1, 1), 0x0000FFu);
      EXPECT_EQ(s.color.Rgb(2, 1), 0xFFFFFFu);
      EXPECT_EQ(s.color.Rgb(4, 1), 0x0000FFu);
    } else {
      // Filtered key texels count as transparent black: halfway between a key and white gives
      // half white with half alpha (blending is off here, so it lands as it is).
      EXPECT_EQ(s.color.Rgb(2, 1), 0x848284u);
    }
    // A footprint made only of key texels draws nothing, also when filtered.
    Picture black(2, 2, PixelKind::RGB565);
    d3d::RasterTexture tb{black.view, true, 0, 0};
    s.rs.stage[0].texture = &tb;
    s.Quad(0, 0, 8, 4, 0xFFFFFFFF);
    EXPECT_EQ(s.color.Rgb(5, 1), 0x0000FFu);
    s.rs.stage[0].texture = &t;
    // Without COLORKEYENABLE the key is ignored.
    s.rs.colorKey = false;
    s.rs.stage[0].magFilter = s.rs.stage[0].minFilter = D3DTFG_POINT;
    s.Quad(0, 0, 8, 4, 0xFFFFFFFF);
    EXPECT_EQ(s.color.Rgb(0, 1), 0u);
  }
}

TEST(Raster, BilinearMidpointsAndPointSampling) {
  Picture tex = Strip(PixelKind::XRGB8888, {0xFF000000, 0xFFFFFFFF});
  d3d::RasterTexture t{tex.view};
  Scene s(4, 1, PixelKind::XRGB8888);
  s.rs.stage[0].texture = &t;
  s.rs.stage[0].magFilter = s.rs.stage[0].minFilter = D3DTFG_LINEAR;
  // Pixel centre x samples u = x / 4, texel centres sit at u = 0.25 and 0.75.
  s.Quad(0, 0, 4, 1, 0xFFFFFFFF);
  EXPECT_EQ(s.color.Rgb(2, 0), 0x808080u);  // halfway: (0 + 255) / 2, rounded to nearest
  EXPECT_EQ(s.color.Rgb(1, 0), 0x000000u);  // on texel 0's centre
  EXPECT_EQ(s.color.Rgb(0, 0), 0x808080u);  // wrap: u = 0 lies between texel 1 and texel 0
  s.rs.stage[0].addressU = D3DTADDRESS_CLAMP;
  s.Quad(0, 0, 4, 1, 0xFFFFFFFF);
  EXPECT_EQ(s.color.Rgb(0, 0), 0x000000u);
  EXPECT_EQ(s.color.Rgb(3, 0), 0xFFFFFFu);
  s.rs.stage[0].addressU = D3DTADDRESS_WRAP;
  s.rs.stage[0].magFilter = s.rs.stage[0].minFilter = D3DTFG_POINT;
  s.Quad(0, 0, 4, 1, 0xFFFFFFFF);
  EXPECT_EQ(s.color.Rgb(1, 0), 0x000000u);
  EXPECT_EQ(s.color.Rgb(2, 0), 0xFFFFFFu);
}

TEST(Raster, AddressingFarOutsideTheTexture) {
  Picture tex = Strip(PixelKind::XRGB8888, {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040});
  d3d::RasterTexture t{tex.view};
  struct Case {
    uint8_t mode;
    float u;
    uint32_t expect;
  } cases[] = {
      {D3DTADDRESS_WRAP, 7.25f, 0x20},   {D3DTADDRESS_WRAP, -7.25f, 0x40},
      {D3DTADDRESS_CLAMP, 7.25f, 0x40},  {D3DTADDRESS_CLAMP, -7.25f, 0x10},
      {D3DTADDRESS_MIRROR, 1.25f, 0x30}, {D3DTADDRESS_WRAP, 3.0e9f, 0x10},
  };
  for (const Case& c : cases) {
    Scene s(2, 2, PixelKind::XRGB8888);
    s.rs.stage[0].texture = &t;
    s.rs.stage[0].addressU = c.mode;
    s.Quad(0, 0, 2, 2, 0xFFFFFFFF, 0.5f, c.u, 0, c.u, 0);
    EXPECT_EQ(s.color.Rgb(0, 0), c.expect) << int(c.mode) << " " << c.u;
  }
}

TEST(Raster, UnboundTextureReadsWhite) {
  for (PixelKind kind : {PixelKind::RGB565, PixelKind::XRGB8888}) {
    Scene s(4, 4, kind);
    s.Quad(0, 0, 4, 4, 0xFF3050F8u);
    EXPECT_EQ(s.color.Argb(1, 1), d3d::UnpackPixel(kind, d3d::PackPixel(kind, 0xFF3050F8u)));
  }
}

TEST(Raster, TextureStagesSelectAndModulate) {
  Picture a = Strip(PixelKind::ARGB4444, {0x80FF8800});
  Picture b = Strip(PixelKind::XRGB8888, {0xFF808080});
  d3d::RasterTexture ta{a.view}, tb{b.view};
  struct Case {
    uint8_t op0, arg01, op1;
    uint32_t expect;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_DISABLE, 0xFF8800},
      {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0x4080C0},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_DISABLE, 0x404400},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE, 0x202200},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_ADD, 0xFFFF80},
      {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTOP_MODULATE, 0x4080C0},  // stage 0 off turns all off
  };
  for (const Case& c : cases) {
    Scene s(2, 2, PixelKind::XRGB8888);
    s.rs.stage[0].texture = &ta;
    s.rs.stage[0].colorOp = c.op0;
    s.rs.stage[0].colorArg1 = c.arg01;
    s.rs.stage[0].colorArg2 = D3DTA_DIFFUSE;
    s.rs.stage[1] = s.rs.stage[0];
    s.rs.stage[1].texture = &tb;
    s.rs.stage[1].colorOp = c.op1;
    s.rs.stage[1].colorArg1 = D3DTA_TEXTURE;
    s.rs.stage[1].colorArg2 = D3DTA_CURRENT;
    s.Quad(0, 0, 2, 2, 0xFF4080C0u);
    EXPECT_EQ(s.color.Rgb(0, 0), c.expect) << int(c.op0) << " " << int(c.op1);
  }
}

TEST(Raster, BumpOffsetMovesTheNextStagesTexel) {
  Picture env = Strip(PixelKind::XRGB8888, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  Picture bump(1, 1, PixelKind::DuDv88);
  d3d::RasterTexture tEnv{env.view}, tBump{bump.view};
  for (int du : {0, 64, -64}) {
    bump.mem[0] = (uint8_t)(int8_t)du;  // du, then dv
    bump.mem[1] = 0;
    Scene s(4, 1, PixelKind::XRGB8888);
    s.rs.stage[0].texture = &tBump;
    s.rs.stage[0].colorOp = D3DTOP_BUMPENVMAP;
    s.rs.stage[0].colorArg1 = D3DTA_TEXTURE;
    s.rs.stage[0].colorArg2 = D3DTA_DIFFUSE;
    s.rs.stage[0].bump[0] = 0.5f;  // u += 0.5 du
    s.ps.texIndex[1] = 0;  // both stages read the one coordinate set
    s.rs.stage[1].texture = &tEnv;
    s.rs.stage[1].colorOp = D3DTOP_MODULATE;
    s.rs.stage[1].colorArg1 = D3DTA_TEXTURE;
    s.rs.stage[1].colorArg2 = D3DTA_CURRENT;
    s.Quad(0, 0, 4, 1, 0xFFFFFFFF);
    // du = 64 / 128 = 0.5 moves u by 0.25: one texel of four.
    int shift = du / 64;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.color.Rgb(x, 0), (uint32_t)(((x + shift) & 3) + 1)) << du << " x " << x;
  }
}

TEST(Raster, PerspectiveUsesTheGivenReciprocalW) {
  Picture tex(10, 1, PixelKind::XRGB8888);
  for (int x = 0; x < 10; ++x) tex.Set(x, 0, 0xFF000000u | (uint32_t)x);
  d3d::RasterTexture t{tex.view};
  Scene s(101, 1, PixelKind::XRGB8888);
  s.rs.stage[0].texture = &t;
  // rhw 1 on the left, 0.25 on the right: at the middle u = 0.125 / 0.625 = 0.2.
  D3DTLVERTEX q[4] = {{0, -1, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},     {100, -1, 0.5f, 0.25f, 0xFFFFFFFF, 0, 1, 0},
                      {0, 2, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},      {100, 2, 0.5f, 0.25f, 0xFFFFFFFF, 0, 1, 0}};
  s.Draw(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4);
  struct Probe {
    int x;
    uint32_t perspective, affine;
  } probes[] = {{45, 1, 4}, {65, 3, 6}, {95, 8, 9}};  // u = 0.1125 / 0.6625, 0.1625 / 0.5125, 0.2375 / 0.2875
  for (const Probe& p : probes) EXPECT_EQ(s.color.Rgb(p.x, 0), p.perspective) << p.x;
  s.rs.perspective = false;
  s.Draw(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4);
  for (const Probe& p : probes) EXPECT_EQ(s.color.Rgb(p.x, 0), p.affine) << p.x;
}

TEST(Raster, LinesDrawHalfOpenSegments) {
  Scene s(16, 8, PixelKind::XRGB8888);
  CountingState(s);
  D3DTLVERTEX l[3] = {{1, 2, 0.5f, 1, 0x00010101, 0, 0, 0}, {9, 2, 0.5f, 1, 0x00010101, 0, 0, 0},
                      {9, 6, 0.5f, 1, 0x00010101, 0, 0, 0}};
  s.Draw(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, l, 3);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(s.color.Rgb(x, 2), (x >= 1 && x <= 9) ? 0x010101u : 0u) << x;
  for (int y = 3; y < 8; ++y) EXPECT_EQ(s.color.Rgb(9, y), y < 6 ? 0x010101u : 0u) << y;
}

TEST(Raster, EveryThreadCountGivesTheSamePixels) {
  Picture tex(16, 16, PixelKind::RGB565);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tex.Set(x, y, 0xFF000000u | (x * 16) << 16 | (y * 16) << 8 | 0x40);
  d3d::RasterTexture t{tex.view};
  std::vector<uint8_t> first;
  for (int threads : {1, 2, 4, 3}) {
    Scene s(97, 83, PixelKind::RGB565, threads);
    s.rs.zEnable = s.rs.zWrite = true;
    s.rs.blend = true;
    s.rs.srcBlend = D3DBLEND_SRCALPHA;
    s.rs.dstBlend = D3DBLEND_INVSRCALPHA;
    s.rs.stage[0].texture = &t;
    s.rs.stage[0].magFilter = s.rs.stage[0].minFilter = D3DTFG_LINEAR;
    d3d::RasterState st = s.rs;
    d3d::RasterState_Finish(&st);
    d3d::VertexFormat f;
    d3d::DecodeFVF(D3DFVF_TLVERTEX, &f);
    uint32_t seed = 12345;
    auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 300; ++i) {
      D3DTLVERTEX v[3];
      for (auto& p : v)
        p = {(float)(rnd() % 1200) / 10.0f - 10, (float)(rnd() % 1000) / 10.0f - 8, (float)(rnd() % 1000) / 1000.0f,
             0.2f + (float)(rnd() % 100) / 100.0f, 0x80000000u | (rnd() & 0xFFFFFF), 0,
             (float)(rnd() % 300) / 100.0f, (float)(rnd() % 300) / 100.0f};
      d3d::DrawBatch(s.r, s.r.Keep(st), s.ps, D3DPT_TRIANGLELIST, f, (const uint8_t*)v, 3, nullptr, 0);
    }
    s.r.Flush();
    std::vector<uint8_t> both(s.color.mem);
    both.insert(both.end(), s.depth.mem.begin(), s.depth.mem.end());
    if (first.empty()) first = both;
    else EXPECT_EQ(both, first) << threads << " threads";
  }
}

}  // namespace

namespace {

// Broken vertices from outside data must neither crash nor draw outside the viewport.
TEST(Raster, HostileVerticesStayDefinedAndInside) {
  Picture tex = Strip(PixelKind::RGB565, {0xFFFFFFFF, 0xFF000000});
  d3d::RasterTexture t{tex.view};
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    D3DTLVERTEX v[3];
  } cases[] = {
      {{{1, 1, nan, 1, 0xFFFFFFFF, 0, 0, 0}, {30, 2, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0}, {2, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1}}},
      {{{1, 1, 0.5f, nan, 0xFFFFFFFF, 0, 0, 0}, {30, 2, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0}, {2, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1}}},
      {{{1, 1, 0.5f, 1, 0xFFFFFFFF, 0, nan, inf}, {30, 2, 0.5f, 1, 0xFFFFFFFF, 0, 1e30f, 0}, {2, 30, 0.5f, 1, 0xFFFFFFFF, 0, -1e30f, 1}}},
      // A sliver: huge gradients across a fraction of a pixel.
      {{{0, 10, 0, 1, 0x00000000, 0, 0, 0}, {60, 10.004f, 1, 1, 0xFFFFFFFF, 0, 1e6f, 0}, {30, 10.002f, 1e6f, 1e-6f, 0xFFFFFFFF, 0, 0, 1e6f}}},
      {{{-inf, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {30, inf, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0}, {2, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1}}},
  };
  for (uint8_t filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
    for (const Case& c : cases) {
      Scene s(64, 48, PixelKind::RGB565);
      s.rs.clipLeft = 4;
      s.rs.clipTop = 4;
      s.rs.clipRight = 40;
      s.rs.clipBottom = 40;
      s.rs.zEnable = s.rs.zWrite = true;
      s.rs.stage[0].texture = &t;
      s.rs.stage[0].magFilter = s.rs.stage[0].minFilter = filter;
      s.Draw(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, c.v, 3);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          if (x < 4 || x >= 40 || y < 4 || y >= 40) {
            ASSERT_EQ(s.color.Raw(x, y), 0u) << x << "," << y;
          }
    }
  }
}

}  // namespace

namespace {

// Changing the thread count between frames: each round of small quads adds exactly 1 to every
// pixel, so a pool that replays an earlier chunk or loses count of its workers shows up (or hangs).
TEST(Raster, ThreadCountChangesBetweenFrames) {
  const int w = 64, h = 48;
  Scene s(w, h, PixelKind::XRGB8888, 2);
  CountingState(s);
  std::vector<D3DTLVERTEX> tris;  // 2 × 2 pixel quads: more triangles than one chunk holds
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) {
      auto at = [](float px, float py) { return D3DTLVERTEX{px, py, 0.5f, 1, 0x00010101u, 0, 0, 0}; };
      D3DTLVERTEX q[6] = {at(x, y), at(x + 2, y), at(x, y + 2), at(x + 2, y), at(x + 2, y + 2), at(x, y + 2)};
      tris.insert(tris.end(), q, q + 6);
    }
  int rounds = 0;
  for (int threads : {2, 4, 3, 1, 4, 2, 4, 3, 2, 4, 3, 4}) {
    s.r.SetThreads(threads);
    s.Draw(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tris.data(), (DWORD)tris.size());
    ++rounds;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(s.color.Rgb(x, y), 0x010101u * rounds) << threads << " threads, pixel " << x << "," << y;
  }
}

}  // namespace
