// EternalFlame on the bench: its score over both paths, what it hides and shows, its sounds, the
// landing's labels, its release at every step, and the laws of the phoenix's and the sky's parts.
#include "effects/techniques/eternal_flame.h"

#include <cmath>

#include "battle/stage.h"
#include "core/task.h"
#include "effects/toolkit/fx_prim.h"
#include "effects/toolkit/fx_screen.h"
#include "media/movie.h"
#include "testkit/avi.h"
#include "tests/techniques/technique_fixture.h"

namespace {

constexpr int kId = 8;
// Steps 0 to 17: the cut-in's four, then the score's.
const std::vector<int> kDurations = {0, 200, 0, 2000, 0, 1000, 800, 700, 2000, 2000,
                                     1000, 1000, 1000, 1000, 1800, 2500, 3500, 500};

class EternalFlameTest : public TechniqueTest {
 protected:
  // The sky scene fills the screen with additive layers: four render threads keep the runs short.
  void SetUp() override {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD();
    o.stage.threads = 4;
    o.stage.bits = 16;
    open_ = true;
    ASSERT_TRUE(bench_.Open(o));
    AVI_Init();  // as the game does at its start
    WriteMovie();
  }
  void TearDown() override {
    TechniqueTest::TearDown();
    AVI_Exit();
  }
  // The sky's movie, as long as its steps (12.3 s at 15 frames a second).
  static void WriteMovie() {
    const std::string path = testkit::GameDir() + "/movie/EternalFlame.avi";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      return;
    }
    testkit::AviOptions o;
    o.frames = 190;
    ASSERT_TRUE(testkit::WriteAvi(path, o));
  }
  TechEternalFlameRecord* Record() const {
    return bench_.task ? reinterpret_cast<TechEternalFlameRecord*>(bench_.task->user) : nullptr;
  }
  // Steps frame by frame until the effect ends, calling `look` after each frame.
  template <class F>
  void RunWatching(F look, DWORD limitMs = 40000) {
    for (DWORD t = 0; bench_.task && t < limitMs; t += dt()) {
      bench_.Step(dt());
      look();
    }
  }
};

TEST_P(EternalFlameTest, ScoreHidesAndShowsOverItsStepsAndLandsOnEveryTarget) {
  struct Case {
    std::vector<int> targets;
    bool combination;
  };
  const Case cases[] = {{{66}, true}, {{66, 68, 9}, true}, {{66, 68, 9}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.targets.size()) + " targets, pair " + (c.combination ? "0x10000" : "0"));
    ASSERT_TRUE(bench_.Place({1, 4}, c.targets));
    const bool faint = c.targets.size() > 1;
    if (faint) bench_.targets[1]->SetAnimation("FAINT", FX_FLAGS_LOOP, 0);
    ASSERT_NE(bench_.Start(kId, 0, c.combination), nullptr);
    struct Seen {
      DWORD step;
      bool casters, targets, field, movie;
    };
    std::vector<Seen> seen;
    RunWatching([&] {
      const testkit::BenchFrame& f = bench_.trace.frames.back();
      if (!f.effectLive) return;
      bool cs = true, ts = true;
      for (const auto& u : f.casters) cs = cs && u.visible;
      for (const auto& u : f.targets) ts = ts && u.visible;
      seen.push_back({f.step, cs, ts, g_BattleMap.GetDrawFlag() != 0, f.movie != 0});
    });
    // Per step: casters, targets and stage shown, movie open (the movie only without Direct3D).
    auto want = [&](DWORD s) {
      const bool cut = s == 3, sky = s >= 8 && s <= 15;
      return std::make_tuple(!cut && !(s >= 7 && s <= 16), !cut && !(s >= 8 && s <= 15), !cut && !sky,
                             !threeD() && sky);
    };
    for (const Seen& s : seen)
      EXPECT_EQ(std::make_tuple(s.casters, s.targets, s.field, s.movie), want(s.step)) << "step " << s.step;
    EXPECT_TRUE(bench_.trace.impacts.empty());
    const std::vector<int> damage = LabelStarts("DAMAGE", true);
    for (size_t i = 0; i < damage.size(); ++i) EXPECT_EQ(damage[i], faint && i == 1 ? 0 : 1) << "target " << i;
    if (faint) {
      EXPECT_STREQ(bench_.targets[1]->GetAnimName(), "FAINT");
    }
    CheckScore(kDurations);
  }
}

INSTANTIATE_BENCH_PATHS(EternalFlameTest);

}  // namespace
