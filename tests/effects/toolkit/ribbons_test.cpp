// Comets and ribbons flown by movers: the trail behind the head, the head and the shards that
// follow it, the end of the flight, and what is left when a part cannot be made.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstdlib>

namespace {

constexpr float kPi = 3.14159265358979f;

// Filler for the billboard pool: its billboards are never ended by their own callback.
int Keep(TaskSlot*, EffectPrimitive*, DWORD) { return 1; }

// Flies the head by the velocity until the time in its data has run out.
struct Flight {
  DWORD leftMs;
};
// The head moves before the time is tested, so the frame that ends the flight still carries it.
// With 300 ms and 100 ms frames, leftMs goes 300, 200, 100, and the third call returns 0.
int Fly(TaskSlot*, RibbonRecord* r, DWORD ms) {
  Flight* f = static_cast<Flight*>(r->moverData);
  r->head += r->velocity * ((float)ms / 1000.0f);
  // Tested before the subtraction: leftMs is unsigned and would wrap on a frame longer than what
  // is left.
  if (f->leftMs <= ms) return 0;
  f->leftMs -= ms;
  return 1;
}
int Land(TaskSlot*, RibbonRecord*, DWORD) { return 0; }

// On the heap because the data is handed over with the flight: the tests expect moverData to be
// null once the flight has ended, and never free it themselves.
Flight* NewFlight(DWORD ms) {
  Flight* f = static_cast<Flight*>(std::malloc(sizeof(Flight)));
  f->leftMs = ms;
  return f;
}

class RibbonsTest : public FxTest {
 protected:
  void SetUp() override { Open(); }
  // Null as soon as the slot is inactive or runs another procedure, so the tests can keep a
  // TaskSlot pointer past the end of its task and ask whether the trail is still there.
  static TrailRecord* Trail(TaskSlot* t) {
    return t && t->active && t->proc == FxPrim_TrailProc ? reinterpret_cast<TrailRecord*>(t->user) : nullptr;
  }
  // Counts over the whole pool, whichever ribbon a shard belongs to, and tells shards from other
  // triangles by their callback.
  static int Shards() {
    int n = 0;
    for (const TriangleSlot& s : g_TrianglePool) n += s.record && s.record->fn == Fx_RibbonShardKeepAlive;
    return n;
  }
};

TEST_F(RibbonsTest, AFlightEndedAtOnceLeavesOnePointThatAgesOut) {
  struct Case {
    bool comet;
    DWORD pointMs;
  };
  for (const Case& c : {Case{true, 800}, Case{false, 1000}}) {
    SCOPED_TRACE(c.comet ? "comet" : "ribbon");
    TaskSlot* t = c.comet ? Fx_SpawnComet(Vec3(3, 1, -5), Vec3(1, 0, 0), 0, 0, 0, 0.5f, 1, "effect06.bmp", Land,
                                          NewFlight(0))
                          : Fx_SpawnRibbon(Vec3(3, 1, -5), Vec3(1, 0, 0), 0, 1, 0, 0.5f, "effect06.bmp", Land,
                                           NewFlight(0));
    ASSERT_NE(t, nullptr);
    stage_.Step(100);
    ASSERT_NE(Trail(t), nullptr);
    EXPECT_EQ(Trail(t)->newestIndex, 0u) << "one point";
    // The trail's params.user leads to the flight's record, which can be read only while the trail
    // lives.
    EXPECT_EQ(static_cast<RibbonRecord*>(Trail(t)->params.user)->moverData, nullptr) << "freed at the end";
    stage_.Step(100);
    EXPECT_EQ(g_BillboardCount, 0u);
    EXPECT_EQ(Shards(), 0);
    // The clock stands at 200 here. For the comet the loop runs to 900, where the trail must still
    // be there, and the step to 1000 must end it; for the ribbon the two times are 1100 and 1200.
    for (DWORD now = 200; now < c.pointMs + 100; now += 100) stage_.Step(100);
    EXPECT_NE(Trail(t), nullptr);
    stage_.Step(100);
    EXPECT_EQ(Trail(t), nullptr);
  }
}

TEST_F(RibbonsTest, TheHeadAndShardsFollowTheFlightAndEndWithIt) {
  TaskSlot* comet = Fx_SpawnComet(Vec3(3, 1, -5), Vec3(5, 2, 0), 0, 0, 0, 0.5f, 1.5f, "effect06.bmp", Fly, NewFlight(300));
  TaskSlot* ribbon = Fx_SpawnRibbon(Vec3(3, 1, -5), Vec3(0, 4, 0), 1, 0, 0, 0.5f, "effect06.bmp", Fly, NewFlight(300));
  ASSERT_NE(comet, nullptr);
  ASSERT_NE(ribbon, nullptr);
  RibbonRecord* cr = static_cast<RibbonRecord*>(Trail(comet)->params.user);
  RibbonRecord* rr = static_cast<RibbonRecord*>(Trail(ribbon)->params.user);
  const Billboard* head = static_cast<const Billboard*>(FxPrim_PoolGet(cr->headBillboard));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->params.uLeft, 0.5f);
  EXPECT_EQ(head->params.vBottom, 0.5f);
  EXPECT_EQ(head->params.width, 1.5f);
  // The number differs from run to run, since a shard too close to its direction is not made, so
  // it is kept for comparison with the later frames.
  const int shards = Shards();
  EXPECT_GT(shards, 0);
  EXPECT_LT(shards, FX_RIBBON_SHARDS) << "some fall within 22.5 degrees of their direction";
  for (int n = 1; n <= 2; ++n) {
    stage_.Step(100);
    // The comet's head comes to (3.5, 1.2, -5), then to (4, 1.4, -5).
    ExpectNear(cr->head, Vec3(3, 1, -5) + Vec3(5, 2, 0) * (0.1f * n), 1e-5f);
    ExpectNear(head->params.position, cr->head, 0);
    // Index 0 is the starting point, and each update that flies on adds one.
    EXPECT_EQ(Trail(comet)->newestIndex, (DWORD)n);
    int following = 0;
    // A skipped shard leaves a reference that yields null, so only live ones are compared and
    // counted.
    for (const FxPrimRef& ref : rr->shards)
      if (const TriangleRecord* s = static_cast<const TriangleRecord*>(FxPrim_PoolGet(ref))) {
        ExpectNear(s->params.position, rr->head, 0);
        ExpectNear(s->params.direction, Vec3(-1, 0, 0), 0);
        ++following;
      }
    // Shards() looks at the whole pool, so equality also shows that the comet has made no shards.
    EXPECT_EQ(following, shards);
  }
  // The third update ends both flights, without a point more; heads and shards go at the next.
  stage_.Step(100);
  EXPECT_EQ(Trail(comet)->newestIndex, 2u);
  EXPECT_EQ(cr->moverData, nullptr);
  stage_.Step(100);
  EXPECT_EQ(FxPrim_PoolGet(cr->headBillboard), nullptr);
  EXPECT_EQ(Shards(), 0);
  EXPECT_NE(Trail(comet), nullptr) << "the trail ages out first";
  stage_.Run(1000, 100);
  EXPECT_EQ(Trail(comet), nullptr);
  EXPECT_EQ(Trail(ribbon), nullptr);
}

