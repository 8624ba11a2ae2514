// A whole run of the quillon executable through command input under a drive file: every
// member's command chain clicked at the rows' laid-out places, "No" at the confirmation, then
// the debug words end the battle and the script goes on with the result.
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/battle.h"
#include "core/settings.h"
#include "testkit/app_png.h"
#include "testkit/battle_driver.h"
#include "testkit/battle_game.h"
#include "testkit/drive.h"
#include "testkit/game_files.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"

namespace {

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

struct Step {
  bool caption;  // the window's place: the selector (320, 52) without, the others (320, 4) with
  int row;
  const char* dump;  // after the click, or null
};

TEST(CommandE2E, EveryMembersChainThenNoThenTheDebugWordsEndTheBattle) {
  ASSERT_TRUE(testkit::WriteBattleGame());
  RegWriteDword("Main", "NoRendering", 1);
  testkit::DriveWriter w;
  w.Limit(20000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  const Step steps[] = {
      {false, 0, "e2e_unit_menu"},   // race1
      {true, 0, "e2e_targets"},      // Attack
      {true, 0, "e2e_selector"},     // race21: committed, the selector again
      {false, 1, "e2e_unit_menu2"},  // race2
      {true, 3, "e2e_items"},        // Items
  };
  uint32_t at = 7000;
  w.Dump(at, InTest("e2e_start.png"));
  for (const Step& s : steps) {
    at += 400;
    int x, y;
    testkit::CommandRowPointAt(320, s.caption ? 4 : 52, s.caption, s.row, &x, &y);
    w.Click(at, x, y);
    if (s.dump) w.Dump(at + 200, InTest(std::string(s.dump) + ".png"));
  }
  // The note follows the hovered item; a cancel goes back to the unit's menu; Guard commits.
  int x, y;
  testkit::CommandRowPointAt(320, 4, true, 0, &x, &y);
  w.Move(at += 400, x, y);
  w.Dump(at + 200, InTest("e2e_item_note.png"));
  w.Click(at += 400, 8, 240, "right");
  w.Dump(at + 200, InTest("e2e_back.png"));
  testkit::CommandRowPointAt(320, 4, true, COMMAND_GUARD - 1, &x, &y);
  w.Click(at += 400, x, y);
  w.Dump(at + 200, InTest("e2e_confirm.png"));
  testkit::CommandRowPointAt(320, 4, true, 1, &x, &y);  // "No": race2's guard is taken back
  w.Click(at += 400, x, y);
  w.Dump(at + 200, InTest("e2e_after_no.png"));
  w.Text(at += 400, "wandlemux");
  w.Text(at += 400, "fail");
  w.Quit(at += 1500);
  w.Answer(at + 200, "YES");
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  // The script went on after the battle with Select 2 and kept it.
  EXPECT_EQ(RegReadDword("Main", "BattleResult"), (DWORD)2);
  const char* names[] = {"e2e_start", "e2e_unit_menu", "e2e_targets", "e2e_selector", "e2e_unit_menu2", "e2e_items",
                         "e2e_item_note", "e2e_back", "e2e_confirm", "e2e_after_no"};
  for (const char* n : names) {
    testkit::PngImage img;
    EXPECT_TRUE(testkit::ReadPng(InTest(std::string(n) + ".png"), &img)) << n;
    if (const char* keep = getenv("QUILLON_DEBUG_DUMP")) {
      std::error_code ec;
      std::filesystem::copy_file(InTest(std::string(n) + ".png"), std::string(keep) + "/" + n + ".png",
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
}

}  // namespace
