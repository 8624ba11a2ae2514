// The toolkit's creators over broken effect files: a missing file, a sprite without its label,
// a cut picture, a refused wave. Each goes on (null, or without the part) and leaves nothing.
#include "tests/effects/toolkit/fx_fixture.h"

#include <algorithm>
#include <cstdio>

#include "testkit/game_files.h"
#include "testkit/testdir.h"
#include "world/model.h"

namespace {

using testkit::EffectAssetFault;

// Each row spoils one file of a complete set, then calls all the creators, so it also shows that
// the parts with good files still work beside the broken one. Afterwards the stage's counts must
// match those taken before the calls.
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
      // The folder follows from the target's extension; a target without one is a sound, and its
      // ".wav" is added below.
      const std::string dir = std::string(c.target).find(".spk") != std::string::npos ? "/sprite/"
                              : std::string(c.target).find(".bqm") != std::string::npos ? "/model/"
                                                                                         : "/sound/";
      const std::string ext = dir == "/sound/" ? ".wav" : "";
      // A result of 0 proves that the file was there, so the Missing row really takes something
      // away.
      ASSERT_EQ(std::remove((testkit::GameDir() + dir + c.target + ext).c_str()), 0);
    } else {
      ASSERT_TRUE(testkit::WriteEffectAssets(testkit::ToolkitAssetManifest(), c.fault, c.target));
    }
    // Counted after the stage is open and before the first creator, so the final comparison sees
    // only what the creators left.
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
    // Used without a null check, even in the rows where loading se900 failed: FxSnd_Create must
    // fill in an object that accepts these calls whatever it returns. The model below differs,
    // since its pointer may stay null.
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
    // Sound slots are taken out of the comparison by copying the old count; everything else must
    // be equal.
    after.soundSlots = base.soundSlots;
    EXPECT_EQ(after, base);
    stage_.Close();
    opened_ = false;
  }
}

// A technique's own model shape and texture and a movie of a length land where the loaders
// look; rows name movies "NAME:ms".
TEST_F(FxTest, ShapedModelsAndMoviesOfAGivenLength) {
  Open();
  testkit::EffectAssetManifest m;
  // The three numbers in the first braces are half sizes and those in the second the centre. Along
  // z that is -18 - 20 = -38 to -18 + 20 = 2, the bounds expected below.
  m.models.push_back({"wing.bqm", 3, {40, 2, 20}, {0, 0, -18}, "wing.bmp"});
  m.movies.push_back(testkit::TechniqueMovieSpec("Clip.avi:1000"));
  ASSERT_TRUE(testkit::WriteEffectAssets(m));

  const std::string bytes = testkit::ReadGameFile("model/wing.bqm");
  ModelFileData d{};
  ASSERT_EQ(ParseModelFile("wing.bqm", (const uint8_t*)bytes.data(), bytes.size(), &d), 1);
  // Seeded beyond any vertex, so the first one replaces both bounds.
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < d.vertexCount; ++i) {
    const float p[3] = {d.vertices[i].x, d.vertices[i].y, d.vertices[i].z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
  }
  EXPECT_EQ((std::vector<float>{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}),
            (std::vector<float>{-40, -2, -38, 40, 2, 2}));
  ASSERT_EQ(d.textureCount, 1);
  EXPECT_STREQ(d.textureNames[0], "wing.bmp");
  EXPECT_EQ(d.groups[0] >> 16, 0u) << "the group draws with the texture";
  ModelFileData_Free(&d);
  IModelBase model;
  ASSERT_EQ(model.Load("wing.bqm"), 1);
  ASSERT_NE(model.textures[0], nullptr) << "the texture loads from the model folder";
  model.Release();

  AVI_Init();
  ASSERT_TRUE(Fx_OpenMovie("Clip"));
  // Frames times scale over rate gives seconds; the factor 1000 comes before the division, or the
  // whole-number result would lose the milliseconds.
  EXPECT_EQ(g_FxMovie.info.dwLength * 1000 * g_FxMovie.info.dwScale / g_FxMovie.info.dwRate, 1000u);
  Fx_CloseMovie();
  AVI_Exit();
  // Without ":ms" the name is kept whole and the length falls back to 1000 ms.
  const testkit::EffectMovieSpec plain = testkit::TechniqueMovieSpec("Plain");
  EXPECT_EQ(plain.name, "Plain");
  EXPECT_EQ(plain.ms, 1000);
}

}  // namespace
