// Spheres bursting into shards (how many, how the shared index table is kept, how shards fly,
// slow, fade and flicker) and the amulet throw over time.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>
#include <set>

namespace {

// These tests build spheres, burst them with FxPrim_ShatterSphere and then pick the shards out of
// g_TrianglePool by their move function. Shard counts, corners, colours and motion are compared
// with the sphere's vertices and with values worked out per millisecond. The index table in
// g_ShatterIndices outlives a burst, so the order of bursts within a test matters, and the
// triangles are cleared between bursts that are counted. The amulet test instead steps 10 ms at a
// time and scans g_TaskPool to log when links and bolts first show up.
int Keep(TaskSlot*, EffectPrimitive*, DWORD) { return 1; }

class SphereBurstTest : public FxTest {
 protected:
  void SetUp() override { Open(); }
  // Spheres have 16 slices and 16 rings and stand at (7, 1, -5); lastRing below 16 leaves the
  // bottom open. A failed creation is reported here and gives null, so the caller gets the record
  // straight from the task's user data.
  SphereRecord* Sphere(int lastRing, DWORD colour = 0xFFFFFFFF, DWORD blend = 2, const char* texture = nullptr,
                       Vec3 scale = Vec3(1, 1, 1)) {
    SphereParams p;
    SphereParams_Init(&p, 16, 16, 0, lastRing, 1.0f, colour, 0xFF101010, 0, 0, 1, 1, blend, 0, 7, 1, -5, 0, 1, 0,
                      scale.x, scale.y, scale.z, 1000, nullptr);
    TaskSlot* t = FxPrim_CreateSphere(&p, Keep, texture);
    EXPECT_NE(t, nullptr);
    return t ? reinterpret_cast<SphereRecord*>(t->user) : nullptr;
  }
  // Filtering by the move function leaves out triangles made with Keep, which lets the full-pool
  // test count shards alone. The order is that of the pool.
  static std::vector<TriangleRecord*> Shards() {
    std::vector<TriangleRecord*> out;
    for (const TriangleSlot& s : g_TrianglePool)
      if (s.record && s.record->fn == Fx_ShardTriangleMove) out.push_back(s.record);
    return out;
  }
  // The triangle task is ended by hand, without a step that would age anything else. The destroy
  // message must come before the slot is marked inactive, and g_TriangleTask is cleared so that it
  // does not go on naming a dead slot.
  void ClearShards() {
    for (TaskSlot& t : g_TaskPool)
      if (t.active && t.proc == FxPrim_TriangleProc) {
        t.proc(&t, TASK_DESTROY, 0);
        t.active = 0;
      }
    g_TriangleTask = nullptr;
  }
};

TEST_F(SphereBurstTest, EveryFaceBecomesAShardAndTheTableIsBuiltOncePerShape) {
  // This sphere is burst again at the end of the test. No step runs in between, so its record is
  // still there.
  SphereRecord* full = Sphere(16);
  ASSERT_EQ(FxPrim_ShatterSphere(full), 1);
  EXPECT_EQ(Shards().size(), 480u) << "16 + 14 x 32 + 16";
  EXPECT_EQ(g_ShatterIndices.count, 480 * 3);
  ClearShards();
  // The table is kept for a sphere of the same shape: shortened here, the next burst uses it as it is.
  g_ShatterIndices.count = 3;
  ASSERT_EQ(FxPrim_ShatterSphere(Sphere(16)), 1);
  // Three indices describe one face, so a single shard shows that the shortened table was used and
  // not rebuilt.
  EXPECT_EQ(Shards().size(), 1u);
  ClearShards();
  ASSERT_EQ(FxPrim_ShatterSphere(Sphere(10)), 1);
  EXPECT_EQ(Shards().size(), 304u) << "16 + 9 x 32, no bottom cap";
  ClearShards();
  ASSERT_EQ(FxPrim_ShatterSphere(full), 1);
  EXPECT_EQ(Shards().size(), 480u) << "rebuilt for the other shape";
}

TEST_F(SphereBurstTest, ShardsKeepTheFacesPlaceTextureAndColour) {
  SphereRecord* s = Sphere(16, 0x80C08040, 2, "effect06.bmp", Vec3(2, 1, 1));
  ASSERT_EQ(FxPrim_ShatterSphere(s), 1);
  const std::vector<TriangleRecord*> shards = Shards();
  ASSERT_EQ(shards.size(), 480u);
  void* data = nullptr;
  ASSERT_EQ(s->vb->Lock(DDLOCK_WAIT, &data, nullptr), D3D_OK);
  const D3DLVERTEX* v = static_cast<const D3DLVERTEX*>(data);
  // The first shard is the top cap's first face: vertices 0, 18 and 17.
  const TriangleParams& p = shards[0]->params;
  // A ring holds 17 vertices, the 16 slices and a repeated one at the seam. Vertex 0 is therefore
  // on ring 0, and 17 and 18 are the first two of ring 1.
  const int corner[3] = {0, 18, 17};
  for (int k = 0; k < 3; ++k) {
    // A tolerance of 0 asks for the exact vertex position: the scale of 2 along x must not be
    // worked into the corners.
    ExpectNear(p.corner[k], Vec3(v[corner[k]].x, v[corner[k]].y, v[corner[k]].z), 0);
    EXPECT_EQ(p.uv[k][0], v[corner[k]].tu);
    EXPECT_EQ(p.colour[k], 0x80C08040u);
  }
  s->vb->Unlock();
  EXPECT_EQ(p.specular, 0xFF101010u);
  EXPECT_EQ(p.blend, 2u);
  EXPECT_EQ(p.lifetimeMs, 1500u);
  ExpectNear(p.position, Vec3(7, 1, -5), 0);
  ASSERT_NE(shards[0]->texture, nullptr);
  EXPECT_EQ(shards[0]->texture, s->texture) << "the same file, by its name";
  for (TriangleRecord* t : shards) {
    const ShardData* d = static_cast<const ShardData*>(t->params.user);
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->alpha, 128.0f / 255.0f, 1e-6f);
    // Speed radius / 120 per ms before the scale (2, 1, 1) stretches it along x.
    const Vec3 unscaled(d->velocity.x / 2, d->velocity.y, d->velocity.z);
    const float len = Vec3_Length(unscaled);
    // A shard without any velocity is let through; one that moves must have the unscaled speed 1 /
    // 120, about 0.00833.
    if (len > 0) {
      EXPECT_NEAR(len, 1.0f / 120.0f, 1e-6f);
    }
    for (float c : {d->spin.x, d->spin.y, d->spin.z}) {
      EXPECT_GE(c, -0.005f);
      EXPECT_LT(c, 0.005f);
    }
  }
  // Without this the first shard found below would be a textured one from the burst before.
  ClearShards();
  ASSERT_EQ(FxPrim_ShatterSphere(Sphere(16)), 1);
  EXPECT_EQ(Shards()[0]->texture, nullptr) << "untextured stays untextured";
}

