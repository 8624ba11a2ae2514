// The strike helpers over time: the shadow's fade and drift, the dust cloud's edges as it grows,
// the impact flash's parts and the explosion field's bursts and radii.
#include "tests/effects/toolkit/fx_fixture.h"

#include <algorithm>

#include "tests/effects/toolkit/sound_watch.h"

namespace {

// The strike helpers are spawned at fixed places and checked against values worked out step by
// step. Billboards are followed through a pool reference, and ring, sphere and burst tasks are
// found in g_TaskPool by their proc. The dust cloud changes only when Fx_MoveDustCloud is called,
// so that test drives it directly and runs the clock just to show that it stays alive. The
// explosion test ends the battle between its calls, so that each count starts from nothing.
class StrikesTest : public FxTest {
 protected:
  void SetUp() override { Open(); }
  static std::vector<TaskSlot*> TasksOf(TaskProc proc) {
    std::vector<TaskSlot*> out;
    for (TaskSlot& t : g_TaskPool)
      if (t.active && t.proc == proc) out.push_back(&t);
    return out;
  }
  static std::vector<D3DLVERTEX> RingVertices(TaskSlot* t) {
    RingRecord* r = reinterpret_cast<RingRecord*>(t->user);
    D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
    r->vb->GetVertexBufferDesc(&desc);
    void* data = nullptr;
    EXPECT_EQ(r->vb->Lock(DDLOCK_WAIT, &data, nullptr), D3D_OK);
    std::vector<D3DLVERTEX> v(static_cast<D3DLVERTEX*>(data), static_cast<D3DLVERTEX*>(data) + desc.dwNumVertices);
    r->vb->Unlock();
    return v;
  }
};

TEST_F(StrikesTest, AShadowFadesToNothingAtItsLifetimeWhileItDrifts) {
  const Vec3 p0(6, 0.05f, -5), v0(2, 1, 0), a(0, -2, 0);
  // The reference gives null once the billboard is gone, so it is resolved again after each step
  // and the old pointer is not relied on.
  FxPrimRef ref = FxPrim_PoolRef(Fx_SpawnShadow(1000, p0, v0, a.x, a.y, a.z, 3.0f, 0xFF808080));
  Billboard* b = static_cast<Billboard*>(FxPrim_PoolGet(ref));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params.blend, 2u);
  ExpectNear(b->params.scale, Vec3(3, 3, 3), 0);
  for (int n = 1; n <= 20; ++n) {
    stage_.Step(50);
    b = static_cast<Billboard*>(FxPrim_PoolGet(ref));
    ASSERT_NE(b, nullptr) << n;
    const DWORD t = 50 * n;
    // The division is cut off before the subtraction: at 500 ms 127 is taken away and 128 is left.
    EXPECT_EQ(b->params.colour, (255 - t * 255 / 1000) << 24 | 0x808080) << t;
    // The velocity grows before each move.
    const float s = 0.05f;
    // Because the velocity changes first, step k moves by k shares of the acceleration, which add
    // up to n(n + 1) / 2. After 20 steps y is 0.05 + 1 - 2 * 0.525 = 0.
    ExpectNear(b->params.position, p0 + v0 * (s * n) + a * (s * s * n * (n + 1) / 2), 1e-4f);
  }
  EXPECT_EQ(b->params.colour >> 24, 0u) << "0 exactly at 1000 ms";
  stage_.Step(50);
  EXPECT_EQ(FxPrim_PoolGet(ref), nullptr);
}

TEST_F(StrikesTest, ADustCloudClearsEachEdgeAsItsGrowthReachesTheSize) {
  TaskSlot* t = Fx_SpawnDustCloud(7, 0.1f, -5, 10, 2, 6, 0.8f, 0.4f);
  ASSERT_NE(t, nullptr);
  std::vector<D3DLVERTEX> v = RingVertices(t);
  // 33 pairs of an inner and an outer vertex, the last pair closing the ring of 32 segments.
  ASSERT_EQ(v.size(), 66u);
  EXPECT_EQ(v[0].color, 0xFFCCCCCCu) << "built without the fade";
  EXPECT_EQ(v[1].color, 0xFF666666u);
  struct Case {
    float dGrowth;
    DWORD inner, outer;  // alphas
  };
  // S = 10, inner radius 2, outer 6: f = (r + growth) / S, in floats (0.2 of 255 falls just short of 51).
  const Case cases[] = {{2, 153, 50}, {2, 101, 0}, {2, 50, 0}, {2, 0, 0}, {5, 0, 0}};  // (1 - f) 255, truncated
  // Growth adds up over the cases: 2, 4, 6, 8 and 13. At 4 the outer edge reaches (6 + 4) / 10 = 1
  // and is clear; at 8 the inner one does. At 13 both are past 1, and their alpha is held at 0.
  float growth = 0, spin = 0;
  for (const Case& c : cases) {
    growth += c.dGrowth, spin += 0.5f;
    Fx_MoveDustCloud(t, c.dGrowth, 0.5f, -0.25f);
    v = RingVertices(t);
    for (int i = 0; i <= 32; ++i) {
      ASSERT_EQ(v[2 * i].color, c.inner << 24 | 0xCCCCCC) << growth;
      ASSERT_EQ(v[2 * i + 1].color, c.outer << 24 | 0x666666) << growth;
    }
    // The ring stays put; the texture is what grows and turns.
    const float fi = (2 + growth) / 10;
    EXPECT_NEAR(v[0].x, 2, 1e-6f);
    EXPECT_NEAR(v[1].x, 6, 1e-6f);
    EXPECT_NEAR(v[0].tu, std::cos(spin) * fi, 1e-5f);
    EXPECT_NEAR(v[0].tv, std::sin(spin) * fi, 1e-5f);
  }
  stage_.Run(5000, 100);
  EXPECT_TRUE(t->active) << "alive until stopped";
  TaskSlot* handle = t;
  FxPrim_Stop(&handle);
  stage_.Step(16);
  EXPECT_FALSE(t->active);
  Fx_MoveDustCloud(nullptr, 1, 0, 0);
}

