// Staged spheres over time (scales at the stage edges, the height-dependent alpha, the fade, the
// burst at the end), the spiral funnel, the fade of a sphere's lower half and the sparkle.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>

namespace {

// Staged spheres are spawned, stepped to chosen times and read back, the scale from the sphere's
// record and the alpha and texture coordinates from its vertex buffer. Of looks at the task slot
// anew each time, so a null from it means that the sphere has ended. Step sizes are chosen to land
// exactly on the sampled times, since the values at the stage edges are checked there. The spiral,
// the bottom fade and the sparkle are checked in the same way against their geometry.
constexpr float kPi = 3.14159265358979f;

class StagedTest : public FxTest {
 protected:
  void SetUp() override { Open(); }
  // A slot keeps its address after its task ends, so it is tested for being active and for still
  // running the sphere's proc before its user data is read as a record.
  static SphereRecord* Of(TaskSlot* t) {
    return t && t->active && t->proc == FxPrim_SphereProc ? reinterpret_cast<SphereRecord*>(t->user) : nullptr;
  }
  // The vertices are copied out while the buffer is locked, so callers can compare states from
  // different times. The descriptor's size field is filled in before the query, as Direct3D
  // expects.
  static std::vector<D3DLVERTEX> Vertices(SphereRecord* s) {
    D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
    s->vb->GetVertexBufferDesc(&desc);
    void* data = nullptr;
    EXPECT_EQ(s->vb->Lock(DDLOCK_WAIT, &data, nullptr), D3D_OK);
    std::vector<D3DLVERTEX> v(static_cast<D3DLVERTEX*>(data), static_cast<D3DLVERTEX*>(data) + desc.dwNumVertices);
    s->vb->Unlock();
    return v;
  }
  // Empty slots are skipped by the first test, and each match adds 1.
  static int Shards() {
    int n = 0;
    for (const TriangleSlot& s : g_TrianglePool) n += s.record && s.record->fn == Fx_ShardTriangleMove;
    return n;
  }
};

TEST_F(StagedTest, TheFixedSpheresScaleByTheirStagesAndTheBallBurstsAtItsEnd) {
  struct Case {
    DWORD t;
    float scale;  // < 0: ended
  };
  // Rise: 100 ms from 0.1 to 1.5, then held; ball: 150 ms from 0.1 to 2.0, then 1500 ms to 2.4.
  const std::vector<Case> rise = {{50, 0.8f}, {100, 1.5f}, {650, 1.5f}, {1200, 1.5f}, {1250, -1}};
  // At 900 ms the ball is 750 of 1500 ms into its second stretch: 2.0 + 0.4 / 2 = 2.2.
  const std::vector<Case> ball = {{75, 1.05f}, {150, 2.0f}, {900, 2.2f}, {1650, 2.4f}, {1700, -1}};
  for (int which = 0; which < 2; ++which) {
    TaskSlot* t = which == 0 ? Fx_SpawnEffect06Rise(5, 0, -5, Vec3(0, 1, 0), 2)
                             : Fx_SpawnEffect06BallAtUnit(stage_.units[1], 0);
    ASSERT_NE(t, nullptr) << which;
    SphereRecord* s = Of(t);
    EXPECT_EQ(s->params.lifetimeMs, which == 0 ? 1200u : 1650u);
    EXPECT_EQ(s->params.lastRing, which == 0 ? 10 : 16);
    EXPECT_EQ(s->params.colour, which == 0 ? 0xFF3333CCu : 0xFFCC3333u);
    DWORD now = 0;
    for (const Case& c : which == 0 ? rise : ball) {
      // All sampled times are multiples of 25, so the clock stops exactly on them.
      for (; now < c.t; now += 25) stage_.Step(25);
      if (c.scale < 0) {
        EXPECT_EQ(Of(t), nullptr) << which << " at " << c.t;
        break;
      }
      ASSERT_NE(Of(t), nullptr) << c.t;
      ExpectNear(Of(t)->params.scale, Vec3(c.scale, c.scale, c.scale), 1e-5f);
      EXPECT_EQ(Shards(), 0);
    }
    EXPECT_EQ(Shards(), which == 0 ? 0 : 480) << "the ball gives way to its shards";
    stage_.EndBattle();
  }
  // Kinds 8 and -1 yield no sphere at all.
  EXPECT_EQ(Fx_SpawnEffect06Rise(5, 0, -5, Vec3(0, 1, 0), 8), nullptr);
  EXPECT_EQ(Fx_SpawnEffect06BallAtUnit(stage_.units[1], -1), nullptr);
}

TEST_F(StagedTest, TheRiseIsClearBelowAQuarterUnderItsMiddleAndScrollsItsTexture) {
  TaskSlot* t = Fx_SpawnEffect06Rise(5, 0, -5, Vec3(0, 1, 0), 1);
  ASSERT_NE(t, nullptr);
  // Read before the step, since the scroll is measured from here: 40 ms at -1.0 a second is -0.04.
  const float v0 = Vertices(Of(t))[0].tv;
  stage_.Step(40);
  const std::vector<D3DLVERTEX> v = Vertices(Of(t));
  int below = 0;
  for (const D3DLVERTEX& p : v) {
    // The heights are those of the unit sphere, because the growing scale is kept in the params
    // and not in the vertices. At y = 0.5 k is 0.75 * 1.6 - 0.6 = 0.6.
    const DWORD a = p.color >> 24;
    // alpha top 1.0, bottom -0.6: k = (y + 1) / 2 * 1.6 - 0.6, 0 from y = -0.25 down.
    const float k = std::max(0.0f, std::min(1.0f, (p.y + 1) / 2 * 1.6f - 0.6f));
    EXPECT_EQ(a, (DWORD)(255 * k)) << p.y;
    if (p.y < -0.25f) {
      EXPECT_EQ(a, 0u);
      ++below;
    }
    EXPECT_EQ(p.color & 0xFFFFFF, 0x197F19u);
  }
  // Makes sure that the check for clear vertices ran at all. With rings 11.25 degrees apart only
  // ring 10, at about -0.38, is below -0.25; ring 9 is at about -0.2.
  EXPECT_GT(below, 0) << "rings 9 and 10 lie below the equator";
  EXPECT_EQ(v[0].color >> 24, 255u);
  EXPECT_NEAR(v[0].tv, v0 - 0.04f, 1e-6f) << "-1.0 a second";
}

TEST_F(StagedTest, FlashSpheresSwellInAnEighthThenFadeCubically) {
  TaskSlot* t = Fx_SpawnFlashSphere(1600, 7, 1, -5, 0.4f, 0xFFFFFFFF, "effect02.bmp");
  ASSERT_NE(t, nullptr);
  // At 900 ms the alpha is 255 * 0.875 = 223 at the top and 0.4 times that, 89, at the bottom,
  // both cut to whole numbers.
  struct Case {
    DWORD t;
    float scale;
    DWORD topAlpha, bottomAlpha;  // factors 1.0 and 0.4
  };
  // 200 ms from 1.5 to 5.0, then 1400 to 7.0 with the alpha at (1 - p^3): 7/8 at p = 1/2.
  const Case cases[] = {{100, 3.25f, 255, 102}, {200, 5.0f, 255, 102}, {900, 6.0f, 223, 89}, {1600, 7.0f, 0, 0}};
  DWORD now = 0;
  for (const Case& c : cases) {
    for (; now < c.t; now += 50) stage_.Step(50);
    SphereRecord* s = Of(t);
    ASSERT_NE(s, nullptr) << c.t;
    ExpectNear(s->params.scale, Vec3(c.scale, c.scale, c.scale), 1e-5f);
    const std::vector<D3DLVERTEX> v = Vertices(s);
    // The first vertex is at the top pole and the last one at the bottom pole.
    EXPECT_EQ(v[0].color >> 24, c.topAlpha) << c.t;
    EXPECT_EQ(v.back().color >> 24, c.bottomAlpha) << c.t;
    EXPECT_EQ(v[0].color & 0xFFFFFF, 0xFFFFFFu);
  }
  stage_.Step(50);
  EXPECT_EQ(Of(t), nullptr);
  // With 3D switched off neither spawn function makes a sphere. This comes last because it stays
  // off for the rest of the test.
  Fx_Set3D(0);
  EXPECT_EQ(Fx_SpawnFlashSphere(1600, 7, 1, -5, 0.4f, 0xFFFFFFFF, "effect02.bmp"), nullptr);
  EXPECT_EQ(Fx_SpawnEffect06Rise(5, 0, -5, Vec3(0, 1, 0), 2), nullptr);
}

TEST_F(StagedTest, ADarkeningSphereScalesItsColourAndAPlainOneKeepsItsVertices) {
  // The first two stages have no length, so the whole 1000 ms belong to the third one, which grows
  // from 1 to 2.
  const StagedSphereData fade = {0, 0, 1000, 1, 1, 2, 0, 1.0f, 1.0f, FX_SPHERE_FADE};
  SphereParams p;
  SphereParams_Init(&p, 16, 16, 0, 16, 1, 0xFF808040, 0, 0, 0, 1, 1, 3, 0, 7, 1, -5, 0, 1, 0, 1, 1, 1, 0, nullptr);
  TaskSlot* dark = Fx_SpawnEffectSphereWith(&p, &fade, nullptr);
  ASSERT_NE(dark, nullptr);
  // The lifetime is the sum of the stages and replaces the 0 given in the params.
  EXPECT_EQ(Of(dark)->params.lifetimeMs, 1000u);
  const StagedSphereData plain = {100, 100, 1000, 1, 2, 3, 0.5f, 1.0f, 0.0f, 0};
  p.blend = 2;
  TaskSlot* still = Fx_SpawnEffectSphereWith(&p, &plain, nullptr);  // no texture, no fade
  ASSERT_NE(still, nullptr);
  const std::vector<D3DLVERTEX> before = Vertices(Of(still));
  // 500 ms are half of the darkening sphere's third stage: 0xFF, 0x80 and 0x40 times 7/8 give
  // 0xDF, 0x70 and 0x38. The plain sphere is 300 ms into its own third stage, so its scale is 2 +
  // 0.3.
  stage_.Run(500, 50);
  // Half of stage 3: every channel and the alpha at 7/8.
  for (const D3DLVERTEX& v : Vertices(Of(dark))) EXPECT_EQ(v.color, 0xDF707038u);
  // Growing alone must not touch the vertex buffer, so the bytes are compared and not just the
  // values.
  const std::vector<D3DLVERTEX> after = Vertices(Of(still));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(D3DLVERTEX)), 0);
  ExpectNear(Of(still)->params.scale, Vec3(2.3f, 2.3f, 2.3f), 1e-5f);
  // A stage 3 of no length: its end scale from the stage's first moment (0 / 0 read as 1).
  const StagedSphereData none = {100, 0, 0, 1, 2, 3, 0, 1, 1, 0};
  // At 100 ms the task is at the very end of its life but still active, so its scale can be read.
  TaskSlot* at = Fx_SpawnEffectSphereWith(&p, &none, nullptr);
  while (at->elapsed < 100) stage_.Step(50);
  ExpectNear(Of(at)->params.scale, Vec3(3, 3, 3), 1e-5f);
}