TEST_F(SphereBurstTest, ShardsFadeAndFlickerUnlessOpaqueAndNeverOverflowAChannel) {
  for (DWORD blend : {0u, 2u}) {
    SCOPED_TRACE(blend);
    ClearShards();
    ASSERT_EQ(FxPrim_ShatterSphere(Sphere(16, blend ? 0xFFFFFFFF : 0xC0336699, blend)), 1);
    // The last round is at exactly 1500 ms, where all 480 shards must still be there although
    // their alpha has come down to 0. Only the step after the loop takes them away.
    for (DWORD t = 100; t <= 1500; t += 100) {
      stage_.Step(100);
      const std::vector<TriangleRecord*> shards = Shards();
      ASSERT_EQ(shards.size(), 480u) << t;
      for (TriangleRecord* s : shards)
        for (DWORD c : s->params.colour) {
          if (!blend) {
            ASSERT_EQ(c, 0xC0336699u);
            continue;
          }
          // A white shard's channels flicker up to three times over: held at 255, none spills
          // into the alpha, which fades with the shard's age.
          ASSERT_EQ(c >> 24, (DWORD)((1.0f - (float)t / 1500.0f) * 255.0f)) << t;
        }
    }
    stage_.Step(100);
    EXPECT_TRUE(Shards().empty()) << "gone after 1500 ms";
  }
}

TEST_F(SphereBurstTest, ShardsSlowShrinkAndStopOnALongFrame) {
  ASSERT_EQ(FxPrim_ShatterSphere(Sphere(16)), 1);
  TriangleRecord* s = Shards()[0];
  ShardData* d = static_cast<ShardData*>(s->params.user);
  const Vec3 v0 = d->velocity, at0 = s->params.position, scale0 = s->params.scale;
  stage_.Step(10);
  // The move uses the velocity from before the step, and the slowing comes after it: 10 ms at 0.2
  // % leave 0.98 of the velocity, and 0.3 % a millisecond leave 0.97 of the scale.
  ExpectNear(s->params.position, at0 + v0 * 10.0f, 1e-5f);
  ExpectNear(d->velocity, v0 * 0.98f, 1e-7f);  // 0.2 % a millisecond
  ExpectNear(s->params.scale, scale0 * 0.97f, 1e-6f);
  // 500 ms at 0.2 % take the whole velocity. At 0.3 % the scale would lose 150 % and end up
  // negative, hence the check for exactly 0.
  stage_.Step(500);
  ExpectNear(d->velocity, Vec3(0, 0, 0), 0);
  ExpectNear(s->params.scale, Vec3(0, 0, 0), 0);  // held at 0, not turned over
  // Taken after the long step, because that step still moved the shard with its old velocity.
  const Vec3 stopped = s->params.position;
  stage_.Step(100);
  ExpectNear(s->params.position, stopped, 0);
}

