// The compiled spans against the general pixel pipeline: every state combination the game uses and
// every blend pair, at each target depth and depth mode, drawn both ways over the same seeded
// picture and compared byte for byte (colour and depth).
#include <gtest/gtest.h>

#include <string>

#include "platform/d3d/states.h"
#include "tests/platform/d3d/canvas.h"

using d3dtest::Picture;
using d3dtest::Scene;

namespace {

// A linear congruential generator with wrapping 32-bit state, so a given seed repeats the same
// picture and vertices in both drawings. Next drops the low eight bits and returns 24, which
// leaves the top byte zero; callers that need a full 32-bit value combine two draws.
struct Lcg {
  uint32_t s;
  uint32_t Next() { return (s = s * 1103515245u + 12345u) >> 8; }
  // Uses 16 bits of a draw divided by 65535, so both 0 and 1 can occur.
  float Unit() { return (float)(Next() & 0xFFFF) / 65535.0f; }
};

// The field order is the layout that kFvf promises: position with rhw, diffuse, specular, then two
// coordinate pairs, 40 bytes in all. Moving a field without changing the format would make the
// rasteriser read the wrong values.
struct Vertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2
  float x, y, z, rhw;
  DWORD diffuse, specular;
  float u0, v0, u1, v1;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

// Textures with seeded texels, some of them the colour key (black).
struct Textures {
  Picture main, second, bump;
  d3d::RasterTexture tMain, tSecond, tBump;
  explicit Textures(PixelKind kind) {
    Lcg r{99};
    // About one texel in five is opaque black, the colour the key is made from. The others fill
    // all 32 bits from two draws, so alpha varies too wherever the format stores it.
    main.Make(16, 8, kind);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) main.Set(x, y, r.Next() % 5 == 0 ? 0xFF000000u : (r.Next() << 8) | (r.Next() & 0xFF));
    second.Make(8, 8, PixelKind::RGB565);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) second.Set(x, y, 0xFF000000u | r.Next());
    bump.Make(4, 4, PixelKind::DuDv88);
    // Raw 16-bit words go in without colour packing, so both offsets of a texel take positive and
    // negative values.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) d3d::WriteRaw(bump.view, x, y, r.Next() & 0xFFFF);
    // The key is opaque black packed into the texture's own format, for example 0xF000 in
    // ARGB4444, and serves as both ends of the key range.
    uint32_t key = d3d::PackPixel(kind, 0xFF000000u);
    tMain = {main.view, true, key, key};
    tSecond = {second.view, true, 0, 0};
    tBump = {bump.view};
  }
};

// Translates a table entry into raster state. It sets only what differs from a fresh scene, so it
// must be given newly made states: kModulate, for instance, relies on the stage operations already
// there.
void Apply(const d3d::GameState& g, Textures& t, d3d::RasterState* rs, d3d::PipelineState* ps) {
  rs->blend = g.blend;
  rs->srcBlend = g.srcBlend;
  rs->dstBlend = g.dstBlend;
  rs->colorKey = g.colorKey;
  rs->alphaTest = g.alphaTest;
  // With a reference of 1 and greater-or-equal, the alpha test drops exactly the pixels whose
  // alpha is 0.
  rs->alphaFunc = D3DCMP_GREATEREQUAL;
  rs->alphaRef = 1;
  rs->specular = g.specular;
  d3d::RasterStage& s0 = rs->stage[0];
  d3d::RasterStage& s1 = rs->stage[1];
  s0.magFilter = s0.minFilter = s1.magFilter = s1.minFilter = g.filter;
  s0.addressU = s0.addressV = g.address;
  s0.texture = &t.tMain;
  ps->texIndex[0] = 0;
  ps->texIndex[1] = 1;
  switch (g.stages) {
    case d3d::StageSetup::kModulate: break;
    case d3d::StageSetup::kUntextured: s0.texture = nullptr; break;
    // Stage 0 becomes the bump map, read with coordinate set 1, and shifts the lookup of stage 1,
    // which reads set 0. The fall through is needed because the layer being shifted is the second
    // texture, set up by the next case.
    case d3d::StageSetup::kBump:
      s0.texture = &t.tBump;
      s0.colorOp = D3DTOP_BUMPENVMAP;
      s0.colorArg1 = D3DTA_TEXTURE;
      s0.colorArg2 = D3DTA_DIFFUSE;
      // Each coordinate moves by 0.02 times the difference of the two offsets. With offsets
      // between -1 and 1 that is about 0.04 at most, or a third of a texel on the 8-texel second
      // layer.
      s0.bump[0] = s0.bump[3] = 0.02f;
      s0.bump[1] = s0.bump[2] = -0.02f;
      ps->texIndex[0] = 1;
      ps->texIndex[1] = 0;
      [[fallthrough]];
    case d3d::StageSetup::kTwoLayers:
      s1.texture = &t.tSecond;
      s1.colorOp = D3DTOP_MODULATE;
      s1.colorArg1 = D3DTA_TEXTURE;
      s1.colorArg2 = D3DTA_CURRENT;
      s1.alphaOp = D3DTOP_MODULATE;
      s1.alphaArg1 = D3DTA_DIFFUSE;
      s1.alphaArg2 = D3DTA_CURRENT;
      break;
  }
}

