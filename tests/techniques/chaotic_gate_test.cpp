// ChaoticGate (effect id 19) on the technique bench: its score after the cut-in on both paths,
// the movie over the scene steps without Direct3D, who is hidden when, the gate sound's levels,
// the impact's damage motions, what the last step gives back, the caster pair, the battle's end
// at every step, the scene drawn alike on one and four render threads, and the score unchanged
// without any of its files.
#include "tests/techniques/technique_fixture.h"

#include <cstdint>

#include "battle/stage.h"
#include "effects/techniques/chaotic_gate.h"
#include "media/sound.h"
#include "testkit/testdir.h"

namespace {

constexpr int kGate = 19;

// Steps 0 to 18 (0 immediate, the last the closing wait): the 2D path waits longer in 8, 14, 15.
std::vector<int> Durations(bool threeD) {
  return {0, 200, 0, 2000, 0, 1000, 800, 700, threeD ? 2000 : 2500, 2000, 4500, 2000, 3400, 2000,
          threeD ? 1500 : 1600, threeD ? 4000 : 4200, 1500, 3500, 500};
}

struct GateFrame {
  int32_t field;
  int32_t ease[3];
};

// The scene's screen-wide additive layers are the heaviest frames the device draws: the long runs
// take four render threads (which draw the same pictures as one).
constexpr int kRenderThreads = 4;

class ChaoticGateTest : public TechniqueTest {
 protected:
  void SetUp() override {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD();
    o.stage.threads = kRenderThreads;
    open_ = true;
    ASSERT_TRUE(bench_.Open(o));
  }
  std::vector<GateFrame> gate_;  // beside each frame of the trace

