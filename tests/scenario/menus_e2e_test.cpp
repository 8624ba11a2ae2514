// A whole run of the quillon executable through every script-opened menu and member screen:
// a shop with Japanese names (hover, a purchase, a refused one), the job list, the information
// list with its preview, an item used on a member, the team view with an equipment change, a
// team swap and two growth presses. Every screen is dumped and probed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/settings.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_data.h"
#include "testkit/game_files.h"
#include "testkit/menu_art.h"
#include "testkit/run_program.h"
#include "testkit/script_asm.h"
#include "testkit/testdir.h"

namespace {

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

ItemRecord Item(int id, const std::string& name, int price, int shop, int kind, int amount) {
  ItemRecord r = testkit::MakeItem(id);
  std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
  r.cost = (int16_t)price;
  r.shop = (int16_t)shop;
  r.kind = (int16_t)kind;
  r.amount = (int16_t)amount;
  return r;
}

// The number of pixels in a rectangle of a dump (the picture starts 20 rows down).
int Count(const testkit::PngImage& img, int x0, int y0, int x1, int y1, bool (*want)(uint32_t)) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += want(img.At(x, y + 20));
  return n;
}
bool White(uint32_t p) { return p == 0xffffff; }
bool Red(uint32_t p) { return (p >> 16) > 0xc0 && ((p >> 8) & 255) < 0x40 && (p & 255) < 0x40; }
bool Lit(uint32_t p) { return p != 0; }