// The values double as loop counters and appear as numbers in failure messages; kDepthModes must
// stay last because it is the count.
enum DepthMode { kZOff, kZTestWrite, kZTestOnly, kZLessBiased, kDepthModes };

// Draws seeded triangles (perspective, specular, two coordinate sets) over a seeded picture and
// depth buffer and returns colour bytes followed by depth bytes.
std::vector<uint8_t> Draw(PixelKind target, PixelKind texKind, const d3d::GameState& g, DepthMode zm, bool fast,
                          bool* generalUsed) {
  // Textures, scene and generator are rebuilt from fixed seeds on each call, so two calls with the
  // same arguments differ only in the span code that runs.
  Textures tex(texKind);
  Scene s(61, 37, target);
  Lcg r{4242};
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 61; ++x) {
      d3d::WriteRaw(s.color.view, x, y, r.Next());
      // Stored depths fill the upper half of the 16-bit range, 0x8000 to 0xFFFF, while vertex
      // depths run from 0 to 1. Near triangles therefore pass everywhere, and far ones pass at
      // some pixels and fail at others.
      d3d::WriteRaw(s.depth.view, x, y, 0x8000 + (r.Next() & 0x7FFF));
    }
  Apply(g, tex, &s.rs, &s.ps);
  // kZTestOnly tests without writing. kZLessBiased writes as well, but with a strict comparison
  // and a bias of 1, so equal depths are treated differently from the other modes.
  s.rs.zEnable = zm != kZOff;
  s.rs.zWrite = zm == kZTestWrite || zm == kZLessBiased;
  s.rs.zFunc = zm == kZLessBiased ? D3DCMP_LESS : D3DCMP_LESSEQUAL;
  s.rs.zBias = zm == kZLessBiased ? 1 : 0;
  std::vector<Vertex> v;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) {
      // Positions span -10 to 70 by -6 to 44 on a 61 by 37 target, so triangles cross its edges
      // and have to be clipped. The first coordinate set runs from -1 to 2 and so goes outside the
      // texture on both sides.
      Vertex p{r.Unit() * 80 - 10, r.Unit() * 50 - 6, r.Unit(), 0.2f + r.Unit(), r.Next() | (r.Next() << 24),
               r.Next() & 0xFFFFFF, r.Unit() * 3 - 1, r.Unit() * 3 - 1, r.Unit() * 2, r.Unit() * 2};
      // Triangles 0, 3 and 6 get the same rhw at all three corners, which removes perspective; the
      // others keep a separate rhw per corner.
      if (i % 3 == 0) p.rhw = 1;
      v.push_back(p);
    }
  // Quads facing the screen keep 1/w and v constant along each row (the four-pixel loops).
  for (int i = 0; i < 3; ++i) {
    float x0 = r.Unit() * 40 - 5, y0 = r.Unit() * 25 - 3, x1 = x0 + 4 + r.Unit() * 40, y1 = y0 + 2 + r.Unit() * 20;
    // u1 lies within 3 of u0 on either side, so a quad may repeat the texture or run through it
    // backwards.
    float u0 = r.Unit() * 4 - 2, u1 = u0 + r.Unit() * 6 - 3, v0 = r.Unit() * 2, v1 = v0 + r.Unit() * 3;
    DWORD c = r.Next() | (r.Next() << 24), sp = r.Next() & 0xFFFFFF;
    float z = r.Unit();
    Vertex q[4] = {{x0, y0, z, 1, c, sp, u0, v0, u0, v0}, {x1, y0, z, 1, c, sp, u1, v0, u1, v0},
                   {x0, y1, z, 1, c, sp, u0, v1, u0, v1}, {x1, y1, z, 1, c, sp, u1, v1, u1, v1}};
    // Splits the quad along its 1-2 diagonal into two triangles of the same winding. With the
    // eight triangles above, this makes 42 vertices.
    for (int k : {0, 1, 2, 1, 3, 2}) v.push_back(q[k]);
  }
  d3d::SetFastSpans(fast);
  // The counter runs on across draws, so only its change over this draw tells whether the general
  // pipeline was used.
  uint64_t before = d3d::GeneralPathPixels();
  s.Draw(D3DPT_TRIANGLELIST, kFvf, v.data(), (DWORD)v.size());
  *generalUsed = d3d::GeneralPathPixels() != before;
  // The switch is global and would otherwise stay off for whatever draws next.
  d3d::SetFastSpans(true);
  std::vector<uint8_t> out(s.color.mem);
  out.insert(out.end(), s.depth.mem.begin(), s.depth.mem.end());
  return out;
}