TEST_F(StrikesTest, TheImpactFlashIsTwoSpheresFourBandsAndSixSounds) {
  // The watch is made before the flash, because its constructor marks the buffers already loaded
  // as seen. What Poll returns afterwards is the flash's own.
  SoundWatch sounds({"se929", "se937", "se062", "se077", "se078", "se079"});
  Fx_SpawnImpactFlash(3800, 7, 0, -5);
  EXPECT_EQ(sounds.Poll(), (std::vector<std::string>{"se929", "se937", "se062", "se077", "se078", "se079"}));
  const std::vector<TaskSlot*> spheres = TasksOf(FxPrim_SphereProc);
  ASSERT_EQ(spheres.size(), 2u);
  const SphereRecord* s0 = reinterpret_cast<const SphereRecord*>(spheres[0]->user);
  const SphereRecord* s1 = reinterpret_cast<const SphereRecord*>(spheres[1]->user);
  EXPECT_EQ(s0->params.colour, 0xFFFFFFFFu);
  EXPECT_EQ(s1->params.colour, 0xFF4C4C4Cu);
  // The life is the sum of the sphere's stages, not the 3800 passed in.
  EXPECT_EQ(s0->params.lifetimeMs, 3000u) << "375 + 0 + 2625";
  std::vector<float> heights;
  for (TaskSlot* t : TasksOf(FxPrim_RingProc)) heights.push_back(reinterpret_cast<RingRecord*>(t->user)->params.position.y);
  // Sorted because the order of the tasks in the pool is not part of what is checked.
  std::sort(heights.begin(), heights.end());
  EXPECT_EQ(heights, (std::vector<float>{1, 3, 4, 5}));
}

TEST_F(StrikesTest, TheExplosionFieldThrowsByTheMarksOfItsFrameOnAWideningCircle) {
  const Vec3 p(7, 0, -5);
  auto bursts = [] { return TasksOf(Fx_SpriteBurstTask); };
  // Single sprites have no task of their own to search for, so they are recognised by their end
  // function among the sprites in use.
  auto singles = [] {
    std::vector<ISprite*> out;
    for (ISprite& s : g_SpritePool)
      if (s.file && s.endProc == Fx_DeleteAtAnimEnd) out.push_back(&s);
    return out;
  };
  Fx_SpawnExplosion(1000, 0, 0, p, 2);
  EXPECT_TRUE(bursts().empty()) << "a frame of 0 ms";
  EXPECT_TRUE(singles().empty());
  Fx_SpawnExplosion(1000, 250, 200, p, 2);  // 200 ms: two 100 ms marks, six of 30
  EXPECT_EQ(bursts().size(), 2u);
  // Six marks of four sprites each. A frame of 100 ms holds three such marks, which gives the 12
  // expected at the end of this test.
  EXPECT_EQ(singles().size(), 24u);
  stage_.EndBattle();
  Fx_SpawnExplosion(1000, 0, 100, p, 0);  // at the start everything at the centre
  for (TaskSlot* t : bursts()) ExpectNear(reinterpret_cast<SpriteBurstRecord*>(t->user)->centre, p, 1e-6f);
  for (ISprite* s : singles()) ExpectNear(At(s), p, 1e-6f);
  stage_.EndBattle();
  Fx_SpawnExplosion(1000, 1000, 100, p, 4);  // at the end on radii 3 and 6
  ASSERT_EQ(bursts().size(), 1u);
  const SpriteBurstRecord* r = reinterpret_cast<const SpriteBurstRecord*>(bursts()[0]->user);
  // The bursts go out to half the distance of the single sprites, and at the very end of the field
  // they no longer move.
  EXPECT_NEAR(Vec3_Length(r->centre - p), 3.0f, 1e-5f);
  ExpectNear(r->velocity, Vec3(0, 0, 0), 1e-6f);
  ASSERT_EQ(singles().size(), 12u);
  for (ISprite* s : singles()) {
    EXPECT_NEAR(Vec3_Length(At(s) - p), 6.0f, 1e-5f);
    // The circle lies flat at the height of the centre.
    EXPECT_NEAR(At(s).y, 0.0f, 1e-6f);
  }
}

}  // namespace