TEST_F(StagedTest, TheSpiralDrawsItsLowerHalfDownIntoAFunnelAndLivesUntilStopped) {
  TaskSlot* t = Fx_SpawnEffect06Spiral(7, 2, -5, 0, 1, 0, 2.0f, 3.0f, 0xFF80C0FF);
  ASSERT_NE(t, nullptr);
  SphereRecord* s = Of(t);
  std::vector<D3DLVERTEX> v = Vertices(s);
  // 17 rings of 17 vertices, the seam counted twice; the indices ring * 17 + n below rest on this.
  ASSERT_EQ(v.size(), 17u * 17u);
  const float built = std::sin(-45.0f * kPi / 180.0f) * 2.0f;  // ring 12 as made
  for (int ring = 9; ring <= 16; ++ring) {
    const D3DLVERTEX& p = v[ring * 17 + 3];
    // The lower rings are spaced evenly down to the depth of 3: ring 12 lies at -1.5 and ring 16
    // at -3.
    EXPECT_NEAR(p.y, -3.0f * (ring - 8) / 8, 1e-6f) << ring;
    EXPECT_NEAR(p.tv, (2 * ring - 6) * 0.25f, 1e-6f);
    EXPECT_EQ(p.color & 0xFFFFFF, 0x80C0FFu);
  }
  // The alpha follows the height before the funnel was pulled: 1.414 / 2 * 255 is cut to 180,
  // which leaves 75.
  EXPECT_EQ(v[12 * 17].color >> 24, 255 - (DWORD)(std::fabs(built / 2.0f) * 255.0f)) << "faded by its built height";
  EXPECT_EQ(v[16 * 17].color >> 24, 0u);
  EXPECT_EQ(v[4 * 17].color, 0xFF80C0FFu) << "the upper half as made";
  const float v0 = v[0].tv;
  stage_.Run(2000, 100);
  ASSERT_EQ(Of(t), s) << "alive until stopped";
  EXPECT_NEAR(Vertices(s)[0].tv, v0 - 2.0f, 1e-4f);
  // A copy is handed over, so that t still names the slot for the check after the next step.
  TaskSlot* handle = t;
  FxPrim_Stop(&handle);
  stage_.Step(16);
  EXPECT_EQ(Of(t), nullptr);
}

