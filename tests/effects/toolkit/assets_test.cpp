// The toolkit's creators over broken effect files: a missing file, a sprite without its label,
// a cut picture, a refused wave. Each goes on (null, or without the part) and leaves nothing.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstdio>

#include "testkit/testdir.h"

namespace {

using testkit::EffectAssetFault;

TEST_F(FxTest, CreatorsGoOnOverBrokenEffectFiles) {
  struct Case {
    EffectAssetFault fault;
    const char* target;
    bool spriteLoads;  // LoadSprite of fxspark.spk still gives an instance
  };
  const Case cases[] = {
      {EffectAssetFault::Missing, "fxspark.spk", false},
      {EffectAssetFault::LabelMissing, "fxspark.spk", true},
      {EffectAssetFault::TruncatedBitmap, "fxspark.spk", true},
      {EffectAssetFault::Missing, "se900", true},
      {EffectAssetFault::RefusedWave, "se900", true},
      {EffectAssetFault::Missing, "fxcube.bqm", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " fault " + std::to_string((int)c.fault));
    Open();
    // The stage wrote the good set; the one file is taken away or broken over it.
    if (c.fault == EffectAssetFault::Missing) {
      const std::string dir = std::string(c.target).find(".spk") != std::string::npos ? "/sprite/"
                              : std::string(c.target).find(".bqm") != std::string::npos ? "/model/"
                                                                                         : "/sound/";
      const std::string ext = dir == "/sound/" ? ".wav" : "";
      ASSERT_EQ(std::remove((testkit::GameDir() + dir + c.target + ext).c_str()), 0);
    } else {
      ASSERT_TRUE(testkit::WriteEffectAssets(testkit::ToolkitAssetManifest(), c.fault, c.target));
    }
    const testkit::EffectStageCounts base = stage_.Counts();
    const Vec3 at(7, 1, -5);
    ISprite* timed = Fx_SpawnTimed("fxspark.spk", "SPARK", 100, &at, nullptr);
    ISprite* labelled = Fx_SpawnLabelled("fxspark.spk", "SPARK", &at);
    EXPECT_EQ(timed != nullptr, c.spriteLoads);
    EXPECT_EQ(labelled != nullptr, c.spriteLoads);
    FxSnd_PlayAt("se900", &at);
    ISound3D* s = nullptr;
    const int loaded = FxSnd_Create("se900", &s);
    EXPECT_EQ(loaded == 1, std::string(c.target) != "se900");
    s->Play(0);
    s->SetPositionXYZ(1, 2, 3);
    s->Release();
    IEffectModel* m = nullptr;
    EXPECT_EQ(Fx_CreateModel("fxcube.bqm", &m) == 1, std::string(c.target) != "fxcube.bqm");
    stage_.Step(16);
    if (m) m->Draw();
    if (m) m->Delete();
    stage_.Run(400, 16);
    stage_.EndBattle();
    testkit::EffectStageCounts after = stage_.Counts();
    after.soundSlots = base.soundSlots;
    EXPECT_EQ(after, base);
    stage_.Close();
    opened_ = false;
  }
}

}  // namespace
