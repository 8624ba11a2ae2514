// Whole battles of the quillon executable under drive files: the start script sets the chapter
// and starts the battle; the drive clicks every turn's commands at the rows' laid-out places; the
// turns play; the battle ends by victory (the result pages clicked through), defeat or escape; the
// script goes on and keeps Select and Money. Frames are dumped at each step.
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/battle_modes.h"
#include "core/settings.h"
#include "testkit/app_png.h"
#include "testkit/battle_driver.h"
#include "testkit/drive.h"
#include "testkit/game_files.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"
#include "tests/battle/whole_battle.h"

namespace {

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

// A click on a row: the unit selector stands at (320, 52) without a caption, the other windows
// at (320, 4) with one.
struct Row {
  bool caption;
  int row;
};
constexpr Row Selector(int row) { return {false, row}; }
constexpr Row Window(int row) { return {true, row}; }

struct Turn {
  uint32_t at;  // command input is open by then
  std::vector<Row> rows;
  const char* name;  // of the dumps
};

struct Plan {
  const char* name;
  whole_battle::Kind kind;
  bool realTime;
  std::vector<Turn> turns;
  uint32_t resultAt;  // 0: no result pages
  uint32_t quitAt;
  DWORD select;
  DWORD money;
};

constexpr int kAttack = 0, kTechnique = 1, kItem = 3, kGuard = 4, kRun = 5;  // the unit menu's rows
const std::vector<Row> kFirstTurn = {Selector(0), Window(kTechnique), Window(1),   // race 1: Flare
                                     Selector(1), Window(kAttack), Window(0),      // race 2 attacks
                                     Window(0)};                                   // "Yes"
const std::vector<Row> kItemTurn = {Selector(0), Window(kItem), Window(0), Window(1),  // a potion on race 2
                                    Selector(1), Window(kGuard), Window(0)};
const std::vector<Row> kAttackTurn = {Selector(0), Window(kAttack), Window(0), Selector(1), Window(kAttack),
                                      Window(0), Window(0)};
const std::vector<Row> kLastStandTurn = {Selector(1), Window(kAttack), Window(0), Window(0)};  // race 1 is down
const std::vector<Row> kRunTurn = {Selector(0), Window(kRun), Selector(1), Window(kGuard), Window(0)};

std::vector<std::string> Write(const Plan& run, testkit::DriveWriter* w) {
  std::vector<std::string> dumps;
  auto dump = [&](uint32_t at, const std::string& name) {
    const std::string file = std::string(run.name) + "_" + name;
    w->Dump(at, InTest(file + ".png"));
    dumps.push_back(file);
  };
  w->Answer(100, "1001");
  w->Answer(200, "1");
  int n = 0;
  for (const Turn& t : run.turns) {
    ++n;
    dump(t.at - 200, "turn" + std::to_string(n) + "_input");
    uint32_t at = t.at;
    for (size_t i = 0; i < t.rows.size(); ++i) {
      int x, y;
      testkit::CommandRowPointAt(320, t.rows[i].caption ? 4 : 52, t.rows[i].caption, t.rows[i].row, &x, &y);
      w->Click(at, x, y);
      at += 400;
    }
    // The turn as it plays.
    for (int k = 1; k <= 9; ++k) dump(at + k * 700, "turn" + std::to_string(n) + "_play" + std::to_string(k));
  }
  if (run.resultAt) {
    dump(run.resultAt - 300, "victory");
    for (int page = 0; page < 6; ++page) {
      const uint32_t at = run.resultAt + page * 600;
      if (page < 2) dump(at - 100, "result" + std::to_string(page + 1));
      w->Down(at, 320, 240);
      w->Up(at + 100, 320, 240);
    }
  }
  dump(run.quitAt - 300, "after");
  w->Quit(run.quitAt);
  w->Answer(run.quitAt + 200, "YES");
  return dumps;
}

void PrintTo(const Plan& plan, std::ostream* os) { *os << plan.name; }

class WholeBattleE2E : public testing::TestWithParam<Plan> {};

TEST_P(WholeBattleE2E, TheDriveClicksEveryTurnAndTheScriptGoesOnWithTheResult) {
  const Plan& run = GetParam();
  ASSERT_TRUE(testkit::WriteBattleGame(whole_battle::Spec(run.kind)));
  RegWriteDword("Main", "NoRendering", run.realTime ? 0 : 1);
  testkit::DriveWriter w;
  w.Limit(run.quitAt + 3000);
  const std::vector<std::string> dumps = Write(run, &w);
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  EXPECT_EQ(RegReadDword("Main", "BattleResult"), run.select);
  EXPECT_EQ(RegReadDword("Main", "Money"), run.money);
  for (const std::string& d : dumps) {
    testkit::PngImage img;
    EXPECT_TRUE(testkit::ReadPng(InTest(d + ".png"), &img)) << d;
    if (const char* keep = getenv("QUILLON_DEBUG_DUMP")) {
      std::error_code ec;
      std::filesystem::copy_file(InTest(d + ".png"), std::string(keep) + "/" + d + ".png",
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
}

const Plan kRuns[] = {
    {"win", whole_battle::Kind::Win, true,
     {{7400, kFirstTurn, "flare"}, {17400, kItemTurn, "item"}, {27400, kAttackTurn, "attack"},
      {37400, kAttackTurn, "attack"}, {47400, kAttackTurn, "attack"}},
     57400, 63000, BATTLE_WIN, 2 * whole_battle::kEnemyMoney},
    {"win2d", whole_battle::Kind::Win, false,
     {{7400, kFirstTurn, "flare"}, {17400, kItemTurn, "item"}, {27400, kAttackTurn, "attack"},
      {37400, kAttackTurn, "attack"}, {47400, kAttackTurn, "attack"}},
     57400, 63000, BATTLE_WIN, 2 * whole_battle::kEnemyMoney},
    {"lose", whole_battle::Kind::Lose, true, {{7400, kAttackTurn, "attack"}, {17400, kLastStandTurn, "attack"}}, 0, 27000,
     BATTLE_LOSE, 0},
    {"escape", whole_battle::Kind::Escape, true, {{7400, kRunTurn, "run"}}, 0, 16000,
     BATTLE_ESCAPE, 0},
};

INSTANTIATE_TEST_SUITE_P(Runs, WholeBattleE2E, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<Plan>& i) { return std::string(i.param.name); });

}  // namespace