TEST_F(RibbonsTest, AShardWithinAnEighthOfPiOfItsDirectionIsSkipped) {
  // Whether a shard is made varies from call to call, so 400 tries are made to see both outcomes.
  int made = 0, skipped = 0;
  for (int i = 0; i < 400; ++i) {
    TaskSlot* t = Fx_SpawnRibbonShard(1, 2, 3, 0.5f);
    if (!t) {
      ++skipped;
      continue;
    }
    ++made;
    const TriangleRecord* s = reinterpret_cast<const TriangleRecord*>(t->user);
    Vec3 axis;
    float angle = 0;
    Fx_AxisAngleBetween(&axis, &angle, &s->params.direction, &s->params.corner[0]);
    EXPECT_GE(angle, kPi / 8 - 1e-6f);
    ExpectNear(s->params.position, Vec3(1, 2, 3), 0);
    ExpectNear(s->params.scale, Vec3(0.5f, 0.5f, 0.5f), 0);
    EXPECT_EQ(s->params.lifetimeMs, 1u);
  }
  EXPECT_GT(skipped, 0);
  // No step has run, so not even a lifetime of 1 ms has passed and each shard made is still in its
  // slot.
  EXPECT_EQ(Shards(), made);
}

TEST_F(RibbonsTest, ACometWithTheBillboardPoolFullFliesHeadless) {
  BillboardParams p;
  BillboardParams_InitDefault(&p);
  // Far longer than the 200 ms flown below, so no slot comes free for a head in the meantime.
  p.lifetimeMs = 100000;
  for (int i = 0; i < FX_BILLBOARD_POOL; ++i) ASSERT_NE(FxPrim_CreateBillboard(&p, Keep, nullptr), nullptr);
  TaskSlot* t = Fx_SpawnComet(Vec3(3, 1, -5), Vec3(5, 0, 0), 0, 0, 0, 0.5f, 1, "effect06.bmp", Fly, NewFlight(300));
  ASSERT_NE(t, nullptr);
  RibbonRecord* r = static_cast<RibbonRecord*>(Trail(t)->params.user);
  // Serial 0 marks a reference to no billboard.
  EXPECT_EQ(r->headBillboard.serial, 0u);
  // Two steps of 0.5 along x take the head from 3 to 4, with a trail point for each, just as with
  // a head.
  stage_.Run(200, 100);
  EXPECT_EQ(Trail(t)->newestIndex, 2u);
  ExpectNear(r->head, Vec3(4, 1, -5), 1e-5f);
}

TEST_F(RibbonsTest, WithoutATaskForTheTrailNothingIsLeftBehind) {
  for (bool comet : {true, false}) {
    SCOPED_TRACE(comet ? "comet" : "ribbon");
    // The slots have no procedure of their own, so clearing active is enough to give them back.
    std::vector<TaskSlot*> taken;
    while (TaskSlot* t = Task_Alloc()) taken.push_back(t);
    taken.back()->active = 0;  // one left: the head's or the shards' shared task takes it
    taken.pop_back();
    TaskSlot* t = comet ? Fx_SpawnComet(Vec3(3, 1, -5), Vec3(5, 0, 0), 0, 0, 0, 0.5f, 1, "effect06.bmp", Fly, NewFlight(300))
                        : Fx_SpawnRibbon(Vec3(3, 1, -5), Vec3(5, 0, 0), 0, 1, 0, 0.5f, "effect06.bmp", Fly, NewFlight(300));
    EXPECT_EQ(t, nullptr);
    for (TaskSlot* s : taken) s->active = 0;
    stage_.Step(16);
    stage_.Step(16);  // the shared task goes once it has nothing left
    EXPECT_EQ(g_BillboardCount, 0u);
    EXPECT_EQ(Shards(), 0);
    EXPECT_EQ(stage_.Counts().tasks, 0);
  }
}

}  // namespace