TEST_F(StagedTest, TheBottomFadeFallsToNothingAtThePoleAndNeverRises) {
  for (DWORD a : {255u, 100u}) {
    SphereParams p;
    SphereParams_Init(&p, 16, 16, 0, 16, 1, a << 24 | 0x336699, 0, 0, 0, 1, 1, 2, 0, 7, 1, -5, 0, 1, 0, 1, 1, 1, 1000,
                      nullptr);
    TaskSlot* t = FxPrim_CreateSphere(&p, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    SphereRecord* s = Of(t);
    // The fade works on the vertices at once; no step is needed before reading them back.
    Fx_FadeSphereBottom(s);
    const std::vector<D3DLVERTEX> v = Vertices(s);
    DWORD last = a;
    for (int ring = 0; ring <= 16; ++ring) {
      const DWORD alpha = v[ring * 17 + 5].color >> 24;
      EXPECT_EQ(v[ring * 17 + 5].color & 0xFFFFFF, 0x336699u);
      // Ring 8 is the equator and still belongs to the untouched half.
      if (ring <= 8) {
        EXPECT_EQ(alpha, a) << ring;
      }
      EXPECT_LE(alpha, last) << ring;
      last = alpha;
    }
    if (a == 255) {
      EXPECT_EQ(v[9 * 17].color >> 24, 205u);
      EXPECT_EQ(v[12 * 17].color >> 24, 75u);
    }
    EXPECT_EQ(v[16 * 17].color >> 24, 0u);
  }
  // A null sphere is accepted and ignored.
  Fx_FadeSphereBottom(nullptr);
}

TEST_F(StagedTest, TheSparkleCirclesItsUnitAt125DegreesASecond) {
  TaskSlot* t = Fx_Sparkle(stage_.units[0]);
  ASSERT_NE(t, nullptr);
  const int sprites = stage_.Counts().sprites;
  const Vec3 centre = At(stage_.units[0]) + Vec3(0, 1, 0);
  const SparkleRecord* r = reinterpret_cast<const SparkleRecord*>(t->user);
  // One step is taken first, so the turn is measured between two positions that the task itself
  // has set.
  stage_.Step(80);
  std::vector<Vec3> first;
  for (const auto& l : r->lights) {
    ASSERT_NE(l.sprite, nullptr);
    first.push_back(At(l.sprite) - centre);
  }
  stage_.Step(80);
  for (int i = 0; i < FX_SPARKLE_COUNT; ++i) {
    const Vec3 d = At(r->lights[i].sprite) - centre;
    const float radius = Vec3_Length(d);
    EXPECT_GE(radius, 3.0f - 1e-4f);
    EXPECT_LE(radius, 4.8f + 1e-4f);
    EXPECT_NEAR(radius, Vec3_Length(first[i]), 1e-4f);
    EXPECT_NEAR(d.y, first[i].y, 1e-5f) << "on its circle of latitude";
    // Near the poles the light is almost on the axis, where its angle would be mostly rounding
    // error.
    if (std::fabs(d.y) < radius * 0.99f) {
      float turned = std::atan2(d.z, d.x) - std::atan2(first[i].z, first[i].x);
      // atan2 jumps at 180 degrees: a turn from 175 to -175 reads as -350, and a full circle added
      // makes it 10.
      if (turned < -kPi) turned += 2 * kPi;
      EXPECT_NEAR(turned * 180 / kPi, 10.0f, 1e-2f) << "80 ms / 8";
    }
  }
  stage_.EndBattle();
  EXPECT_EQ(stage_.Counts().sprites, sprites - FX_SPARKLE_COUNT);
}

}  // namespace
