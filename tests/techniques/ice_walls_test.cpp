// The ice and rock walls on the bench: where and when their spires (or wall sprites) stand, the
// shards the wall sprites throw, a shard's flight through the pause and the battle's end, and the
// ice prison's shards, in both paths.
#include "effects/techniques/ice_walls.h"

#include <map>
#include <tuple>

#include "core/log.h"
#include "effects/toolkit/fx_prim.h"
#include "testkit/game_files.h"
#include "tests/techniques/technique_fixture.h"

namespace {

// One row drives the same test for both walls. The burst field is the end callback handed to a
// timed wall sprite, and pieceFile is the sheet that the shards it throws must come from.
struct WallCase {
  int id;
  const char* wallLabel;  // of the sprites standing in for the spires
  const char* pieceFile;
  MoverEndFn burst;
  const char* tickSound;
};
const WallCase kWalls[] = {
    {117, "ICEWALL", "icepiece.spk", Fx_IcePieceBurst, "se050"},
    {118, "ROCKWALL", "rockpiece.spk", Fx_RockPieceBurst, "se023"},
};

struct SeenSpire {
  Vec3 position;
  DWORD step, totalMs;  // of the effect in the frame it first showed
};

// The spires standing now: sphere primitives with Direct3D, wall sprites without.
std::vector<Vec3> Spires(const char* wallLabel) {
  std::vector<Vec3> out;
  for (int i = 0; i < TASK_POOL_SIZE; ++i) {
    TaskSlot* t = &g_TaskPool[i];
    // The proc comparison is what makes the cast below valid, since user is just a number until
    // the task's kind is known. Other effects can share the sphere primitive, so fn then picks out
    // the wall's own pillars.
    if (t->active && t->proc == FxPrim_SphereProc && t->user) {
      auto* s = reinterpret_cast<SphereRecord*>(t->user);
      if (s->fn == Fx_WallPillarUpdate) out.push_back(s->params.position);
    }
  }
  // A slot without a file is free, so that test comes first. The animation name is compared as
  // well because Fx_TimedSpriteUpdate does not by itself say that the sprite is a wall.
  for (ISprite& s : g_SpritePool)
    if (s.file && s.updateProc == Fx_TimedSpriteUpdate && std::string(s.animName) == wallLabel) {
      Vec3 p;
      s.GetPosition(&p);
      out.push_back(p);
    }
  return out;
}

// The shards in flight.
std::vector<ISprite*> Shards() {
  std::vector<ISprite*> out;
  for (ISprite& s : g_SpritePool)
    if (s.file && s.updateProc == TechIceWall_PieceMove) out.push_back(&s);
  return out;
}
// Valid for sprites whose updateProc is TechIceWall_PieceMove, such as those Shards() returns; on
// another sprite updateParam may point to something else.
const IcePiece* PieceOf(const ISprite* s) { return reinterpret_cast<const IcePiece*>(s->updateParam); }

// Counts the shards thrown over frames: a slot holds a new one when it held none or an older one.
struct ShardCounter {
  std::map<const ISprite*, DWORD> last;  // elapsed ms last frame
  int thrown = 0;
  // Call this after each step. A slot refilled between two looks is recognised by its age falling
  // back: last seen at 380 ms and now at 16 ms, it counts as a new shard.
  void Look() {
    std::map<const ISprite*, DWORD> now;
    for (ISprite* s : Shards()) {
      const DWORD e = PieceOf(s)->elapsedMs;
      auto it = last.find(s);
      if (it == last.end() || e < it->second) ++thrown;
      now[s] = e;
    }
    // Replacing the map instead of merging into it forgets the slots that have emptied, so the
    // next shard in such a slot counts whatever its age.
    last = now;
  }
};

float Horizontal(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

using IceWallTest = TechniqueTest;

TEST_P(IceWallTest, SixteenRandomSpiresWithinFourOfTheCentreThenOneAtEveryUnitAfter5700) {
  for (const WallCase& w : kWalls)
    for (int n : {1, 3}) {
      SCOPED_TRACE("effect " + std::to_string(w.id) + ", " + std::to_string(n) + " units");
      ASSERT_TRUE(bench_.Place({1}, std::vector<int>((size_t)n, 2)));
      std::vector<Vec3> units;
      Vec3 centre(0, 0, 0);
      // The comma keeps both actions in the loop body: the position is stored first and that
      // stored value is then added to the sum.
      for (ISprite* t : bench_.targets) units.push_back(Tech_UnitPosition(t)), centre += units.back();
      centre = centre / (float)n;
      ASSERT_NE(bench_.Start(w.id), nullptr);
      std::vector<SeenSpire> seen;
      std::vector<std::tuple<float, float, float>> known;
      // The pools are read after each step until the effect's task is gone, so seen lists the
      // spires in the order they first showed. The checks below rely on that: entries 0 to 15 are
      // the random spires, the rest belong to the units.
      while (bench_.task) {
        bench_.Step(dt());
        for (const Vec3& p : Spires(w.wallLabel)) {
          const auto key = std::make_tuple(p.x, p.y, p.z);
          // A spire is known by its exact coordinates, which works because it stays where it was
          // put. One that drifted would be listed again in the next frame and break the count of
          // 16 + n.
          if (std::find(known.begin(), known.end(), key) != known.end()) continue;
          known.push_back(key);
          seen.push_back({p, bench_.trace.frames.back().step, bench_.trace.frames.back().totalMs});
        }
      }
      ASSERT_EQ(seen.size(), (size_t)(16 + n));
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(seen[i].step, 1u) << i;
        EXPECT_LE(Horizontal(seen[i].position, centre), 4.0f + 1e-4f) << i;
        EXPECT_FLOAT_EQ(seen[i].position.y, centre.y) << i;
      }
      for (const Vec3& u : units) {
        // Counting the matches catches both a unit without a spire and a unit with two.
        int at = 0;
        for (size_t i = 16; i < seen.size(); ++i)
          if (Horizontal(seen[i].position, u) < 1e-5f) {
            ++at;
            // 5700 is the sum of the first three entries of the score checked below, 0 + 5000 +
            // 700. The slack of three frames covers steps that end between two frames.
            EXPECT_GE(seen[i].totalMs, 5700u);
            EXPECT_LE(seen[i].totalMs, 5700u + 3 * dt());
          }
        EXPECT_EQ(at, 1);
      }
      // Three sounds at every mark and three at the last spires; no hits or labels.
      EXPECT_EQ(bench_.trace.CountSound(w.tickSound), (int)(threeD() && w.id == 117 ? 17 + 16 + n : 17));
      // The ice wall with Direct3D plays the same sound once more for each of its 16 + n spires,
      // so with three units the count is 17 + 16 + 3 = 36.
      EXPECT_TRUE(bench_.trace.impacts.empty());
      EXPECT_EQ(CountLabel("DAMAGE", true), 0);
      CheckScore({0, 5000, 700, 500, 500});
    }
}

// Position i is (i, 0, -i), so the centre tells which positions were averaged: the first sixteen
// give 120 / 16 = 7.5, while all twenty would give 9.5.
TEST_P(IceWallTest, TheCreatorKeepsTheFirstSixteenAndTheirCentre) {
  Vec3 positions[20];
  for (int i = 0; i < 20; ++i) positions[i] = Vec3((float)i, 0, -(float)i);
  // The log is restarted so that the message found below can only come from the call that follows.
  RestartLog();
  TaskSlot* task = TechIceWall_Create(positions, 20);
  ASSERT_NE(task, nullptr);
  const auto* r = reinterpret_cast<const WallRecord*>(task->user);
  EXPECT_EQ(r->count, 16u);
  EXPECT_FLOAT_EQ(r->centre.x, 7.5f);  // the average of 0..15
  EXPECT_FLOAT_EQ(r->centre.z, -7.5f);
  EXPECT_FLOAT_EQ(r->positions[15].x, 15.0f);
  EXPECT_NE(testkit::ReadLog().find("20 given, the first 16 kept"), std::string::npos);
  EXPECT_EQ(TechRockWall_Create(positions, 1), nullptr) << "refused while an effect runs";
  bench_.stage.EndBattle();
}

TEST_P(IceWallTest, WallSpritesThrowEightMoreShardsEach) {
  // The sounds expected at the moment the sprite ends: none for ice, three in this order for rock.
  struct Burst {
    const WallCase* wall;
    std::vector<std::string> sounds;
  };
  const Burst bursts[] = {{&kWalls[0], {}}, {&kWalls[1], {"se062", "se060", "se061"}}};
  for (const Burst& b : bursts) {
    SCOPED_TRACE(b.wall->wallLabel);
    const std::string wallFile = b.wall->id == 117 ? "icewall.spk" : "rockwall.spk";
    const Vec3 at(6, 0.5f, -4);
    // The wall sprite is spawned alone, without its effect, so the shards counted below can come
    // only from its end callback.
    ASSERT_NE(Fx_SpawnTimed(wallFile.c_str(), b.wall->wallLabel, 700, &at, b.wall->burst), nullptr);
    const size_t soundsBefore = bench_.trace.sounds.size();
    ShardCounter counter;
    DWORD ms = 0;
    // No shard may exist while the sprite still stands. The loop ends after the step that removed
    // it, so ms is the sprite's life rounded up to a whole frame, and the shards are looked at in
    // the frame of their birth.
    while (!Spires(b.wall->wallLabel).empty()) {
      EXPECT_TRUE(Shards().empty());
      bench_.Step(dt());
      ms += dt();
    }
    EXPECT_GT(ms, 700u);
    EXPECT_LE(ms, 700u + dt());
    const std::vector<ISprite*> shards = Shards();
    ASSERT_EQ(shards.size(), 8u);
    for (ISprite* s : shards) {
      EXPECT_STREQ(s->file->name, b.wall->pieceFile);
      EXPECT_EQ(std::string(s->animName).substr(0, 5), "PIECE");
      EXPECT_EQ(PieceOf(s)->lifetimeMs, 400u);
      // The bound is three frames of travel at 6 units a second, for example 0.288 units with 16
      // ms frames.
      EXPECT_LT(Vec3_Length(PieceOf(s)->position - at), 6.0f * dt() / 1000.0f * 3) << "near the sprite";
    }
    std::vector<std::string> played;
    // Starting at soundsBefore leaves out what was played earlier, and entries with an event code
    // or without a name are not counted as played sounds.
    for (size_t i = soundsBefore; i < bench_.trace.sounds.size(); ++i)
      if (bench_.trace.sounds[i].event == 0 && !bench_.trace.sounds[i].name.empty())
        played.push_back(bench_.trace.sounds[i].name);
    EXPECT_EQ(played, b.sounds);
    bench_.Settle(2600, dt());
    EXPECT_TRUE(Shards().empty());
  }
}

TEST_P(IceWallTest, AShardMovesVelocityFirstAndHoldsPlaceAndAgeThroughThePause) {
  const Vec3 at(6, 1, -4);
  // The numbers after the position are the velocity (1, 2, 0) and the acceleration (0, -10, 0);
  // 400 is the lifetime in ms.
  ISprite* s = TechIceWall_SpawnPiece("icepiece.spk", "PIECE2", 400, &at, 1, 2, 0, 0, -10, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->animName, "PIECE2");
  bench_.Step(dt());
  const float t = (float)dt() / 1000.0f;
  // With a 16 ms frame the upward speed falls to 1.84 and the shard rises 0.02944. Moving the
  // place first would give 0.032, far outside the tolerance of 1e-5.
  const Vec3 v(1, 2 - 10 * t, 0);  // the velocity moves first, then the place by it
  Vec3 p;
  s->GetPosition(&p);
  EXPECT_NEAR(p.x, at.x + v.x * t, 1e-5f);
  EXPECT_NEAR(p.y, at.y + v.y * t, 1e-5f);
  // This is a copy, not a pointer, so it keeps the age from before the pause for the comparison
  // below.
  const IcePiece before = *PieceOf(s);
  Fx_SetPaused(1);
  for (int i = 0; i < 40; ++i) bench_.Step(dt());  // well past the lifetime
  ASSERT_EQ(Shards().size(), 1u);
  EXPECT_EQ(PieceOf(s)->elapsedMs, before.elapsedMs);
  Vec3 held;
  s->GetPosition(&held);
  EXPECT_FLOAT_EQ(held.x, p.x);
  EXPECT_FLOAT_EQ(held.y, p.y);
  Fx_SetPaused(0);
  // The count starts at one frame because the shard aged by one before the pause. The forty paused
  // frames are left out, so the shard must still live its full 400 ms of unpaused time.
  DWORD ms = dt();
  while (!Shards().empty() && ms < 2000) bench_.Step(dt()), ms += dt();
  EXPECT_GT(ms, 400u);
  EXPECT_LE(ms, 400u + dt());
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

TEST_P(IceWallTest, ShardsInFlightAtTheBattlesEndAreFreed) {
  if (threeD()) GTEST_SKIP() << "the walls throw shards only without Direct3D";
  for (const WallCase& w : kWalls) {
    SCOPED_TRACE(w.id);
    ASSERT_TRUE(bench_.Place({1}, {2, 3}));
    ASSERT_NE(bench_.Start(w.id), nullptr);
    RunToStep(3);  // the last spires' shards have just been thrown
    // Two targets mean two last wall sprites, and each throws sixteen shards as it appears, which
    // makes 32.
    ASSERT_GE(Shards().size(), 32u);
    bench_.stage.EndBattle();
    EXPECT_TRUE(Shards().empty());
    EXPECT_EQ(Fx_CountOwnedSprites(), 0);
    EXPECT_FALSE(Fx_IsRunning());
    bench_.Settle(1200, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

// Without Direct3D: sixteen shards a mark from the wall sprites and eight more as each ends.
TEST_P(IceWallTest, TheWallsAndThePrisonThrowTheirShards) {
  if (threeD()) GTEST_SKIP() << "shards fly only without Direct3D";
  struct Run {
    int id;  // 202: the prison
    int shards;
  };
  // 117 and 118: 17 wall sprites of 16 + 8; 202: 7 wall sprites, 16 + 3 x 32 thrown with them.
  for (const Run& run : {Run{117, 17 * 24}, Run{118, 17 * 24}, Run{202, 7 * 8 + 16 + 3 * 32}}) {
    SCOPED_TRACE(run.id);
    ASSERT_TRUE(bench_.Place({1}, {2}));
    ShardCounter counter;
    // The prison is started by its own function at a target, the walls by their number through the
    // bench.
    TaskSlot* task = run.id == 202 ? TechIceWallUnit_Start(bench_.targets[0]) : bench_.Start(run.id);
    ASSERT_NE(task, nullptr);
    // A fixed time is run instead of waiting for the task, so that shards still flying after the
    // effect's end are seen to finish. The walls' score adds up to 6700 ms, which leaves over two
    // seconds.
    for (DWORD ms = 0; ms < 9000; ms += dt()) {
      bench_.Step(dt());
      counter.Look();
    }
    EXPECT_FALSE(Fx_IsRunning());
    // A wall gives 17 x 24 = 408 shards and the prison 56 + 16 + 96 = 168.
    EXPECT_EQ(counter.thrown, run.shards);
    EXPECT_TRUE(Shards().empty());
  }
}

INSTANTIATE_BENCH_PATHS(IceWallTest);

}  // namespace
