// The running battle's data calls: its stage table and its copy of the battle constants.
#include "battle_fixture.h"

namespace battle_test {
namespace {

// Checks that the stage table and the battle constants live in the running battle: lookups fail
// before one exists, loading fills the battle object from two data files, and freeing empties the
// table again.
class BattleData : public BattleTest {};

TEST_F(BattleData, StageTableAndConstantsBelongToTheBattle) {
  EXPECT_FALSE(LoadMapInfo());  // no battle
  EXPECT_EQ(FindMapInfo(1), nullptr);
  EXPECT_EQ(BattleDataOfRunningBattle(), nullptr);
  MapInfoRecord stage = testkit::MakeMapInfo(3);
  stage.lookAt.x = 2.0f;
  stage.enemyOrigin.z = -4.0f;
  ASSERT_TRUE(testkit::PutDataFile("mapinfo.dat", testkit::MapInfoBytes({testkit::MakeMapInfo(1), stage})));
  std::vector<float> constants(g_BattleDataDefaults, g_BattleDataDefaults + BATTLE_DATA_COUNT);
  constants[0] = 20.0f;
  ASSERT_TRUE(testkit::PutDataFile("btldata.dat", testkit::BattleDataBytes(constants)));
  MakeBattle({1}, {2});
  g_BattleObject->stageMap = 3;
  ASSERT_TRUE(LoadMapInfo());
  ASSERT_TRUE(LoadMapInfo());  // once
  EXPECT_EQ(g_BattleObject->mapInfo.count, 2);
  MapInfoRecord* r = FindMapInfo(3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(CurrentMapInfo(), r);
  // Loading shifts the stored 2.0 by half a unit; the second LoadMapInfo call must not shift it
  // again, which would give 3.0.
  EXPECT_FLOAT_EQ(r->lookAt.x, 2.5f);
  EXPECT_EQ(FindMapInfo(2), nullptr);
  ASSERT_TRUE(LoadBattleData(nullptr));
  EXPECT_FLOAT_EQ(g_BattleObject->data[0], 20.0f);

  // A five-hit action that reaches nobody aims at the side's origin.
  ItemRecord* none = FindItemOrAbility(999, FALSE);
  none->targetKind = 4;
  U(2).hp = 0;
  UnitCommand c = {};
  c.kind = COMMAND_TECHNIQUE;
  c.target = 2;
  c.actor = 0;
  int count = 0, ailment = 0;
  Vec3 focus;
  // Five hits take two tries each: with the only enemy down, a draw of 0 finds no unit and counts
  // as a near miss.
  Script({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::free(ResolveTargets(&c, &none, &count, &ailment, &focus, nullptr, nullptr));
  EXPECT_EQ(count, 0);
  // The stored z of -4.0 got the same half unit at loading.
  EXPECT_FLOAT_EQ(focus.z, -3.5f);

  FreeMapInfo();
  EXPECT_EQ(g_BattleObject->mapInfo.count, 0);
  EXPECT_EQ(FindMapInfo(3), nullptr);
}

}  // namespace
}  // namespace battle_test