TEST(MenusE2E, ShopJobsInformationItemsTeamViewTeamChangeAndGrowth) {
  ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
  ASSERT_TRUE(testkit::WriteMinimalGameData());
  ASSERT_TRUE(testkit::WritePanelArt());
  ASSERT_TRUE(testkit::WriteMenuSounds());
  ASSERT_TRUE(testkit::WriteCreaturePreview(10));
  std::vector<RaceRecord> races;
  for (int id : {100, 1, 2, 3, 4, 5, 6, 7, 8}) races.push_back(testkit::MakeRace(id));
  const char* names[4] = {"ユウ", "ミナ", "カイ", "リオ"};
  for (int i = 0; i < 4; ++i) std::snprintf(races[1 + i].name, sizeof races[1 + i].name, "%s", testkit::Sjis(names[i]).c_str());
  RaceRecord wolf = testkit::MakeRace(10);
  std::snprintf(wolf.name, sizeof wolf.name, "%s", testkit::Sjis("森の狼").c_str());
  std::snprintf(wolf.description, sizeof wolf.description, "Lives in*the forest.");
  races.push_back(wolf);
  ASSERT_TRUE(testkit::PutDataFile("race.dat", testkit::RaceBytes(races)));
  ItemRecord potion = Item(1, testkit::Sjis("傷薬"), 40, 1, ITEM_KIND_RECOVERY, 50);
  std::snprintf(potion.description, sizeof potion.description, "Restores*50 HP.");
  ASSERT_TRUE(testkit::PutDataFile(
      "item.dat", testkit::ItemBytes({potion, Item(2, testkit::Sjis("薬草の束"), 80, 1, ITEM_KIND_RECOVERY, 20),
                                      Item(3, "Ether", 500, 1, ITEM_KIND_RECOVERY, 10),
                                      Item(5, testkit::Sjis("鉄の剣"), 100, 0, ITEM_KIND_EQUIPMENT, 0)})));
  ASSERT_TRUE(testkit::PutJobFile(testkit::JobFileBytes({{testkit::Sjis("薪割り"), 3, 0}})));
  ASSERT_TRUE(testkit::PutScript("start",
                                 "logo:\n"
                                 " sys.InitPlayers 1\n"
                                 " sys.SetVaryParty 1 1\n sys.SetVaryParty 2 1\n sys.SetVaryParty 3 1\n sys.SetVaryParty 4 1\n"
                                 " sys.SetParty 1 2 3\n"
                                 " SetVar Money 100\n"
                                 " sys.AddItem 5 1\n"
                                 " sys.Shop1\n"
                                 " RegSave \"AfterShop\" Money\n"
                                 " SetVar 20 1\n"
                                 " sys.JobList\n"
                                 " RegSave \"Job\" 18\n"
                                 " sys.MarkInfo 10\n"
                                 " SetVar 35 1024\n"
                                 " sys.InfoList\n"
                                 " sys.TeamPanels\n"
                                 " sys.UseItem\n"
                                 " sys.TeamView\n"
                                 " Yield\n"
                                 " sys.TeamScreen\n"
                                 " Yield\n"
                                 " sys.GiveCredit 2\n"
                                 " sys.GrowthScreen\n"
                                 " Yield\n"
                                 " RegSave \"Grown\" Select\n"
                                 " Wait 5\n"));
  testkit::DriveWriter w;
  w.Limit(30000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  const char* dir = std::getenv("QUILLON_FRAME_DUMP");
  auto dump = [&](uint32_t at, const std::string& n) {
    w.Dump(at, InTest(n + ".png"));
    if (dir) w.Dump(at + 1, std::string(dir) + "/e2e_" + n + ".png");
  };
  // Shop at (320, 4): rows at y 40, 64, 88.
  w.Move(1500, 400, 40);
  dump(1800, "shop_hover");
  w.Click(1900, 400, 40);       // 40 of 100
  w.Click(2000, 400, 88);       // 500: refused
  dump(2300, "shop_bought");
  w.Click(2400, 400, 40, "right");
  // The job list at (52, 205).
  dump(2800, "job");
  w.Click(2900, 82, 241);
  // The information list at (200, 38).
  w.Click(3300, 230, 74);
  dump(3800, "info");
  w.Click(3900, 230, 74, "right");
  // Item use: the who menu centred at (210, 156); the second member's row at y 240.
  dump(4300, "item_who");
  w.Click(4400, 240, 240);
  dump(4700, "item_list");
  w.Click(4800, 350, 240);
  dump(5100, "item_used");
  w.Click(5200, 350, 240, "right");
  w.Click(5400, 240, 240, "right");
  // The team view: the first member's arm row at (188, 76); the list at (0, 0).
  dump(5800, "team_view");
  w.Click(5900, 188, 76);
  dump(6200, "equip_list");
  w.Click(6300, 30, 36);
  w.Move(6500, 200, 300);
  w.Move(6550, 188, 76);
  w.Move(6600, 190, 76);
  dump(6900, "team_view_equipped");
  w.Click(7000, 190, 76, "right");
  // Team change: pick the first face, place it on the first reserve face.
  dump(7500, "team_screen");
  w.Move(7600, 50, 80);
  w.Click(7700, 50, 80);
  w.Move(7800, 370, 400);
  w.Click(7900, 370, 400);
  dump(8200, "team_swapped");
  w.Click(8300, 10, 10, "right");
  // The credit message, then the growth screen: the first member's strength and defence.
  w.Click(8800, 600, 450);  // beside the message: its own row takes no click
  dump(9300, "growth");
  w.Move(9400, 165, 70);
  w.Down(9500, 165, 70);
  w.Move(9600, 166, 70);
  dump(9800, "growth_held");
  w.Up(9900, 166, 70);
  w.Move(10100, 165, 88);
  w.Click(10200, 165, 88);
  dump(10500, "growth_done");
  w.Click(10600, 10, 10, "right");
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);
  EXPECT_EQ(RegReadDword("Main", "AfterShop"), 60u);
  EXPECT_EQ(RegReadDword("Main", "Job"), 3u);
  EXPECT_EQ(RegReadDword("Main", "Grown"), 2u) << "closed with other members' points left";

  testkit::PngImage img;
  ASSERT_TRUE(testkit::ReadPng(InTest("shop_bought.png"), &img));
  EXPECT_EQ(Count(img, 340, 30, 560, 52, Red), 0) << "40 of 60 stays white";
  EXPECT_GT(Count(img, 340, 30, 560, 52, White), 50);
  EXPECT_GT(Count(img, 340, 52, 560, 100, Red), 100) << "80 and 500 in red";
  ASSERT_TRUE(testkit::ReadPng(InTest("info.png"), &img));
  EXPECT_GT(Count(img, 50, 360, 110, 420, Lit), 500) << "the preview";
  ASSERT_TRUE(testkit::ReadPng(InTest("team_view_equipped.png"), &img));
  EXPECT_GT(Count(img, 178, 64, 300, 88, White), 20) << "the sword's row";
  ASSERT_TRUE(testkit::ReadPng(InTest("team_swapped.png"), &img));
  EXPECT_GT(Count(img, 0, 0, 320, 480, Lit), 100000);
  // The growth buttons: the first member's strength held down (its "b" label), then both
  // presses spent the member's two points, so its buttons are gone.
  auto shade = [](int r, int g, int b) { return (uint32_t)(r << 16 | g << 8 | b); };
  ASSERT_TRUE(testkit::ReadPng(InTest("growth.png"), &img));
  EXPECT_EQ(img.At(156, 20 + 66), shade(60, 170, 90));
  ASSERT_TRUE(testkit::ReadPng(InTest("growth_held.png"), &img));
  EXPECT_EQ(img.At(156, 20 + 66), shade(30, 110, 60));
  ASSERT_TRUE(testkit::ReadPng(InTest("growth_done.png"), &img));
  EXPECT_NE(img.At(156, 20 + 66), shade(60, 170, 90));
  EXPECT_NE(img.At(156, 20 + 84), shade(60, 170, 90));
  EXPECT_EQ(img.At(476, 20 + 66), shade(60, 170, 90)) << "the fourth member keeps its buttons";
}

}  // namespace