  void RunGate(DWORD dt, DWORD limitMs = 40000) {
    gate_.clear();
    for (DWORD t = 0; bench_.task && t < limitMs; t += dt) {
      bench_.Step(dt);
      gate_.push_back({g_BattleMap.GetDrawFlag(), {g_BattleCamEase[0], g_BattleCamEase[1], g_BattleCamEase[2]}});
    }
  }
  // The step's own milliseconds at a frame.
  DWORD StepMsAt(const testkit::BenchFrame& f) const {
    const testkit::BenchStepMark* m = bench_.trace.Step(f.step);
    return m ? f.totalMs - m->startMs : 0;
  }
};

TEST_P(ChaoticGateTest, PlaysItsScoreAndGivesTheBattleBack) {
  ASSERT_TRUE(bench_.Place({1, 2}, {2, 3, 4}));
  const float nearZ = g_BattleNearZ, farZ = g_BattleFarZ, fov = g_BattleFov;
  const int32_t ease[3] = {g_BattleCamEase[0], g_BattleCamEase[1], g_BattleCamEase[2]};
  ASSERT_NE(bench_.Start(kGate, 0, true), nullptr);
  RunGate(dt());
  const testkit::BenchTrace& t = bench_.trace;
  SCOPED_TRACE(t.Dump());
  ASSERT_TRUE(t.ended);

  // The scene's steps 8 to 16. A step's mark is the update that ends the one before; with Direct3D
  // each end drops its overshoot, while the movie plays every overshoot is kept, so no step's start
  // lags the exact sum by a frame or more.
  const std::vector<int> d = Durations(threeD());
  ASSERT_NE(t.Step(8), nullptr);
  ASSERT_NE(t.Step(17), nullptr);
  const DWORD scene = t.Step(17)->startMs - t.Step(8)->startMs;
  if (threeD()) {
    EXPECT_GE(scene, 22900u);
    EXPECT_LE(scene, 22900u + 9 * dt());
  } else {
    EXPECT_GE(scene, 23700u);
    EXPECT_LT(scene, 23700u + dt());
    DWORD at = t.Step(8)->startMs;
    for (DWORD s = 9; s <= 17; ++s) {
      at += (DWORD)d[s - 1];
      EXPECT_GE(t.Step(s)->startMs, at) << "step " << s;
      EXPECT_LT(t.Step(s)->startMs, at + dt()) << "step " << s;
    }
  }

  // Who shows, and the movie, frame by frame.
  ASSERT_EQ(gate_.size(), t.frames.size());
  for (size_t i = 0; i < t.frames.size(); ++i) {
    const testkit::BenchFrame& f = t.frames[i];
    if (!f.effectLive || f.step < 4) continue;
    SCOPED_TRACE("frame at " + std::to_string(f.totalMs) + " ms, step " + std::to_string(f.step));
    const bool scene = f.step >= 8 && f.step <= 16;
    EXPECT_EQ(f.movie != 0, !threeD() && scene);
    EXPECT_EQ(gate_[i].field, scene ? 0 : 1);
    for (const testkit::BenchUnitState& u : f.targets) EXPECT_EQ(u.visible, !scene);
    for (const testkit::BenchUnitState& u : f.casters) EXPECT_EQ(u.visible, f.step < 7 || f.step > 17);
    if (f.step >= 8) {
      EXPECT_FLOAT_EQ(f.fov, f.step <= 16 ? 1.047198f : fov);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(gate_[i].ease[k], f.step <= 16 ? 1 : ease[k]);
    }
  }

  // The gate sound: held from the end of step 7, its level following steps 9 and 10, gone after.
  bool sawStep9 = false, sawEnd10 = false;
  for (const testkit::BenchFrame& f : t.frames) {
    if (f.step == 8 || f.step == 9 || f.step == 10) {
      ASSERT_EQ(f.loopVolumes.size(), 1u) << f.totalMs;
    }
    if (f.step >= 11 || f.step < 7) {
      EXPECT_TRUE(f.loopVolumes.empty()) << f.totalMs;
    }
    if (f.step == 9 && !sawStep9) {
      sawStep9 = true;
      EXPECT_LE(f.loopVolumes[0], -800);  // 0.9 and a frame's share of 0.1
      EXPECT_GE(f.loopVolumes[0], -1000);
    }
    if (f.step == 9 && StepMsAt(f) >= 2000) {
      EXPECT_EQ(f.loopVolumes[0], 0);
    }
    if (f.step == 10 && StepMsAt(f) >= 4000) {
      sawEnd10 = true;
      EXPECT_EQ(f.loopVolumes[0], -3000);
    }
  }
  EXPECT_TRUE(sawStep9);
  EXPECT_TRUE(sawEnd10);

  // The sounds of every own step, with their levels; a step's closing sounds count in the step
  // they open (the cut-in's are its own).
  struct Sound {
    const char* name;
    DWORD step;
    LONG volume;
    bool held;
  };
  const Sound kSounds[] = {
      {"se107", 4, 0, false}, {"se104", 4, 0, false}, {"se008", 8, -2000, false}, {"se077", 8, -1000, true},
      {"se109", 9, 0, false}, {"se145", 9, 0, false}, {"se063", 10, 0, false},     {"se064", 10, 0, false},
      {"se109", 11, 0, false}, {"se142", 11, 0, false}, {"se043", 12, 0, false},  {"se143", 12, 0, false},
      {"se106", 13, 0, false}, {"se107", 13, 0, false}, {"se071", 15, 0, false},  {"se075", 15, 0, false},
      {"se101", 15, 0, false}, {"se104", 15, 0, false}, {"se082", 16, 0, false},  {"se130", 16, 0, false},
      {"se131", 16, 0, false}, {"se933", 16, 0, false}, {"se936", 16, 0, false},  {"se930", 16, 0, false},
      {"se929", 17, 0, false}, {"se937", 17, 0, false}, {"se062", 17, 0, false},  {"se077", 17, 0, false},
      {"se078", 17, 0, false}, {"se079", 17, 0, false},
  };
  std::vector<const testkit::BenchSound*> own;
  for (const testkit::BenchSound& s : t.sounds)
    if (s.event == SOUND_FILE_PLAY && s.step >= 4) own.push_back(&s);
  ASSERT_EQ(own.size(), sizeof kSounds / sizeof kSounds[0]);
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i]->name, kSounds[i].name) << i;
    EXPECT_EQ(own[i]->step, kSounds[i].step) << own[i]->name;
    EXPECT_EQ(own[i]->volume, kSounds[i].volume) << own[i]->name;
    EXPECT_EQ(own[i]->held, kSounds[i].held) << own[i]->name;
  }

  // No hits of its own: every target plays its damage once, at the impact.
  EXPECT_TRUE(t.impacts.empty());
  EXPECT_EQ(LabelStarts("DAMAGE", true), std::vector<int>(3, 1));
  for (const testkit::BenchFrame& f : t.frames)
    if (f.targets[0].label == "DAMAGE") {
      EXPECT_EQ(f.step, 17u);
      break;
    }

  const testkit::BenchFrame& last = t.frames.back();
  EXPECT_FLOAT_EQ(last.nearZ, nearZ);
  EXPECT_FLOAT_EQ(last.farZ, farZ);
  EXPECT_FLOAT_EQ(last.fov, fov);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(gate_.back().ease[k], ease[k]);
  for (const testkit::BenchUnitState& u : last.casters) {
    EXPECT_TRUE(u.visible);
    EXPECT_EQ(u.blend, 0u);
  }
  CheckScore(d);
}