TEST_F(SphereBurstTest, AFullPoolTakesWhatFitsAndTheRestIsFreed) {
  TriangleParams p;
  TriangleParams_InitDefault(&p);
  p.lifetimeMs = 10000;
  // Twelve places are left for 480 faces. The burst still returns 1, and the pool ends up exactly
  // full.
  for (int i = 0; i < FX_TRIANGLE_POOL - 12; ++i) ASSERT_NE(FxPrim_CreateTriangle(&p, Keep, nullptr), nullptr);
  ASSERT_EQ(FxPrim_ShatterSphere(Sphere(16)), 1);
  EXPECT_EQ(Shards().size(), 12u);
  EXPECT_EQ(FxPrim_CountTriangles(), (DWORD)FX_TRIANGLE_POOL);
}

// ---- amulet throw ----

TEST_F(SphereBurstTest, AmuletsFlyToTheCornersAndBoltsJoinThem) {
  ISprite* unit = stage_.units[0];
  ASSERT_NE(Fx_AmuletThrowStart(unit, Vec3(0, 0, 2)), nullptr);
  const Vec3 at = At(unit), c = at + Vec3(0, 0, 2);
  const Vec3 corners[4] = {c + Vec3(4, 4, 0), c + Vec3(-4, 4, 0), c + Vec3(4, 0, 0), c + Vec3(-4, 0, 0)};
  // Slot and record are kept together, since a slot alone could serve another link later on.
  std::set<std::pair<TaskSlot*, const AmuletLinkRecord*>> seen;
  std::vector<std::pair<DWORD, int>> throws;  // time, corner
  std::vector<DWORD> bolts;
  int boltsBefore = 0, maxLinksPerCorner = 0;
  TaskSlot* throwTask = nullptr;
  for (TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == Fx_AmuletThrowTask) throwTask = &t;
  ASSERT_NE(throwTask, nullptr);
  DWORD throwEnded = 0;
  for (DWORD now = 10; now <= 4500; now += 10) {
    stage_.Step(10);
    int links[4] = {}, lightning = 0;
    for (TaskSlot& t : g_TaskPool) {
      if (!t.active) continue;
      if (t.proc == FxPrim_LightningProc) ++lightning;
      if (t.proc != Fx_AmuletLinkTask) continue;
      const AmuletLinkRecord* r = reinterpret_cast<const AmuletLinkRecord*>(t.user);
      // The link's target tells its corner. k = 4 means that none matched, and the assertion stops
      // the test before links is indexed past its end.
      int k = 0;
      while (k < 4 && Vec3_Length(r->to - corners[k]) > 1e-4f) ++k;
      ASSERT_LT(k, 4);
      ++links[k];
      EXPECT_LE(t.elapsed, r->lifetime) << "gone after its lifetime";
      // The insertion succeeds only the first time a link is met. Links without a spawner are
      // remembered too but not logged, so throws holds one entry for the head of each chain.
      if (seen.insert({&t, r}).second && r->spawner) throws.push_back({now, k});
    }
    for (int n : links) maxLinksPerCorner = std::max(maxLinksPerCorner, n);
    // The count is compared with the highest one so far, so a bolt that ends changes nothing.
    // Going from 0 to 1 at 1950 ms logs 1950 once.
    for (int i = boltsBefore; i < lightning; ++i) bolts.push_back(now);
    boltsBefore = std::max(boltsBefore, lightning);
    if (!throwEnded && !throwTask->active) throwEnded = now;
  }
  // The throws start at 1000 ms and follow each other by 150 ms, one corner after the other.
  EXPECT_EQ(throws, (std::vector<std::pair<DWORD, int>>{{1000, 0}, {1150, 1}, {1300, 2}, {1450, 3}}));
  EXPECT_EQ(bolts, (std::vector<DWORD>{1950, 2010, 2070, 2130, 2190, 2250}));
  EXPECT_EQ(maxLinksPerCorner, 4) << "the head and count = 3 links behind it";
  EXPECT_EQ(throwEnded, 3010u);
}

}  // namespace
