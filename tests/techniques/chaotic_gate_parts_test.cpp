// The ChaoticGate scene's parts on the bench's stage, driven one update at a time: the emitters'
// point counts as their patterns grow, the magic circle's quads as it draws itself, a puff's
// fade, the funnel's fade and end, the dust rings' edge shades and the columns that stand until
// stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/task.h"
#include "effects/techniques/chaotic_gate.h"
#include "effects/toolkit/fx_strike.h"
#include "testkit/technique_bench.h"

namespace {

// Each test opens a fresh bench, calls one of the scene's parts directly and compares what it
// leaves behind with worked values. Emitters are judged by their return value and the rise in the
// billboard count, the magic circle by the vertices and indices it writes, and rings and puffs by
// their live records. Time moves through the millisecond arguments or through Task_UpdateAll, so
// every expected alpha belongs to an exact age. The ring tests share one helper that reads the
// colours back from the vertex buffer.
class ChaoticGatePartsTest : public testing::Test {
 protected:
  testkit::TechniqueBench bench_;
  void SetUp() override { ASSERT_TRUE(bench_.Open()); }
  void TearDown() override { bench_.Close(); }

  // The diffuse colours of a live ring's vertices, inner edge first of each pair.
  static std::vector<DWORD> RingColours(TaskSlot* task, std::vector<float>* v = nullptr) {
    std::vector<DWORD> out;
    // The proc is compared before user is cast, because a pool slot's user data has the ring's
    // layout only while the ring proc owns it. A finished ring gives an empty list, which the
    // callers' check for 66 colours turns into a failure.
    if (!task || !task->active || task->proc != FxPrim_RingProc) return out;
    RingRecord* ring = reinterpret_cast<RingRecord*>(task->user);
    void* data = nullptr;
    if (!ring->vb || FAILED(ring->vb->Lock(DDLOCK_WAIT, &data, nullptr))) return out;
    const D3DLVERTEX* p = static_cast<const D3DLVERTEX*>(data);
    // A band of n segments has n + 1 vertex pairs, the last closing the loop: 32 segments give the
    // 66 vertices the tests expect. Even indices are the inner edge and odd ones the outer.
    for (int i = 0; i < 2 * ring->params.segments + 2; ++i) {
      out.push_back(p[i].color);
      // Values are appended and never cleared, so a caller has to pass an empty vector to compare
      // index by index.
      if (v) v->push_back(p[i].tv);
    }
    ring->vb->Unlock();
    return out;
  }
};

TEST_F(ChaoticGatePartsTest, TheCircleClosesOverTwoSeconds) {
  struct Case {
    float r;
    DWORD stepMs;
    int points;
  };
  // The full circle has 8 points per unit of radius and grows evenly until 2000 ms: radius 10
  // gives 80 x 1000 / 2000 = 40 halfway and stays at 80 by 5000 ms. Radius 0 has no points at all.
  const Case kCases[] = {{10, 0, 0}, {10, 1000, 40}, {10, 2000, 80}, {10, 5000, 80}, {2.5f, 2000, 20}, {0, 2000, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("r " + std::to_string(c.r) + " at " + std::to_string(c.stepMs) + " ms");
    // Puffs of earlier cases are still in the pool, so each case measures the rise in the count
    // and not the count itself.
    const DWORD before = g_BillboardCount;
    // 100 ms: one puff period crossed at every point.
    EXPECT_EQ(TechChaoticGate_EmitCircle(Vec3(0, 100, 0), 0.8f, c.r, c.stepMs, 100), c.points);
    EXPECT_EQ(g_BillboardCount - before, (DWORD)c.points);
    // No period crossed: the points are there, no puff.
    const DWORD after = g_BillboardCount;
    // The steps of the table are whole hundreds, so this 16 ms update covers 34 to 50 ms past one
    // and contains no multiple of 100.
    TechChaoticGate_EmitCircle(Vec3(0, 100, 0), 0.8f, c.r, c.stepMs + 50, 16);
    EXPECT_EQ(g_BillboardCount, after);
  }
}

TEST_F(ChaoticGatePartsTest, TheHexagramFillsItsEdgesAfterASecond) {
  struct Case {
    float r;
    DWORD stepMs;
    int points;
  };
  // Each of the six edges holds 1 + 2r x (ms - 1000) / 900 points, the fraction held between 0 and
  // 1. At radius 10 and 1450 ms that is 1 + 20 x 0.5 = 11 an edge, 66 in all; from 1900 ms it is
  // 21 an edge, 126 in all. Radius 0 keeps one point an edge, unlike the circle.
  const Case kCases[] = {{10, 0, 6},    {10, 1000, 6}, {10, 1450, 66}, {10, 1900, 126},
                         {10, 3000, 126}, {2.5f, 3000, 36}, {0, 3000, 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("r " + std::to_string(c.r) + " at " + std::to_string(c.stepMs) + " ms");
    const DWORD before = g_BillboardCount;
    EXPECT_EQ(TechChaoticGate_EmitHexagram(Vec3(0, 100, 0), 0.8f, c.r, c.stepMs, 100), c.points);
    EXPECT_EQ(g_BillboardCount - before, (DWORD)c.points);
  }
}

TEST_F(ChaoticGatePartsTest, AHexagramOfNoRadiusPuffsAtItsCentre) {
  // Scale 0: the puffs start exactly at their points.
  const Vec3 c(3, 100, -2);
  EXPECT_EQ(TechChaoticGate_EmitHexagram(c, 0, 0, 3000, 100), 6);
  int seen = 0;
  // The whole pool is scanned, which works because the bench is new and no other billboard is
  // live. A slot without a record is free.
  for (const BillboardSlot& s : g_BillboardPool)
    if (s.record) {
      ++seen;
      EXPECT_FLOAT_EQ(s.record->params.position.x, c.x);
      EXPECT_FLOAT_EQ(s.record->params.position.y, c.y);
      EXPECT_FLOAT_EQ(s.record->params.position.z, c.z);
    }
  EXPECT_EQ(seen, 6);
}

TEST_F(ChaoticGatePartsTest, TheMagicCircleDrawsItselfQuadByQuad) {
  struct Case {
    DWORD stepMs;
    int quads;
    DWORD firstAlpha, lastAlpha;  // of quad 0 and of the last quad present
  };
  // A new quad starts every 200 ms and fades in over 200 ms, so quad 0 has 255 x 100 / 200 = 127
  // at 100 ms and quad 11 is present but clear at 2200. The thirteenth takes a full second after
  // 2400: half at 2900, opaque at 3400.
  const Case kCases[] = {{0, 1, 0, 0},         {100, 1, 127, 127},   {2200, 12, 255, 0},
                         {2400, 12, 255, 255}, {2900, 13, 255, 127}, {3400, 13, 255, 255}};
  const Vec3 c(0, 100, 0);
  for (const Case& k : kCases) {
    SCOPED_TRACE("at " + std::to_string(k.stepMs) + " ms");
    D3DLVERTEX v[4 * CHAOTIC_GATE_QUADS];
    WORD index[6 * CHAOTIC_GATE_QUADS];
    const int n = TechChaoticGate_BuildMagicCircle(v, index, c, 10, k.stepMs);
    // This has to stop the test on a mismatch, since n indexes the arrays below and a count of
    // zero would read before their start.
    ASSERT_EQ(n, k.quads);
    EXPECT_EQ(v[0].color >> 24, k.firstAlpha);
    EXPECT_EQ(v[4 * (n - 1)].color >> 24, k.lastAlpha);
    for (int i = 0; i < n; ++i) {
      // The quads come in a fixed order: six of the outer circles, six of the inner ones, then the
      // single large one.
      const DWORD rgb = i < 6 ? 0x7F7FFF : i < 12 ? 0xCC7F00 : 0xCC0000;
      for (int j = 0; j < 4; ++j) EXPECT_EQ(v[4 * i + j].color & 0xFFFFFF, rgb) << "quad " << i;
      // Two triangles share the edge from corner 1 to corner 2, which makes corners 0 and 3
      // opposite each other. The indices are absolute, so quad i adds 4i to each.
      const WORD want[6] = {0, 1, 2, 2, 1, 3};
      for (int j = 0; j < 6; ++j) EXPECT_EQ(index[6 * i + j], 4 * i + want[j]);
    }
    if (k.stepMs >= 2400) {
      for (int i = 0; i < 12; ++i) EXPECT_EQ(v[4 * i].color >> 24, 255u) << "quad " << i;
    }
  }
  // Quad 0 is the outer circle at 120 degrees: centred 8.1 from C, 1.5 from its centre to an edge.
  D3DLVERTEX v[4 * CHAOTIC_GATE_QUADS];
  WORD index[6 * CHAOTIC_GATE_QUADS];
  TechChaoticGate_BuildMagicCircle(v, index, c, 10, 3400);
  float mx = 0, mz = 0;
  // The mean of the four corners is the quad's centre, whatever angle the quad is turned to.
  for (int j = 0; j < 4; ++j) mx += v[j].x / 4, mz += v[j].z / 4;
  const float a = 120 * 3.14159265f / 180;
  EXPECT_NEAR(mx, 8.1f * std::cos(a), 1e-4);
  EXPECT_NEAR(mz, 8.1f * std::sin(a), 1e-4);
  // Corners 0 and 3 span the diagonal: a side of 2 x 1.5 = 3 gives 3 x 1.414, about 4.24.
  EXPECT_NEAR(std::hypot(v[0].x - v[3].x, v[0].z - v[3].z), 2 * 1.5f * std::sqrt(2.0f), 1e-4);
  for (int i = 0; i < 13 * 4; ++i) EXPECT_FLOAT_EQ(v[i].y, 100);
}

TEST_F(ChaoticGatePartsTest, APuffFadesInAndOutOverItsLife) {
  struct Kind {
    DWORD colour;
    bool darkening;  // all four bytes follow the alpha
  };
  const Kind kKinds[] = {{CHAOTIC_GATE_PUFF_RGB, false}, {8, true}, {4, false}};
  for (const Kind& k : kKinds) {
    SCOPED_TRACE("colour " + std::to_string(k.colour));
    // With a life of 800 ms, the four updates of 200 ms below land exactly on the quarters of its
    // life.
    TaskSlot* task = TechChaoticGate_SpawnPuff(800, Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), k.colour, 1);
    ASSERT_NE(task, nullptr);
    // The reference is taken while the puff lives and looked up again after every update; once the
    // puff has gone the lookup gives null, where a kept record pointer would dangle.
    const FxPrimRef ref = FxPrim_PoolRef(task);
    const DWORD rgb = k.colour == 4 ? 0xFF66FF : k.colour == 8 ? 0 : CHAOTIC_GATE_PUFF_RGB;
    // (age, alpha): 0 at the start, 1 at half its life, 0 at its end; gone after.
    const DWORD kAlpha[5][2] = {{0, 0}, {200, 127}, {400, 255}, {600, 127}, {800, 0}};
    for (const auto& a : kAlpha) {
      if (a[0] > 0) Task_UpdateAll(200);
      const Billboard* b = static_cast<const Billboard*>(FxPrim_PoolGet(ref));
      ASSERT_NE(b, nullptr) << a[0];
      const DWORD c = b->params.colour;
      EXPECT_EQ(c >> 24, a[1]) << a[0];
      // A darkening puff carries its alpha in every byte, so at 127 the whole colour is
      // 0x7F7F7F7F. The other kinds keep their colour and change the top byte alone.
      EXPECT_EQ(c & 0xFFFFFF, k.darkening ? a[1] * 0x010101 : rgb) << a[0];
      EXPECT_EQ(b->params.blend, k.darkening ? 3u : 2u);
    }
    // At exactly 800 ms the puff is still there with alpha 0; it takes one more update to release
    // it.
    Task_UpdateAll(16);
    EXPECT_EQ(FxPrim_PoolGet(ref), nullptr);
  }
}

TEST_F(ChaoticGatePartsTest, TheFunnelFadesInAndEndsByItsLifetime) {
  TaskSlot* funnel = TechChaoticGate_SpawnFunnel(1000, Vec3(0, 170, 0), Vec3(0, -1, 0), 500, 100, -1);
  ASSERT_NE(funnel, nullptr);
  // (update ms, alpha after it): invisible at the start, 1 - (1 - t)^2 on the way, opaque at its end.
  const DWORD kSteps[3][2] = {{0, 0}, {500, 191}, {500, 255}};
  std::vector<float> v0;
  // The texture coordinates before any update are the baseline for the scroll check.
  RingColours(funnel, &v0);
  for (const auto& s : kSteps) {
    if (s[0]) Task_UpdateAll(s[0]);
    std::vector<float> v;
    const std::vector<DWORD> colours = RingColours(funnel, &v);
    ASSERT_EQ(colours.size(), 66u) << s[0];
    for (DWORD c : colours) EXPECT_EQ(c, s[1] << 24 | 0xFFFFFF);
    // Speed -1 scrolls the light downward: v only ever falls.
    for (size_t i = 0; i < v.size(); ++i) EXPECT_LE(v[i], v0[i]);
  }
  Task_UpdateAll(16);
  // A freed slot may be taken by another task, so the ring counts as gone when the slot is idle or
  // runs another proc.
  EXPECT_FALSE(funnel->active && funnel->proc == FxPrim_RingProc);
}

TEST_F(ChaoticGatePartsTest, RingShadesFadeWithHowFarTheCloudHasGrown) {
  // Size 100, band [25, 50]: the edges' alphas are 1 - clamp((radius + growth) / 100).
  TaskSlot* ring = Fx_SpawnDustCloud(0, 100, 0, 100, 25, 50, 0.5f, 0);
  ASSERT_NE(ring, nullptr);
  struct Case {
    float growth;  // added before the case
    float inner, outer;
    DWORD innerColour, outerColour;
  };
  // One ring serves all the cases, so growth adds up and their order matters. Without growth the
  // inner edge has 1 - 25 / 100 = 0.75, or 191, and the outer 0.5, or 127. After 25 the radii are
  // 50 and 75, giving 127 and 63; after 100 in total both are past the size and clamp to 0.
  const Case kCases[] = {
      {0, 0.5f, 0.25f, 191u << 24 | 0x7F7F7F, 127u << 24 | 0x3F3F3F},
      {0, 1.0f, 0.0f, 191u << 24 | 0xFFFFFF, 127u << 24},
      {25, 0.25f, 0.5f, 127u << 24 | 0x3F3F3F, 63u << 24 | 0x7F7F7F},
      {75, 0.5f, 0.5f, 0x7F7F7F, 0x7F7F7F},  // grown past the size: clear
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("growth +" + std::to_string(c.growth) + ", greys " + std::to_string(c.inner) + " " +
                 std::to_string(c.outer));
    if (c.growth) Fx_MoveDustCloud(ring, c.growth, 0, 0);
    TechChaoticGate_SetRingShade(ring, c.inner, c.outer);
    const std::vector<DWORD> colours = RingColours(ring);
    ASSERT_EQ(colours.size(), 66u);
    for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(colours[i], i % 2 ? c.outerColour : c.innerColour) << i;
  }
  TechChaoticGate_SetRingShade(nullptr, 1, 1);  // a cleared handle is ignored
  FxPrim_Stop(&ring);
}

TEST_F(ChaoticGatePartsTest, ColumnsStandOnTheSmallCirclesUntilStopped) {
  TaskSlot* outer[CHAOTIC_GATE_CIRCLES] = {};
  TaskSlot* inner[CHAOTIC_GATE_CIRCLES] = {};
  TaskSlot* centre = nullptr;
  Vec3 outerAt[CHAOTIC_GATE_CIRCLES], innerAt[CHAOTIC_GATE_CIRCLES];
  const Vec3 c(0, 95, 0);
  TechChaoticGate_SpawnOuterColumns(outer, outerAt, c, 10);
  TechChaoticGate_SpawnInnerColumns(inner, innerAt, c, 10);
  TechChaoticGate_SpawnCentreColumn(&centre, c, 10);
  struct Row {
    TaskSlot** columns;
    Vec3* offsets;
    float reach, radius, firstDeg, stepDeg;
  };
  // The outer columns go round from 120 degrees in steps of +60, the inner ones from 30 in steps
  // of -60, matching the radii 8.1 and 1.5 of the outer circle quads.
  const Row kRows[2] = {{outer, outerAt, 8.1f, 1.5f, 120, 60}, {inner, innerAt, 6.7f, 1.2f, 30, -60}};
  for (const Row& row : kRows)
    for (int i = 0; i < CHAOTIC_GATE_CIRCLES; ++i) {
      ASSERT_NE(row.columns[i], nullptr);
      const float a = (row.firstDeg + row.stepDeg * (float)i) * 3.14159265f / 180;
      EXPECT_NEAR(row.offsets[i].x, row.reach * std::cos(a), 1e-4);
      EXPECT_NEAR(row.offsets[i].z, row.reach * std::sin(a), 1e-4);
      const RingParams& p = reinterpret_cast<RingRecord*>(row.columns[i]->user)->params;
      EXPECT_FLOAT_EQ(p.scale.x, row.radius);
      // A new column has no height; SetColumn gives it one.
      EXPECT_FLOAT_EQ(p.scale.y, 0);
      // The offsets handed back are relative to the centre, not world positions.
      EXPECT_FLOAT_EQ(p.position.x, c.x + row.offsets[i].x);
    }
  ASSERT_NE(centre, nullptr);
  TechChaoticGate_SetColumn(centre, Vec3(0, 90, 0), 6);
  const RingParams& p = reinterpret_cast<RingRecord*>(centre->user)->params;
  EXPECT_FLOAT_EQ(p.scale.x, 4);
  EXPECT_FLOAT_EQ(p.scale.y, 6);
  EXPECT_FLOAT_EQ(p.position.y, 90);
  for (int i = 0; i < 50; ++i) Task_UpdateAll(100);
  // FxPrim_Stop clears the handle it is given, so a second pointer is needed to look at the slot
  // afterwards.
  TaskSlot* held = centre;
  EXPECT_TRUE(held->active && held->proc == FxPrim_RingProc);
  FxPrim_Stop(&centre);
  EXPECT_EQ(centre, nullptr);
  TechChaoticGate_SetColumn(centre, Vec3(0, 0, 0), 1);  // a cleared handle is ignored
  Task_UpdateAll(16);
  EXPECT_FALSE(held->active && held->proc == FxPrim_RingProc);
  for (const Row& row : kRows)
    for (int i = 0; i < CHAOTIC_GATE_CIRCLES; ++i) FxPrim_Stop(&row.columns[i]);
}

}  // namespace