// Both of the pair chant: the partner's index comes from the high word, so with pair 0 the acting
// caster is both of them and the second caster stands by.
TEST_P(ChaoticGateTest, TheCasterPairChants) {
  const bool kCombination[2] = {true, false};
  for (bool combination : kCombination) {
    SCOPED_TRACE(combination ? "pair 0x10000" : "pair 0");
    ASSERT_TRUE(bench_.Place({1, 2}, {2}));
    ASSERT_NE(bench_.Start(kGate, 0, combination), nullptr);
    RunToStep(6);
    auto chanted = [&](size_t caster, const char* prefix) {
      for (const testkit::BenchFrame& f : bench_.trace.frames)
        if (f.casters[caster].label.rfind(prefix, 0) == 0) return true;
      return false;
    };
    EXPECT_TRUE(chanted(0, "ARIA"));
    EXPECT_TRUE(chanted(0, "CAST"));
    EXPECT_EQ(chanted(1, "ARIA"), combination);
    EXPECT_EQ(chanted(1, "CAST"), combination);
    bench_.stage.EndBattle();
    bench_.Settle(1200, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

// A second start while the gate runs is refused and leaves it alone.
TEST_P(ChaoticGateTest, RefusesWhileItRuns) {
  ASSERT_TRUE(bench_.Place({1, 2}, {2}));
  TaskSlot* first = bench_.Start(kGate, 0, true);
  ASSERT_NE(first, nullptr);
  ISprite* none[1] = {nullptr};
  EXPECT_EQ(TechChaoticGate_Start(none, 0, 0, none, 0, 0x10000), nullptr);
  EXPECT_TRUE(first->active);
  EXPECT_TRUE(Fx_IsRunning());
}

INSTANTIATE_BENCH_PATHS(ChaoticGateTest);

// ---- the battle's end at every step ----

struct CutCase {
  bool threeD;
  DWORD step;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << (c.threeD ? "3D" : "2D") << " step " << c.step; }

class ChaoticGateCutTest : public testing::TestWithParam<CutCase> {
 protected:
  testkit::TechniqueBench bench_;
  void SetUp() override {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam().threeD;
    o.stage.threads = kRenderThreads;
    ASSERT_TRUE(bench_.Open(o));
  }
  void TearDown() override { bench_.Close(); }
};

// Cut in the middle of a step: the scene's primitives, the gate sound, the movie, the cut-in's
// pictures and the preloaded files all go, and nothing is left paused or hidden half way.
TEST_P(ChaoticGateCutTest, TheBattlesEndLeavesNothing) {
  const DWORD dt = 100;  // every step of the score is a whole number of frames
  ASSERT_TRUE(bench_.Place({1, 2}, {2, 3}));
  ASSERT_NE(bench_.Start(kGate, 0, true), nullptr);
  const DWORD step = GetParam().step;
  const std::vector<int> d = Durations(GetParam().threeD);
  const DWORD into = (DWORD)d[step] / 2;
  for (int i = 0; i < 1000 && bench_.task; ++i) {
    const testkit::BenchFrame* f = bench_.trace.frames.empty() ? nullptr : &bench_.trace.frames.back();
    if (f && (f->step > step || (f->step == step && f->totalMs - bench_.trace.Step(step)->startMs >= into))) break;
    bench_.Step(dt);
  }
  ASSERT_TRUE(bench_.task) << "the effect ended before step " << step;
  // An immediate step lasts within one update: the cut comes right behind it.
  const DWORD at = bench_.trace.frames.back().step;
  ASSERT_TRUE(at == step || (d[step] == 0 && at == step + 1)) << at;
  bench_.stage.EndBattle();
  EXPECT_FALSE(bench_.trace.ended);
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_FALSE(Fx_IsPaused());
  EXPECT_FALSE(Fx_IsMoviePlaying());
  EXPECT_EQ(g_BattleMap.GetDrawFlag(), 1);
  bench_.Settle(4000, dt);  // the sparks and explosions of the last steps run out
  EXPECT_EQ(bench_.Leaks(), "");
}

std::vector<CutCase> CutCases() {
  std::vector<CutCase> out;
  for (bool threeD : {true, false})
    for (DWORD s = 0; s <= 18; ++s) out.push_back({threeD, s});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Steps, ChaoticGateCutTest, testing::ValuesIn(CutCases()),
                         [](const testing::TestParamInfo<CutCase>& i) {
                           return std::string(i.param.threeD ? "ThreeD" : "TwoD") + "_step" +
                                  std::to_string(i.param.step);
                         });

// ---- render threads ----

// FNV-1a of the back buffer.
uint64_t FrameHash(const testkit::EffectStage& stage) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      h ^= stage.Pixel(x, y);
      h *= 1099511628211ull;
    }
  return h;
}

// The frames of steps 13 to 16 (demon, circle, columns, funnel, the fall), every fourth.
std::vector<uint64_t> GateFrames(int threads) {
  testkit::TechniqueBench bench;
  testkit::TechniqueBenchOptions o;
  o.stage.threads = threads;
  std::vector<uint64_t> out;
  if (!bench.Open(o) || !bench.Place({1, 2}, {2, 3}) || !bench.Start(kGate, 0, true)) {
    bench.Close();
    return out;
  }
  // Long frames up to the columns, then 50 ms ones; pixels from the step before the first looked at.
  for (int i = 0; i < 2000 && bench.task; ++i) {
    const DWORD before = bench.trace.frames.empty() ? 0 : bench.trace.frames.back().step;
    if (before == 12) bench.stage.SetFill(true);
    bench.Step(before < 13 ? 100 : 50);
    const DWORD step = bench.trace.frames.back().step;
    if (step > 16) break;
    if (step >= 13 && i % 3 == 0) out.push_back(FrameHash(bench.stage));
  }
  bench.Close();
  return out;
}

TEST(ChaoticGateThreadsTest, TheSceneIsTheSameOnOneAndFourThreads) {
  const std::vector<uint64_t> one = GateFrames(1);
  ASSERT_GE(one.size(), 20u);
  EXPECT_EQ(GateFrames(4), one);
}

// ---- missing files ----

using ChaoticGateFilesTest = ChaoticGateCutTest;

// Without its textures, sprites, sounds and movie the gate keeps its steps and sounds; every step
// being a whole number of frames, not even the 2D path's kept overshoot tells them apart.
TEST_P(ChaoticGateFilesTest, MissingFilesChangeNoStep) {
  const DWORD dt = 100;
  auto run = [&]() {
    EXPECT_TRUE(bench_.Place({1, 2}, {2, 3}));
    EXPECT_NE(bench_.Start(kGate, 0, true), nullptr);
    bench_.RunToEnd(dt, 40000);
    EXPECT_TRUE(bench_.trace.ended);
    std::vector<std::string> out;
    for (const testkit::BenchStepMark& m : bench_.trace.steps)
      out.push_back(std::to_string(m.step) + "@" + std::to_string(m.startMs));
    for (const testkit::BenchSound& s : bench_.trace.sounds)
      if (s.event == SOUND_FILE_PLAY) out.push_back(s.name + "#" + std::to_string(s.step));
    out.push_back("impacts " + std::to_string(bench_.trace.impacts.size()));
    bench_.Settle(4000, dt);
    EXPECT_EQ(bench_.Leaks(), "");
    return out;
  };
  const std::vector<std::string> with = run();
  bench_.Close();
  testkit::TechniqueBenchOptions o;
  o.stage.threeD = GetParam().threeD;
  o.stage.threads = kRenderThreads;
  o.writeAssets = false;
  ASSERT_TRUE(bench_.Open(o));
  std::remove((testkit::GameDir() + "/movie/ChaoticGate.avi").c_str());
  EXPECT_EQ(run(), with);
}

INSTANTIATE_TEST_SUITE_P(Paths, ChaoticGateFilesTest, testing::Values(CutCase{true, 0}, CutCase{false, 0}),
                         [](const testing::TestParamInfo<CutCase>& i) {
                           return std::string(i.param.threeD ? "ThreeD" : "TwoD");
                         });

}  // namespace