const char* KindName(PixelKind k) {
  switch (k) {
    case PixelKind::RGB565: return "565";
    case PixelKind::XRGB8888: return "x8888";
    case PixelKind::ARGB8888: return "8888";
    case PixelKind::ARGB4444: return "4444";
    case PixelKind::ARGB1555: return "1555";
    case PixelKind::XRGB1555: return "x1555";
    default: return "?";
  }
}

// Both families of span loops where the processor has them (SSE2 always).
std::vector<d3d::SpanFamily> Families() {
  // Asking for AVX2 also selects it when it is available, so the probe has to end by going back to
  // kBest.
  std::vector<d3d::SpanFamily> f{d3d::SpanFamily::kSse2};
  if (d3d::SetSpanFamily(d3d::SpanFamily::kAvx2)) f.push_back(d3d::SpanFamily::kAvx2);
  d3d::SetSpanFamily(d3d::SpanFamily::kBest);
  return f;
}

void ExpectSameBothWays(PixelKind target, PixelKind texKind, const d3d::GameState& g, const std::string& what) {
  static const std::vector<d3d::SpanFamily> families = Families();
  for (int zm = 0; zm < kDepthModes; ++zm) {
    // The general pipeline draws once per depth mode, and that one result is the reference for
    // each span family.
    bool generalRef = false;
    std::vector<uint8_t> ref = Draw(target, texKind, g, (DepthMode)zm, false, &generalRef);
    for (d3d::SpanFamily family : families) {
      bool generalFast = false;
      ASSERT_TRUE(d3d::SetSpanFamily(family));
      std::vector<uint8_t> fast = Draw(target, texKind, g, (DepthMode)zm, true, &generalFast);
      // Restored before any check of the result, so a failed assertion cannot leave one family
      // forced on later tests.
      d3d::SetSpanFamily(d3d::SpanFamily::kBest);
      std::string at = what + " into " + KindName(target) + " from " + KindName(texKind) + ", depth mode " +
                       std::to_string(zm) + (family == d3d::SpanFamily::kAvx2 ? ", AVX2" : ", SSE2");
      EXPECT_FALSE(generalFast) << at << ": a pixel took the general pipeline";
      // The reference must really have used the general pipeline; otherwise the comparison would
      // set the compiled spans against themselves.
      EXPECT_TRUE(generalRef) << at;
      // The search below indexes ref up to the size of fast, so unequal sizes have to stop here.
      ASSERT_EQ(fast.size(), ref.size());
      size_t diff = 0;
      while (diff < fast.size() && fast[diff] == ref[diff]) ++diff;
      // Reports one offset instead of two whole buffers. Colour comes first in the buffer, so an
      // offset past the colour memory points at a depth difference.
      EXPECT_EQ(diff, fast.size()) << at << ": first differing byte " << diff;
    }
  }
}

const PixelKind kTargets[] = {PixelKind::RGB565, PixelKind::XRGB8888, PixelKind::ARGB8888};

TEST(Spans, EveryGameStateDrawsTheGeneralPipelinesBytes) {
  const PixelKind texKinds[] = {PixelKind::RGB565, PixelKind::ARGB4444, PixelKind::ARGB1555, PixelKind::XRGB8888,
                                PixelKind::ARGB8888, PixelKind::XRGB1555};
  int n = 0;
  for (const d3d::GameState& g : d3d::kGameStates) {
    // Texel formats rotate with the state number: state 0 and state 6 both use RGB565, state 1
    // ARGB4444. The three targets of one state share a format.
    for (PixelKind target : kTargets) ExpectSameBothWays(target, texKinds[n % 6], g, g.use);
    ++n;
  }
  // Every texel format under the scenes' most common state, point and bilinear.
  for (PixelKind tk : texKinds)
    for (uint8_t filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
      // Takes a copy, so the filter can change without touching the table. The choice depends on
      // the order of kGameStates.
      d3d::GameState g = d3d::kGameStates[2];
      g.filter = filter;
      ExpectSameBothWays(PixelKind::RGB565, tk, g, std::string("keyed texels, filter ") + std::to_string(filter));
    }
}

