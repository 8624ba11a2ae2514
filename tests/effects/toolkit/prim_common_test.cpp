// What every primitive type shares: stopping one and reading its position through its task,
// handles whose primitive has ended, and the battle's end cutting each type short.
#include <functional>

#include "tests/effects/toolkit/prim_fixture.h"

namespace {

// One maker per type, at a position of its own, with a texture and a user block, updated by the
// fading function (the trail by one that adds its points while its keep-alive word holds).
int TrailWhileKept(TaskSlot*, EffectPrimitive* r, DWORD) {
  TrailRecord* t = static_cast<TrailRecord*>(r);
  if (!t->params.keepAlive) return 0;
  const Vec3 p = t->newest + Vec3(0.05f, 0, 0);
  return FxPrim_AddTrailPoint(t, &p);
}

struct Maker {
  const char* name;
  FxPrimType type;
  Vec3 at;
  std::function<TaskSlot*(const Vec3&)> make;
};

const std::vector<Maker>& Makers() {
  static const std::vector<Maker> makers = {
      {"trail", FX_PRIM_TRAIL, Vec3(6, 1, -5),
       [](const Vec3& a) {
         TrailParams p;
         TrailParams_Init(&p, 200, a.x, a.y, a.z, 0.3f, 0xFFFFFF, 0, 0, 1, 1, 2, 1, 1, std::malloc(16));
         return FxPrim_CreateTrail(&p, TrailWhileKept, "fxglow_w.bmp");
       }},
      {"billboard", FX_PRIM_BILLBOARD, Vec3(6.5f, 1, -5),
       [](const Vec3& a) {
         BillboardParams p;
         BillboardParams_Init(&p, 0xFFFFFFFF, 0, 0, 0, 1, 1, 2, 1, 1, 1, a.x, a.y, a.z, 1, 1, 1, 1000, std::malloc(16));
         return FxPrim_CreateBillboard(&p, testkit::PrimFadeByAge, "fxglow_w.bmp");
       }},
      {"callback", FX_PRIM_CALLBACK, Vec3(7, 1, -5),
       [](const Vec3& a) {
         CallbackParams p;
         CallbackParams_Init(&p, a.x, a.y, a.z, 1000, std::malloc(16));
         return FxPrim_CreateCallback(&p, testkit::PrimFadeByAge);
       }},
      {"grid", FX_PRIM_GRID, Vec3(7.5f, 1, -5),
       [](const Vec3& a) {
         GridParams p;
         GridParams_Init(&p, 2, 2, 1, 1, 0xFFFFFFFF, 0, 0, 0, 1, 1, 2, 1, a.x, a.y, a.z, 0, 1, 0, 1, 1, 1, 1000,
                         std::malloc(16));
         return FxPrim_CreateGrid(&p, testkit::PrimFadeByAge, "fxband.bmp");
       }},
      {"lightning", FX_PRIM_LIGHTNING, Vec3(8, 1, -5),
       [](const Vec3& a) {
         LightningParams p;
         LightningParams_Init(&p, 7, 4, -5, 7, 2, -5, 7, 0, -5, 0.2f, 0.2f, 8, 50, 0xFFFFFFFF, 0, 0, 1, 1, 2, 1, 1000,
                              std::malloc(16));
         const Vec3 up(0, 1, 0), one(1, 1, 1);
         LightningParams_SetTransform(&p, &a, &up, 0, &one);
         return FxPrim_CreateLightning(&p, testkit::PrimFadeByAge, "fxbolt.bmp");
       }},
      {"ring", FX_PRIM_RING, Vec3(8.5f, 1, -5),
       [](const Vec3& a) {
         RingParams p;
         RingParams_Init(&p, 16, 0, 0.5f, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 1, 2, 1, a.x, a.y, a.z, 0, 1, 0, 0, 1, 1,
                         1, 1000, std::malloc(16));
         return FxPrim_CreateRing(&p, testkit::PrimFadeByAge, "fxband.bmp");
       }},
      {"sphere", FX_PRIM_SPHERE, Vec3(9, 1, -5),
       [](const Vec3& a) {
         SphereParams p;
         SphereParams_Init(&p, 8, 8, 0, 0, 0.5f, 0xFFFFFFFF, 0, 0, 0, 1, 1, 2, 1, a.x, a.y, a.z, 0, 1, 0, 1, 1, 1, 1000,
                           std::malloc(16));
         return FxPrim_CreateSphere(&p, testkit::PrimFadeByAge, "fxband.bmp");
       }},
      {"triangle", FX_PRIM_TRIANGLE, Vec3(9.5f, 1, -5),
       [](const Vec3& a) {
         TriangleParams p;
         TriangleParams_Init(&p, 0, 0, 0, 1, 0, 0, 0, 1, 0, ~0u, ~0u, ~0u, 0, 0, 0, 1, 0, 0, 1, 2, 1, a.x, a.y, a.z, 0,
                             1, 0, 1, 1, 1, 1000, std::malloc(16));
         return FxPrim_CreateTriangle(&p, testkit::PrimFadeByAge, "fxglow_w.bmp");
       }},
  };
  return makers;
}

class PrimCommonTest : public PrimTest {};

TEST_F(PrimCommonTest, StopEndsEachTypeAtItsNextUpdateAndGetPositionReadsIt) {
  Open();
  for (const Maker& m : Makers()) {
    SCOPED_TRACE(m.name);
    TaskSlot* task = m.make(m.at);
    ASSERT_NE(task, nullptr);
    const TaskProc proc = task->proc;
    Vec3 at;
    ExpectNear(*FxPrim_GetPosition(&at, task), m.at);
    stage_.Run(48);
    ASSERT_TRUE(Live(task, proc));
    const FxPrimRef ref = FxPrim_PoolRef(task);
    TaskSlot* handle = task;
    FxPrim_Stop(&handle);
    EXPECT_EQ(handle, nullptr);
    // The trail stops adding points and fades out; the others end at their next update (a pooled
    // record leaves its pool; the shared task ends a pass later).
    stage_.Run(m.type == FX_PRIM_TRAIL ? 320 : 16);
    if (m.type == FX_PRIM_BILLBOARD || m.type == FX_PRIM_TRIANGLE) {
      ASSERT_NE(ref.serial, 0u);
      EXPECT_EQ(FxPrim_PoolGet(ref), nullptr);
      stage_.Step(16);
    }
    EXPECT_FALSE(Live(task, proc));
  }
  Vec3 at(1, 2, 3);
  ExpectNear(*FxPrim_GetPosition(&at, nullptr), Vec3(0, 0, 0));
  TaskSlot* none = nullptr;
  FxPrim_Stop(&none);
  FxPrim_Stop(nullptr);
}

TEST_F(PrimCommonTest, AHandleWhosePrimitiveEndedTouchesNothing) {
  Open();
  // A ring ends: its stale handle neither stops nor reads anything.
  TaskSlot* ring = Makers()[5].make(Vec3(1, 2, 3));
  reinterpret_cast<RingRecord*>(ring->user)->params.lifetimeMs = 0;
  stage_.Step(16);
  ASSERT_FALSE(ring->active);
  TaskSlot* handle = ring;
  Vec3 at;
  ExpectNear(*FxPrim_GetPosition(&at, handle), Vec3(0, 0, 0));
  FxPrim_Stop(&handle);
  EXPECT_EQ(handle, nullptr);
  // Its slot taken by a task that is no primitive: nothing to touch either.
  TaskSlot* plain = Task_Alloc();
  plain->proc = [](TaskSlot*, UINT, DWORD) { return 1; };
  plain->user = (DWORD_PTR)&at;
  handle = plain;
  FxPrim_Stop(&handle);
  ExpectNear(*FxPrim_GetPosition(&at, plain), Vec3(0, 0, 0));
  // A billboard handle after a second creation stops the second; once the last created ended,
  // the shared task's handle stops nothing.
  TaskSlot* first = Makers()[1].make(Vec3(1, 1, 1));
  Billboard* one = g_BillboardPool[0].record;
  TaskSlot* second = Makers()[1].make(Vec3(2, 2, 2));
  ASSERT_EQ(first, second);
  handle = first;
  ExpectNear(*FxPrim_GetPosition(&at, first), Vec3(2, 2, 2));
  FxPrim_Stop(&handle);
  EXPECT_EQ(g_BillboardPool[1].record->params.lifetimeMs, 0u);
  EXPECT_EQ(one->params.lifetimeMs, 1000u);
  stage_.Step(16);
  EXPECT_EQ(g_BillboardPool[1].record, nullptr);
  ExpectNear(*FxPrim_GetPosition(&at, first), Vec3(0, 0, 0));
  handle = first;
  FxPrim_Stop(&handle);
  EXPECT_EQ(one->params.lifetimeMs, 1000u);
}

// Each type with a texture and a user block, cut by the battle's end at its first frame, after
// one frame and in the middle of its life: tasks, pools and surfaces back at their baseline (the
// sanitizer build finds a user block left behind); the pools start again in the next battle.
class PrimEarlyDestroyTest : public PrimTest, public testing::WithParamInterface<int> {};

TEST_P(PrimEarlyDestroyTest, TheBattlesEndLeavesNothingOfAnyType) {
  Open();
  const testkit::EffectStageCounts base = stage_.Counts();
  for (int round = 0; round < 2; ++round)
    for (const Maker& m : Makers()) {
      SCOPED_TRACE(m.name);
      ASSERT_NE(m.make(m.at), nullptr);
      ASSERT_NE(m.make(m.at + Vec3(0, 1, 0)), nullptr);
      for (int t = 0; t < GetParam(); t += 16) stage_.Step(16);
      stage_.EndBattle();
      EXPECT_EQ(stage_.Counts(), base);
      EXPECT_EQ(g_BillboardCount + g_TriangleCount, 0u);
      EXPECT_EQ(FxPrim_CountBillboardUses() + FxPrim_CountTriangleUses(), 0u);
      EXPECT_EQ(g_BillboardTask, nullptr);
      EXPECT_EQ(g_TriangleTask, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, PrimEarlyDestroyTest, testing::Values(0, 16, 112));

}  // namespace
