// A whole run of the quillon executable through command input under a drive file: every
// member's command chain clicked at the rows' laid-out places (the summon's friend list
// scrolled and its target cancelled, a dual attack taken back at "No", the techniques' notes, an
// attack, the item list), "No" at the confirmation, then the debug words end the battle and the
// script goes on with the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

// One action of the player: a row clicked or hovered, a scroll button pressed, or a cancel.
enum Act { kClick, kHover, kScrollDown, kCancel };
struct Step {
  Act act;
  bool caption;  // the window's place: the selector (320, 52) without, the others (320, 4) with
  int row;       // counted from the first visible row
  const char* dump;  // after the action, or null
};

TEST(CommandE2E, EveryMembersChainThenNoThenTheDebugWordsEndTheBattle) {
  testkit::BattleGameSpec spec;
  spec.techniques = true;
  ASSERT_TRUE(testkit::WriteBattleGame(spec));
  RegWriteDword("Main", "NoRendering", 1);
  testkit::DriveWriter w;
  w.Limit(40000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  const Step steps[] = {
      // race2: the summon's friends, scrolled to the last, whose target is cancelled
      {kClick, false, 1, "e2e_unit_menu2"},
      {kClick, true, 1, "e2e_techs2"},
      {kClick, true, 0, "e2e_friends"},
      {kScrollDown, true, 0, nullptr},
      {kScrollDown, true, 0, "e2e_friends_scrolled"},
      {kClick, true, 5, "e2e_friend_targets"},
      {kCancel, true, 0, "e2e_friends_back"},
      {kCancel, true, 0, "e2e_techs2_back"},
      {kCancel, true, 0, nullptr},
      // then the dual attack with race1, taken back whole at "No"
      {kClick, true, COMMAND_DUAL - 1, nullptr},
      {kHover, true, 0, "e2e_partners"},
      {kClick, true, 0, "e2e_dual_confirm"},
      {kClick, true, 1, "e2e_after_dual"},
      // race1: its techniques' notes, back, an attack on race21
      {kClick, false, 0, "e2e_unit_menu"},
      {kClick, true, 1, nullptr},
      {kHover, true, 0, "e2e_techs"},
      {kCancel, true, 0, nullptr},
      {kClick, true, 0, "e2e_targets"},
      {kClick, true, 0, "e2e_selector"},
      // race2: the items, back, Guard
      {kClick, false, 1, nullptr},
      {kClick, true, COMMAND_ITEM - 1, "e2e_items"},
      {kHover, true, 0, "e2e_item_note"},
      {kCancel, true, 0, "e2e_back"},
      {kClick, true, COMMAND_GUARD - 1, "e2e_confirm"},
      {kClick, true, 1, "e2e_after_no"},  // "No": race2's guard is taken back
  };
  std::vector<std::string> names = {"e2e_start"};
  uint32_t at = 7000;
  w.Dump(at, InTest("e2e_start.png"));
  for (const Step& s : steps) {
    at += 400;
    int x, y;
    if (s.act == kScrollDown)
      testkit::CommandScrollPointAt(320, 4, true, testkit::kFriendRowChars, true, &x, &y);
    else
      testkit::CommandRowPointAt(320, s.caption ? 4 : 52, s.caption, s.row, &x, &y);
    if (s.act == kHover)
      w.Move(at, x, y);
    else if (s.act == kCancel)
      w.Click(at, 8, 240, "right");
    else
      w.Click(at, x, y);
    if (s.dump) {
      w.Dump(at + 200, InTest(std::string(s.dump) + ".png"));
      names.push_back(s.dump);
    }
  }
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
  std::map<std::string, testkit::PngImage> frames;
  for (const std::string& n : names) {
    EXPECT_TRUE(testkit::ReadPng(InTest(n + ".png"), &frames[n])) << n;
    if (const char* keep = getenv("QUILLON_DEBUG_DUMP")) {
      std::error_code ec;
      std::filesystem::copy_file(InTest(n + ".png"), std::string(keep) + "/" + n + ".png",
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  // The friend list came back scrolled as it was left: its rows' pixels as before the target
  // selector, and unlike the list's first page.
  auto sameRows = [&](const char* a, const char* b) {
    for (int y = 90; y < 230; ++y)
      for (int x = 340; x < 540; ++x)
        if (frames[a].At(x, y) != frames[b].At(x, y)) return false;
    return true;
  };
  EXPECT_TRUE(sameRows("e2e_friends_back", "e2e_friends_scrolled"));
  EXPECT_FALSE(sameRows("e2e_friends_back", "e2e_friends"));
}

}  // namespace
