// The textured flashes and flash ring 7 read back from their rings' vertex buffers: alpha
// envelopes, facing the camera, scale against the field of view, scroll and spin, heights,
// colour tables and the two-dimensional path that makes nothing.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>
#include <functional>
#include <vector>

#include "effects/toolkit/fx_prim.h"

namespace {

constexpr float kPi = 3.14159265f;

// The cast is unchecked, so it fits tasks whose user bytes hold a RingRecord, as those run by
// FxPrim_RingProc do. A null task gives a null ring.
RingRecord* Ring(TaskSlot* t) { return t ? reinterpret_cast<RingRecord*>(t->user) : nullptr; }

// Copies the buffer while it is locked and unlocks before returning, so the caller holds a
// snapshot that later steps leave alone. The scroll test needs this to compare the same ring
// before and after a step. The vertex count comes from the byte size that Lock reports. A failed
// lock gives an empty vector.
std::vector<D3DLVERTEX> Vertices(RingRecord* r) {
  void* data = nullptr;
  DWORD bytes = 0;
  if (FAILED(r->vb->Lock(DDLOCK_WAIT, &data, &bytes))) return {};
  std::vector<D3DLVERTEX> v(bytes / sizeof(D3DLVERTEX));
  std::memcpy(v.data(), data, v.size() * sizeof(D3DLVERTEX));
  r->vb->Unlock();
  return v;
}

// Every vertex's alpha, when all share one; -1 otherwise.
int Alpha(RingRecord* r) {
  const std::vector<D3DLVERTEX> v = Vertices(r);
  // An unreadable or empty buffer must not pass for alpha 0, which is an expected value in the
  // envelope test, so it shares the -1 of a mixed ring.
  if (v.empty()) return -1;
  for (const D3DLVERTEX& x : v)
    if (x.color >> 24 != v[0].color >> 24) return -1;
  return (int)(v[0].color >> 24);
}

TEST_F(FxTest, WithoutDirect3DNoFlashIsMade) {
  Open(32, false);
  const testkit::EffectStageCounts base = stage_.Counts();
  EXPECT_EQ(Fx_SpawnFlash(7, 1, -5, 0, 1, 0), nullptr);
  EXPECT_EQ(Fx_SpawnFlashAtUnit(stage_.units[0], 1, 1, 2), nullptr);
  EXPECT_EQ(Fx_SpawnFlashRing(7, 1, -5, 0, 1, 0, 1, 0), nullptr);
  EXPECT_EQ(Fx_SpawnFlashRingAtUnit(stage_.units[0], 0, 0, 0, 1, 6), nullptr);
  EXPECT_EQ(Fx_SpawnFlashRing12(500, 7, 1, -5, 0, 1, 0, 1, 2, 3), nullptr);
  EXPECT_EQ(Fx_SpawnFlashRing24(500, 7, 1, -5, 2, 1, 1, 2, 2), nullptr);
  EXPECT_EQ(Fx_SpawnFlashRing6(500, 7, 1, -5, 1, 2, 1, 0, 2, 1), nullptr);
  EXPECT_EQ(Fx_SpawnFlashRing6Unit(500, 7, 1, -5, 1, 0, 2, 0xB24CFF), nullptr);
  // A null result alone would not show a task or sprite left behind by a refused creator, so the
  // whole set of counts is compared with the one taken before the calls.
  EXPECT_EQ(stage_.Counts(), base);
  stage_.Run(100, 16);
  // Flash ring 7 shows two spark rings and still gives nothing back.
  EXPECT_EQ(Fx_SpawnFlashRing7(7, 1, -5, 2), nullptr);
  // The call gives back null even though it made something, so its rings have to be found in the
  // task pool by their proc. The expected pair turns in opposite directions, with spins 6 and -4.
  int rings = 0;
  for (const TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == Fx_TwinkleRingTask) {
      ++rings;
      const TwinkleRingRecord* r = reinterpret_cast<const TwinkleRingRecord*>(t.user);
      EXPECT_TRUE(r->sparks);
      EXPECT_TRUE((r->radius == 1.0f && r->rise == 2.0f && r->spin == 6.0f) ||
                  (r->radius == 1.3f && r->rise == 2.6f && r->spin == -4.0f));
    }
  EXPECT_EQ(rings, 2);
}

TEST_F(FxTest, PulsingAndFadingRingsFollowTheirAlphaLaws) {
  Open();
  TaskSlot* pulse = Fx_SpawnFlashRing12(800, 7, 1, -5, 0, 1, 0, 1, 1, 3);
  TaskSlot* fade = Fx_SpawnFlashRing(7, 1, -5, 0, 1, 0, 1.0f, 0);
  ASSERT_NE(pulse, nullptr);
  ASSERT_NE(fade, nullptr);
  // Before its first update the band is invisible (its colours carry no alpha).
  EXPECT_EQ(Alpha(Ring(pulse)), 0);
  // The pulse lives 800 ms: it climbs over the first half, holds until three quarters, then falls
  // over the last quarter. At 100 ms that is 255 * 100 / 400 = 63.75, cut to 63; at 700 ms half of
  // the 200 ms fall is left, so 127. The fade drops evenly over 400 ms: 255 * 300 / 400 = 191.25,
  // cut to 191, at 100 ms. A fade of -2 marks rows where that ring is already gone, apart from
  // Alpha's own -1.
  const struct {
    DWORD at;
    int pulse, fade;
  } rows[] = {{100, 63, 191}, {200, 127, 127}, {400, 255, 0}, {500, 255, -2}, {599, 255, -2},
              {600, 255, -2}, {700, 127, -2}, {800, 0, -2}};
  DWORD now = 0;
  for (const auto& row : rows) {
    // Rows hold absolute times and the stage takes differences, so now must follow each extra
    // step. After the 400 row the block below has already moved on to 500, and the 500 row
    // therefore steps by 0.
    stage_.Step(row.at - now);
    now = row.at;
    EXPECT_EQ(Alpha(Ring(pulse)), row.pulse) << now;
    if (row.fade >= 0) {
      EXPECT_EQ(Alpha(Ring(fade)), row.fade) << now;
    }
    if (row.at == 400) {
      stage_.Step(1);  // 401: the shock ring is done
      now = 401;
      EXPECT_FALSE(fade->active);
      stage_.Step(99);
      now = 500;
    }
  }
  EXPECT_TRUE(pulse->active);  // t = T still updates and draws
  stage_.Step(1);
  EXPECT_FALSE(pulse->active);
}

TEST_F(FxTest, ARingWithoutADirectionFacesAMovingCameraAndAnyOtherKeepsItsOwn) {
  Open();
  // Three directions are told apart: exactly zero asks for a ring that faces the camera, 1e-7
  // counts as a direction and is kept as given, and the band from Fx_SpawnFlashRing12 replaces
  // that same tiny vector with straight up.
  TaskSlot* facing = Fx_SpawnFlashRing(7, 1, -5, 0, 0, 0, 1.0f, 6);
  TaskSlot* tiny = Fx_SpawnFlashRing(7, 1, -5, 1e-7f, 0, 0, 1.0f, 6);
  TaskSlot* upright = Fx_SpawnFlashRing12(400, 7, 1, -5, 1e-7f, 0, 0, 1, 1, 6);
  ASSERT_NE(facing, nullptr);
  ASSERT_NE(tiny, nullptr);
  ASSERT_NE(upright, nullptr);
  ExpectNear(Ring(upright)->params.direction, Vec3(0, 1, 0), 0);
  const Vec3 target(7, 1, -5);
  for (float yaw : {0.2f, 1.4f, 2.9f}) {
    FxCam_Snap(&target, yaw, 0.3f, 40.0f);
    // The facing ring takes its direction during the update, so the camera is moved first and the
    // step comes before the comparison. Three steps of 16 ms stay well inside the band's 400 ms.
    stage_.Step(16);
    Vec3 eye, at;
    FxCam_GetEye(&eye);
    FxCam_GetTarget(&at);
    // The direction is compared with the whole vector from target to eye, without normalising
    // either. The other two rings are held to a tolerance of 0, because a moving camera must not
    // touch them.
    ExpectNear(Ring(facing)->params.direction, eye - at, 1e-3f);
    ExpectNear(Ring(tiny)->params.direction, Vec3(1e-7f, 0, 0), 0);
    ExpectNear(Ring(upright)->params.direction, Vec3(0, 1, 0), 0);
  }
  EXPECT_TRUE(static_cast<const FlashRingData*>(Ring(facing)->params.user)->faceCamera);
  EXPECT_FALSE(static_cast<const FlashRingData*>(Ring(tiny)->params.user)->faceCamera);
}

TEST_F(FxTest, ARingsScaleFollowsItsLawAndTheFieldOfViewOnce) {
  Open();
  TaskSlot* shock = Fx_SpawnFlashRing(7, 1, -5, 0, 1, 0, 1.0f, 0);  // 0 to 10 over 400 ms
  TaskSlot* flat = Fx_SpawnFlashRing12(1000, 7, 1, -5, 0, 1, 0, 1.5f, 1.5f, 0);
  TaskSlot* shrink = Fx_SpawnFlash(7, 1, -5, 1, 1.0f, 0);  // 1 to 0 over 1500 ms
  // At 200 ms the shock ring is halfway from 0 to 10, so 5. The flat one has equal start and end
  // scales and stays at 1.5, and the shrinking flash is at 1 - 200 / 1500, about 0.867.
  stage_.Step(200);
  EXPECT_NEAR(Ring(shock)->params.scale.x, 5.0f, 1e-4f);
  EXPECT_NEAR(Ring(flat)->params.scale.x, 1.5f, 1e-5f);
  EXPECT_NEAR(Ring(shrink)->params.scale.y, 1.0f - 200.0f / 1500.0f, 1e-5f);
  const float fov = FxCam_GetFov();
  FxCam_SetProjection(FxCam_GetNear(), FxCam_GetFar(), fov * 2);
  // Doubling the field of view doubles the scale from 1.5 to 3.0. Several steps are needed to show
  // that the factor is applied to the ring's own scale afresh: if it were multiplied into the
  // stored result, the values would run 3, 6, 12.
  for (int i = 0; i < 3; ++i) {
    stage_.Step(16);
    EXPECT_NEAR(Ring(flat)->params.scale.x, 3.0f, 1e-4f);
    EXPECT_NEAR(Ring(flat)->params.scale.z, 3.0f, 1e-4f);
  }
  FxCam_SetProjection(FxCam_GetNear(), FxCam_GetFar(), fov);
  stage_.Step(16);
  EXPECT_NEAR(Ring(flat)->params.scale.x, 1.5f, 1e-5f);
}

TEST_F(FxTest, ScrollAndSpinAreStrongestAtHalfLife) {
  Open();
  TaskSlot* column = Fx_SpawnFlashRing24(1000, 7, 0, -5, 2.0f, 1.5f, 1, 1, 2);
  TaskSlot* back = Fx_SpawnFlashRing24(1000, 7, 0, -5, 2.0f, -1.5f, 1, 1, 2);
  TaskSlot* rising = Fx_SpawnFlashRing6(1000, 7, 0, -5, 1, 1, 2.0f, 0.5f, 2.5f, 1);
  ASSERT_NE(column, nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(rising, nullptr);
  const std::vector<D3DLVERTEX> built = Vertices(Ring(column));
  // (t of the 1 ms step, envelope): 0.7 at the start, 1 at half life, 0 at the end.
  const struct {
    DWORD at;
    float envelope;
  } rows[] = {{1, 0.7f + 0.3f / 500}, {250, 0.85f}, {500, 1.0f}, {750, 0.5f}, {1000, 0.0f}};
  DWORD now = 0;
  for (const auto& row : rows) {
    // Moves to one millisecond before the row's time, so that the next Step(1) can be measured
    // alone. For 250 after 1 that is a step of 248. The comparison comes before the subtraction
    // because the values are unsigned, and the first row needs no such step.
    if (row.at - 1 > now) stage_.Step(row.at - 1 - now);
    const float spin = Ring(column)->params.spin, backSpin = Ring(back)->params.spin;
    const std::vector<D3DLVERTEX> before = Vertices(Ring(column));
    stage_.Step(1);
    now = row.at;
    // The change in one millisecond is the envelope times a rate per second, divided by 1000. At
    // 250 ms the envelope is 0.7 + 0.3 / 2 = 0.85, so with speed 1.5 tu moves 0.85 * 3.0 / 1000 =
    // 0.00255 and tv half of that.
    const float e = row.envelope / 1000.0f;
    EXPECT_NEAR(Ring(column)->params.spin - spin, -e * kPi, 1e-6f) << now;
    EXPECT_NEAR(Ring(back)->params.spin - backSpin, e * kPi, 1e-6f) << now;  // negative outer scroll
    const std::vector<D3DLVERTEX> after = Vertices(Ring(column));
    // The 66 vertices are 33 pairs, with the even index on the inner edge and the odd one on the
    // outer. Vertices 0 and 1 therefore cover both edges, which must scroll alike.
    ASSERT_EQ(after.size(), 66u);
    EXPECT_NEAR(after[0].tu - before[0].tu, e * 3.0f, 1e-5f);  // 2 x speed
    EXPECT_NEAR(after[1].tu - before[1].tu, e * 3.0f, 1e-5f);
    EXPECT_NEAR(after[0].tv - before[0].tv, e * 1.5f, 1e-5f);
    EXPECT_NEAR(after[1].tv - before[1].tv, e * 1.5f, 1e-5f);
  }
  // The column's inner edge stands at its height; the rising one's has grown from 0.5 to 2.5.
  for (size_t i = 0; i < built.size(); i += 2) EXPECT_FLOAT_EQ(Vertices(Ring(column))[i].y, 2.0f);
  EXPECT_NEAR(Vertices(Ring(rising))[0].y, 2.5f, 1e-5f);
  EXPECT_FLOAT_EQ(Vertices(Ring(rising))[1].y, 0.0f);
}

TEST_F(FxTest, FlashColoursComeFromTheirTablesAndAboveTheCodesAsTheyStand) {
  Open();
  struct Case {
    const char* what;
    std::function<TaskSlot*()> make;
    // Expected vertex colour without alpha. Codes inside a table give its entry, such as 0xFF6666
    // for ring 0, while a number above the table is used as the colour itself, so ring 9 becomes
    // 0x000009. The same code can differ between creators: 8 is white with blend 3 for a ring and
    // black with blend 2 for a band.
    DWORD rgb;
    DWORD blend;
  };
  const Case cases[] = {
      {"ring 0", [] { return Fx_SpawnFlashRing(0, 0, 0, 0, 1, 0, 1, 0); }, 0xFF6666, 2},
      {"ring 8", [] { return Fx_SpawnFlashRing(0, 0, 0, 0, 1, 0, 1, 8); }, 0xFFFFFF, 3},
      {"ring 9", [] { return Fx_SpawnFlashRing(0, 0, 0, 0, 1, 0, 1, 9); }, 0x000009, 2},
      {"ring B24CFF", [] { return Fx_SpawnFlashRing(0, 0, 0, 0, 1, 0, 1, 0xB24CFF); }, 0xB24CFF, 2},
      {"band 2", [] { return Fx_SpawnFlashRing12(500, 0, 0, 0, 0, 1, 0, 1, 1, 2); }, 0x6666FF, 2},
      {"band 8", [] { return Fx_SpawnFlashRing12(500, 0, 0, 0, 0, 1, 0, 1, 1, 8); }, 0x000000, 2},
      {"column CC0000", [] { return Fx_SpawnFlashRing24(500, 0, 0, 0, 1, 1, 1, 1, 0xCC0000); }, 0xCC0000, 2},
      {"column 6", [] { return Fx_SpawnFlashRing6Unit(500, 0, 0, 0, 1, 0, 1, 6); }, 0xFFFFFF, 2},
      {"flash 2", [] { return Fx_SpawnFlash(0, 0, 0, 0, 1, 2); }, 0x3333CC, 2},
      {"flash 7", [] { return Fx_SpawnFlash(0, 0, 0, 0, 1, 7); }, 0x000000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaskSlot* t = c.make();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Ring(t)->params.blend, c.blend);
    // The colours are read after a first update. The mask below drops the alpha, which depends on
    // the ring's age, and EndBattle clears the stage so that the next case starts with no ring of
    // this one.
    stage_.Step(16);
    for (const D3DLVERTEX& v : Vertices(Ring(t))) EXPECT_EQ(v.color & 0xFFFFFF, c.rgb);
    stage_.EndBattle();
  }
  EXPECT_EQ(Fx_SpawnFlash(0, 0, 0, 0, 1, 8), nullptr);  // the flash has codes 0 to 7 only
  EXPECT_EQ(stage_.Counts().tasks, 0);
}

TEST_F(FxTest, FlashRingSevenClimbsTurnsAndGlowsUpToAlpha76AtHalfTime) {
  Open();
  TaskSlot* last = Fx_SpawnFlashRing7(7, 0, -5, 1);
  ASSERT_NE(last, nullptr);
  std::vector<RingRecord*> rings;
  for (const TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == FxPrim_RingProc) rings.push_back(reinterpret_cast<RingRecord*>(t.user));
  ASSERT_EQ(rings.size(), 12u);
  // The creator returns the last of its twelve rings. The pool is walked in slot order, so this
  // also expects the rings to have been given rising slots on the fresh stage.
  EXPECT_EQ(Ring(last), rings.back());
  int wide = 0;
  for (RingRecord* r : rings) {
    wide += r->params.outerRadius == 1.8f;
    EXPECT_EQ(r->params.lifetimeMs, 2400u);
    EXPECT_EQ(r->params.outerColour, 0x4CCC4Cu);
    EXPECT_NE(r->texture, nullptr);
  }
  EXPECT_EQ(wide, 5);
  int best = 0;
  std::vector<float> y0(rings.size());
  // The starting heights are taken before the first step, because the climb is checked as a
  // difference from them: rise units per second, so a ring has climbed 1.2 * rise after 1200 ms.
  for (size_t i = 0; i < rings.size(); ++i) y0[i] = Vertices(rings[i])[0].y;
  for (DWORD now = 100; now <= 2400; now += 100) {
    stage_.Step(100);
    for (size_t i = 0; i < rings.size(); ++i) {
      const std::vector<D3DLVERTEX> v = Vertices(rings[i]);
      const FlashRing7Data* d = static_cast<const FlashRing7Data*>(rings[i]->params.user);
      // k climbs from 0 to 1 at 1200 ms and falls back to 0 at 2400. At 600 ms the outer edge has
      // alpha 255 * 0.5 * 0.3 = 38.25, cut to 38, and the peak is 76.5, cut to 76. The inner edge
      // stays wholly transparent, so the glow fades inwards.
      const float k = now < 1200 ? (float)now / 1200 : (float)(2400 - now) / 1200;
      EXPECT_EQ(v[1].color, (DWORD)(255 * k * 0.3f) << 24 | 0x4CCC4C) << now;
      EXPECT_EQ(v[0].color, 0u);
      EXPECT_NEAR(v[0].y - y0[i], d->rise * (float)now / 1000.0f, 1e-4f);
      best = std::max(best, (int)(v[1].color >> 24));
    }
  }
  EXPECT_EQ(best, 76);
  // At 2400 ms the rings are still there and their records can be read through the stored
  // pointers; one millisecond more ends them.
  stage_.Step(1);
  for (const TaskSlot& t : g_TaskPool) EXPECT_FALSE(t.active && t.proc == FxPrim_RingProc);
  EXPECT_EQ(Fx_SpawnFlashRing7(7, 0, -5, 9), nullptr);
  EXPECT_EQ(stage_.Counts().tasks, 0);
}

}  // namespace