TEST(Spans, EveryBlendPairAndStageOperationDrawsTheGeneralPipelinesBytes) {
  for (uint8_t src : {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_SRCALPHA, D3DBLEND_DESTCOLOR})
    for (uint8_t dst : {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLEND_INVSRCCOLOR}) {
      // ARGB4444 texels give the source alpha real variety, which the SRCALPHA and INVSRCALPHA
      // factors need to show a difference.
      d3d::GameState g{"blend pair", d3d::StageSetup::kModulate, true, src, dst, false, false, true,
                       D3DTFG_LINEAR, D3DTADDRESS_WRAP};
      for (PixelKind target : kTargets)
        ExpectSameBothWays(target, PixelKind::ARGB4444, g,
                           "blend " + std::to_string(src) + "/" + std::to_string(dst));
    }
}

// Single-stage selections and untextured stages, which the specialised loop folds into lanes.
TEST(Spans, StageSelectionsDrawTheGeneralPipelinesBytes) {
  struct Case {
    uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    bool texture;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, true},
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, true},
      {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, true},
      {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE | 0x10, D3DTA_CURRENT, true},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, false},
      {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, true},
  };
  for (const Case& c : cases) {
    // The game state drives the rest; the stage is patched through a tiny wrapper state.
    for (PixelKind target : kTargets) {
      // Visits modes 0 and 3 only. Here the mode just switches depth test and write on or off
      // together.
      for (int zm = 0; zm < kDepthModes; zm += 3) {
        std::vector<uint8_t> out[2];
        // Pass 0 is the general pipeline and pass 1 the compiled spans; the pass number is also
        // the index into out.
        for (int fast = 0; fast < 2; ++fast) {
          Textures tex(PixelKind::ARGB1555);
          Scene s(33, 21, target);
          Lcg r{7};
          for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x) d3d::WriteRaw(s.color.view, x, y, r.Next());
          Apply(d3d::kGameStates[5], tex, &s.rs, &s.ps);
          // The stage is patched after Apply, which has just bound the main texture; in the other
          // order Apply would bind it again for the untextured case.
          d3d::RasterStage& st = s.rs.stage[0];
          st.colorOp = c.colorOp;
          st.colorArg1 = c.colorArg1;
          st.colorArg2 = c.colorArg2;
          st.alphaOp = c.alphaOp;
          st.alphaArg1 = c.alphaArg1;
          st.alphaArg2 = c.alphaArg2;
          if (!c.texture) st.texture = nullptr;
          s.rs.zEnable = s.rs.zWrite = zm != kZOff;
          // One triangle that overhangs the 33 by 21 target on three sides, with a different rhw
          // and colour at each corner, so perspective, colour and alpha all change along the rows.
          Vertex v[3] = {{-3, 2, 0.2f, 1, 0x80FF8040u, 0x102030u, 0, 0, 0, 0},
                         {40, 5, 0.6f, 0.5f, 0xFF20C0F0u, 0x302010u, 3, 0.5f, 0, 0},
                         {9, 25, 0.9f, 0.25f, 0x4010F080u, 0, 0.2f, 2.5f, 0, 0}};
          d3d::SetFastSpans(fast != 0);
          uint64_t before = d3d::GeneralPathPixels();
          s.Draw(D3DPT_TRIANGLELIST, kFvf, v, 3);
          if (fast) {
            EXPECT_EQ(d3d::GeneralPathPixels(), before) << "op " << int(c.colorOp);
          }
          d3d::SetFastSpans(true);
          out[fast] = s.color.mem;
          out[fast].insert(out[fast].end(), s.depth.mem.begin(), s.depth.mem.end());
        }
        EXPECT_EQ(out[0], out[1]) << "ops " << int(c.colorOp) << "/" << int(c.alphaOp) << " into " << KindName(target);
      }
    }
  }
}

}  // namespace

