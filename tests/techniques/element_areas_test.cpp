// The element areas (earth, ice, green, fire, thunder) on the bench: their hits mark by mark for
// 1, 3 and 16 units, the three waves however long a frame, the earth's darkening smoke and the
// sprites without Direct3D.
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "effects/techniques/element_areas.h"
#include "effects/techniques/ice_pillars.h"
#include "effects/toolkit/fx_prim.h"
#include "core/log.h"
#include "tests/techniques/technique_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

// The live sprites of a file (by its name's end) playing the label.
std::vector<ISprite*> Playing(const char* file, const char* label) {
  std::vector<ISprite*> out;
  for (ISprite& s : g_SpritePool) {
    if (!s.file || std::strcmp(s.GetAnimName(), label) != 0) continue;
    const size_t n = std::strlen(s.file->name), k = std::strlen(file);
    if (n >= k && strcasecmp(s.file->name + n - k, file) == 0) out.push_back(&s);
  }
  return out;
}

// Whole degrees of the horizontal direction, 0 to 359.
int Degrees(float x, float z) {
  int d = (int)std::lround(std::atan2(z, x) * 180.0f / kPi);
  return (d + 360) % 360;
}

// The index of the position nearest to p (x and z).
size_t Nearest(const std::vector<Vec3>& at, const Vec3& p) {
  size_t best = 0;
  float bestD = 1e9f;
  for (size_t i = 0; i < at.size(); ++i) {
    const float dx = at[i].x - p.x, dz = at[i].z - p.z, d = dx * dx + dz * dz;
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

struct Area {
  int id;
  DWORD runMs;
  std::vector<DWORD> marks;  // step times of the hits, one per unit each
  DWORD lastUpdate;          // an update past this step time hits no more
};
const Area kAreas[] = {
    {110, 2500, {100, 150, 1800, 1950, 2100, 2250, 2400}, 2500},
    {111, 2500, {100, 150}, 2500},
    {112, 2300, {191, 382, 573, 764, 955, 1146, 1337, 1528, 1719}, 1725},
    {113, 2000, {240, 480, 720, 960, 1200, 1440}, 1499},
    {114, 800, {114, 228, 342}, 399},
};

class ElementAreaTest : public TechniqueTest {
 protected:
  std::vector<Vec3> Place(int n) {
    EXPECT_TRUE(bench_.Place({1}, std::vector<int>((size_t)n, 2)));
    std::vector<Vec3> at;
    for (ISprite* t : bench_.targets) at.push_back(Tech_UnitPosition(t));
    return at;
  }
  void CheckHits(const Area& a);
};

// Each mark lands in the first update at or past it, once for every unit, for 1, 3 and 16 units.
void ElementAreaTest::CheckHits(const Area& a) {
  for (int n : {1, 3, 16}) {
    SCOPED_TRACE("effect " + std::to_string(a.id) + " units " + std::to_string(n));
    Place(n);
    ASSERT_NE(bench_.Start(a.id), nullptr);
    EXPECT_EQ(g_TechniqueEffectTable[21 + a.id - 100].two(bench_.targets.data(), n), nullptr);
    bench_.RunToEnd(dt());
    std::vector<DWORD> expected;
    for (DWORD m : a.marks) {
      const DWORD update = (m + dt() - 1) / dt() * dt();
      if (update <= a.lastUpdate) expected.insert(expected.end(), (size_t)n, update);
    }
    EXPECT_EQ(ImpactsInStep(1), expected);
    EXPECT_EQ(bench_.trace.impacts.size(), expected.size());
    CheckScore({0, (int)a.runMs, 500});
  }
}

// One case per area, so that each runs in a process of its own.
TEST_P(ElementAreaTest, EarthHitsInWavesOneAndTwoThenEvery150MsFrom1800) { CheckHits(kAreas[0]); }
TEST_P(ElementAreaTest, IceHitsInWavesOneAndTwo) { CheckHits(kAreas[1]); }
TEST_P(ElementAreaTest, GreenHitsAtEvery191MsMarkUpTo1725) { CheckHits(kAreas[2]); }
TEST_P(ElementAreaTest, FireHitsAtEvery240MsMarkFor1500Ms) { CheckHits(kAreas[3]); }
TEST_P(ElementAreaTest, ThunderHitsAt114_228And342) { CheckHits(kAreas[4]); }

// Green's last mark (1719) lands in an update at or before 1725 only for some frame lengths; an
// update that passes two marks still makes one burst.
TEST_P(ElementAreaTest, GreenBurstsOncePerUpdateThatPassesAMarkUpTo1725) {
  struct Case {
    DWORD dt, bursts;
  };
  // The bursts follow the step time alone; the cheaper path plays them.
  if (dt() != 16 || threeD()) GTEST_SKIP() << "the case sets its own frame lengths";
  for (const Case& c : {Case{7, 9}, Case{16, 8}, Case{33, 8}, Case{400, 4}}) {
    SCOPED_TRACE("dt " + std::to_string(c.dt));
    Place(3);
    ASSERT_NE(bench_.Start(112), nullptr);
    bench_.RunToEnd(c.dt);
    EXPECT_EQ(bench_.trace.impacts.size(), 3 * c.bursts);
    EXPECT_EQ(bench_.trace.CountSound("se044"), (int)c.bursts);
    bench_.Settle(2600, 16);
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

TEST_P(ElementAreaTest, AFrameOverThreeMarksStillStrikesExactlyThreeWavesAt30_150And270Degrees) {
  struct Case {
    int id;
    const char* file;
    const char* label;
    const char* waveSound;
    size_t hits;  // per unit, over the whole run
  };
  for (const Case& c : {Case{110, "rock.spk", "ROCK", "se024", 7}, Case{111, "freeze.spk", "FREEZE", "se051", 2}}) {
    SCOPED_TRACE(c.id);
    std::vector<Vec3> at = Place(3);
    // Four apart, so that every sprite and pillar is nearest to its own unit.
    for (size_t i = 0; i < at.size(); ++i) {
      at[i] = Vec3(5, 0, -9 + 4 * (float)i);
      bench_.targets[i]->SetPosition(at[i]);
    }
    ASSERT_NE(bench_.Start(c.id), nullptr);
    bench_.Step(dt());  // the setup
    bench_.Step(400);
    EXPECT_EQ(bench_.trace.impacts.size(), 2u * 3);
    std::vector<std::multiset<int>> angles(at.size());
    std::vector<int> centred(at.size());
    if (threeD()) {
      for (SphereRecord* p : LivePillars()) {
        const size_t i = Nearest(at, p->params.position);
        EXPECT_LT(Vec3_Length(p->params.position - at[i]), 1e-4f);
        EXPECT_FLOAT_EQ(p->params.direction.y, 1.0f);
        angles[i].insert(Degrees(p->params.direction.x, p->params.direction.z));
      }
      for (const std::multiset<int>& s : angles) EXPECT_EQ(s, (std::multiset<int>{30, 150, 270}));
    } else {
      // A big sprite on the unit in the first wave, a pair across it in every wave.
      for (ISprite* s : Playing(c.file, c.label)) {
        const Vec3 p = Tech_UnitPosition(s);
        const size_t i = Nearest(at, p);
        const Vec3 d = p - at[i];
        if (Vec3_Length(d) < 1e-4f) {
          ++centred[i];
        } else {
          EXPECT_NEAR(Vec3_Length(d), 1.0f, 1e-4f);
          angles[i].insert(Degrees(d.x, d.z));
        }
      }
      for (size_t i = 0; i < at.size(); ++i) {
        EXPECT_EQ(centred[i], 1);
        EXPECT_EQ(angles[i], (std::multiset<int>{30, 90, 150, 210, 270, 330}));
      }
    }
    bench_.RunToEnd(dt());
    EXPECT_EQ(bench_.trace.CountSound(c.waveSound), 3);
    EXPECT_EQ(bench_.trace.impacts.size(), c.hits * 3);
    bench_.Settle(2600, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

TEST_P(ElementAreaTest, EarthsSmokeDarkensAndTheIcesDoesNot) {
  for (int id : {110, 111}) {
    SCOPED_TRACE(id);
    Place(3);
    ASSERT_NE(bench_.Start(id), nullptr);
    // Up to the first wave.
    const char* waveSound = id == 110 ? "se023" : "se050";
    while (bench_.task && bench_.trace.CountSound(waveSound) == 0) bench_.Step(dt());
    const std::vector<ISprite*> puffs = Playing("smoke_l.spk", "SMOKE_L");
    const std::vector<ISprite*> burst = Playing("smoke_s.spk", "SMOKE");
    EXPECT_EQ(puffs.size(), id == 110 ? 6u * 3 : 8u * 3);
    EXPECT_EQ(burst.size(), 6u * 3);
    for (const std::vector<ISprite*>* list : {&puffs, &burst})
      for (ISprite* s : *list) {
        if (id == 110) {
          EXPECT_EQ(s->blend, 3u);
          EXPECT_EQ(s->GetAlpha(), 160);
        } else {
          EXPECT_NE(s->blend, 3u);
        }
      }
    bench_.stage.EndBattle();
  }
}

// Without Direct3D green's rings become 16 green light sparks at every unit.
TEST_P(ElementAreaTest, GreenThrowsLightSparksInsteadOfRingsWithoutDirect3D) {
  Place(3);
  ASSERT_NE(bench_.Start(112), nullptr);
  while (bench_.task && bench_.trace.impacts.empty()) bench_.Step(dt());
  size_t sparks = 0;
  for (const char* size : {"SS", "S", "M", "L"}) sparks += Playing("light_g.spk", size).size();
  EXPECT_EQ(sparks, threeD() ? 0u : 16u * 3);
}

TEST_P(ElementAreaTest, SeventeenUnitsKeepTheFirstSixteenWithALogLine) {
  Place(17);
  RestartLog();
  TaskSlot* task = TechElementArea_StartIce(bench_.targets.data(), 17);
  ASSERT_NE(task, nullptr);
  const auto* r = reinterpret_cast<const TechElementAreaRecord*>(task->user);
  EXPECT_EQ(r->variant, (DWORD)TECH_AREA_ICE);
  EXPECT_EQ(r->count, 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r->positions[i].z, Tech_UnitPosition(bench_.targets[(size_t)i]).z) << i;
  std::ifstream in(testkit::GameDir() + "/qlon.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("17 given, the first 16 kept"), std::string::npos) << log;
  bench_.stage.EndBattle();
}

INSTANTIATE_BENCH_PATHS(ElementAreaTest);

}  // namespace
