// Every gadget of the panel, stage, number and unit families on the short pictures and sprite
// files: each fails where it needs what is missing, or draws the part that is there, in both
// modes, and never reads outside a picture.
#include "battle/screen/number_gadgets.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/screen/unit_gadgets.h"
#include "tests/battle/screen/battle_screen_fixture.h"

namespace {

class ShortDataTest : public BattleScreenTest, public testing::WithParamInterface<DWORD> {
 protected:
  void SetUp() override {
    OpenBattle(32, GetParam(), 2, true);
    FlatCamera();
    g_SmokeGadgetCount = 0;
  }
  static IDDSurface* Back() { return DD_GetBackBuffer(); }
  void DrawAll(IGadgetList* list) {
    Back()->Fill(nullptr, 0x404040);
    if (GetParam())
      testkit::ScreenPass_Draw3D(list);
    else
      list->Draw2D(Back());
  }
};

TEST_P(ShortDataTest, GadgetsFailOrDrawWhatTheShortFilesHold) {
  const DWORD threeD = GetParam();
  IGadgetList list;
  const Vec3 at = WorldAt(320, 300);

  auto* status = new IStatusGadget(threeD);
  ASSERT_TRUE(status->Create(60, 340, "n", 8, 300, 80, 4));  // its frame lies below the short picture
  EXPECT_TRUE(status->LoadPortrait(TRUE, 2));                // the fallen rows lie below the short portrait
  status->SetValues(1234, 40);
  list.Add(status, -1);
  auto* gauge = new IGaugeGadget(threeD);
  ASSERT_TRUE(gauge->Create(400, 20, 1, 90, 0, 100));
  list.Add(gauge, -1);
  auto* number = new INumberGadget(threeD);
  ASSERT_TRUE(number->Create(987, &at, 0.5f, 2));  // the strip lies below the short picture
  list.Add(number, -1);
  auto* popup = new IPopupGadget(threeD);
  ASSERT_TRUE(popup->CreateImage(&at, 0.3f, 1500));
  list.Add(popup, -1);

  IShadowGadget shadow(threeD);
  for (int shape = 0; shape < 4; ++shape) {
    const Vec3 p = WorldAt(100 + 60.0 * shape, 240);
    EXPECT_NE(shadow.AddEntry(TRUE, shape, &p, 1.0f, 1.0f), nullptr);
  }

  // The smoke's file lacks its animation; the light's lacks its sparks; sleep lacks its third.
  ISmokeGadget smoke;
  EXPECT_FALSE(smoke.Start(&at));
  EXPECT_EQ(SmokeGadget_Count(), 0);
  const int free0 = FreeSpriteSlots();
  {
    ILightGadget light;
    EXPECT_TRUE(light.Start(&at, 0));
    EXPECT_EQ(light.lightCount, 4);
    EXPECT_EQ(light.sparkCount, 0);
    light.Update(16);
  }
  EXPECT_EQ(FreeSpriteSlots(), free0);
  IAilmentGadget ailments;
  ailments.SetStatus(0x2 | 0x4 | 0x100);
  EXPECT_NE(ailments.sprites[1][1], nullptr);
  EXPECT_EQ(ailments.sprites[1][2], nullptr);
  EXPECT_EQ(ailments.sprites[2][1], nullptr);
  EXPECT_EQ(ailments.sprites[7][0], nullptr);  // "STD1" was its only label
  UpdateAllSprites(4000);

  IHitGadget hits;
  ASSERT_TRUE(hits.AddNumber(789, FALSE));  // digits 7 to 9 lie below the short picture
  IFightGadget banner;
  ASSERT_TRUE(banner.Start(nullptr));
  EXPECT_EQ(banner.source.right, testkit::kFightWidth / 2);

  for (int frame = 0; frame < 3; ++frame) {
    ++battle_->frameCounter;
    list.Update(16);
    hits.Update(16);
    banner.Update(16);
    DrawAll(&list);
    if (threeD) {
      D3D_BeginScene();
      testkit::ScreenPass_LayerBlend(0x800);
      shadow.Draw3D(0.5f, 0x800);
      testkit::ScreenPass_LayerBlend(0x100);
      D3D_EndScene();
    } else {
      shadow.Draw2D(Back());
    }
    hits.Draw2D(Back());
    banner.Draw2D(Back());
  }
  // The gauge's frame and the part of its fill that the short picture holds show.
  EXPECT_EQ(Rgb(Back(), 400, 20), testkit::kGaugeFrameColour);
  list.Free();
}

INSTANTIATE_TEST_SUITE_P(Modes, ShortDataTest, testing::Values(0u, 1u));

}  // namespace