// Magnified rows of textures wide enough that eight pixels' texels come from one load of a texel
// row: rising, mirrored, at the row's last columns, across the wrap, and under perspective (where
// the eight pixels may or may not share texel rows).
TEST(Spans, MagnifiedRowsOfWideTexturesDrawTheGeneralPipelinesBytes) {
  struct Case {
    const char* what;
    float u0, u1, v0, v1;
    float rhwFar;  // 1 for quads facing the screen
  } cases[] = {
      {"rising", 0.1f, 0.4f, 0.2f, 0.5f, 1},          {"mirrored", 0.7f, 0.3f, 0.1f, 0.3f, 1},
      {"last columns", 0.8f, 0.999f, 0.6f, 0.9f, 1}, {"across the wrap", 0.9f, 1.2f, 0.4f, 0.45f, 1},
      {"negative", -0.6f, -0.2f, -0.3f, 0.1f, 1},    {"one texel a pixel", 0, 1, 0, 0.5f, 1},
      {"perspective", 0.05f, 0.5f, 0.2f, 0.6f, 0.3f},
  };
  static const std::vector<d3d::SpanFamily> families = Families();
  for (PixelKind texKind : {PixelKind::RGB565, PixelKind::ARGB4444})
    for (PixelKind target : {PixelKind::RGB565, PixelKind::XRGB8888})
      for (bool blend : {false, true})
        for (const Case& c : cases) {
          // Builds the texture, target and depth afresh from one seed, so the two kinds of drawing
          // start from identical memory. In the screen-facing cases a row is 90 pixels wide:
          // "rising" covers 0.3 of 64 texels, about 0.21 texel a pixel, so eight pixels span under
          // two texels.
          auto draw = [&](bool fast) {
            Picture texture(64, 32, texKind);
            Lcg r{31};
            for (int y = 0; y < 32; ++y)
              for (int x = 0; x < 64; ++x) texture.Set(x, y, r.Next() << 8 | (r.Next() & 0xFF));
            d3d::RasterTexture t{texture.view};
            Scene s(97, 41, target);
            for (int y = 0; y < 41; ++y)
              for (int x = 0; x < 97; ++x) {
                d3d::WriteRaw(s.color.view, x, y, r.Next());
                d3d::WriteRaw(s.depth.view, x, y, 0x8000 + (r.Next() & 0x7FFF));
              }
            s.rs.stage[0].texture = &t;
            s.rs.stage[0].magFilter = s.rs.stage[0].minFilter = D3DTFG_LINEAR;
            s.rs.blend = blend;
            s.rs.srcBlend = D3DBLEND_SRCALPHA;
            s.rs.dstBlend = D3DBLEND_ONE;
            s.rs.zEnable = true;
            const float f = c.rhwFar;
            // Far corners carry rhwFar and coordinates scaled by it: in the perspective case u1
            // goes from 0.5 to 0.15, while a factor of 1 changes nothing.
            Vertex q[4] = {{3, 2, 0.3f, 1, 0xC0F0C080u, 0, c.u0, c.v0, 0, 0},
                           {93, 4, 0.3f, f, 0xC080F0C0u, 0, c.u1 * f, c.v0 * f, 0, 0},
                           {2, 38, 0.3f, 1, 0xC0C080F0u, 0, c.u0, c.v1, 0, 0},
                           {94, 39, 0.3f, f, 0xC0FFFFFFu, 0, c.u1 * f, c.v1 * f, 0, 0}};
            // The corners above are slightly skewed. Constant v along a row needs equal y at both
            // ends, so the quad is squared to 3..93 by 2..38.
            if (f == 1) {  // facing the screen: rows of constant v
              q[1].y = q[0].y = 2;
              q[2].y = q[3].y = 38;
              q[2].x = q[0].x = 3;
              q[3].x = q[1].x = 93;
            }
            d3d::SetFastSpans(fast);
            s.Draw(D3DPT_TRIANGLESTRIP, kFvf, q, 4);
            d3d::SetFastSpans(true);
            std::vector<uint8_t> out(s.color.mem);
            out.insert(out.end(), s.depth.mem.begin(), s.depth.mem.end());
            return out;
          };
          const std::vector<uint8_t> ref = draw(false);
          for (d3d::SpanFamily family : families) {
            ASSERT_TRUE(d3d::SetSpanFamily(family));
            const std::vector<uint8_t> fast = draw(true);
            d3d::SetSpanFamily(d3d::SpanFamily::kBest);
            EXPECT_EQ(fast, ref) << c.what << " from " << KindName(texKind) << " into " << KindName(target)
                                 << (blend ? ", additive" : ", opaque")
                                 << (family == d3d::SpanFamily::kAvx2 ? ", AVX2" : ", SSE2");
          }
        }
}
