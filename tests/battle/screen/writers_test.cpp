// The battle screen's picture and sprite writers as the game's loaders read them: every file
// loads, the short pictures are smaller than the rectangles cut from them, and the short sprite
// files lack their last label.
#include "testkit/battle_screen.h"
#include "tests/battle/screen/fixture.h"

namespace {

class ScreenWritersTest : public ScreenTest {
 protected:
  void SetUp() override { Open(32); }
};

TEST_F(ScreenWritersTest, EveryPictureAndSpriteLoadsAndTheShortOnesAreShort) {
  for (bool shortened : {false, true}) {
    SCOPED_TRACE(shortened ? "short" : "full");
    ASSERT_TRUE(testkit::WriteBattleScreenFiles(testkit::GameDir(), shortened));
    struct Picture {
      int kind;
      const char* name;
      int width, height;  // of the full picture
    };
    const Picture pictures[] = {
        {3, "system.bmp", 256, 256},   {4, "hit", 480, 160},         {4, "fight", 320, 64},
        {13, "shadow.bmp", 64, 64},    {3, "shadow2.bmp", 128, 64},  {13, "stars3.bmp", 64, 64},
        {4, "sky_01", 640, 480},       {13, "sky_00.bmp", 256, 256}, {13, "sky_1819.bmp", 512, 512},
        {13, "b_aa01.bmp", 256, 256},  {13, "b_ga02.bmp", 256, 256},
    };
    for (const Picture& p : pictures) {
      SCOPED_TRACE(p.name);
      IDDSurface* s = nullptr;
      ASSERT_EQ(DD_LoadBitmap(ResolvePath(p.kind, p.name), 0, &s), S_OK);
      if (shortened) {
        EXPECT_LT((int)s->width, p.width);
        EXPECT_LT((int)s->height, p.height);
      } else {
        EXPECT_EQ((int)s->width, p.width);
        EXPECT_EQ((int)s->height, p.height);
      }
      s->Release();
    }
    // The short system picture ends before the marker and the number strip.
    int w = 0, h = 0;
    testkit::SystemPixels(shortened, &w, &h);
    EXPECT_EQ(h < testkit::kMarker.bottom, shortened);
    for (const testkit::ScreenSpriteSpec& spec : testkit::ScreenSprites()) {
      SCOPED_TRACE(spec.file);
      ISprite* s = LoadSprite(spec.file, 1);
      ASSERT_NE(s, nullptr);
      for (size_t i = 0; i < spec.labels.size(); ++i) {
        const bool present = !shortened || i + 1 < spec.labels.size();
        EXPECT_EQ(!!s->SetAnimation(spec.labels[i].c_str(), 0x19, 0), present) << spec.labels[i];
      }
      s->Release();
    }
    ReleaseAllSprites();
  }
}

}  // namespace
