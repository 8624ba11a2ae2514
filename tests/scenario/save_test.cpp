// Save points and slots: byte-for-byte round trips, hostile files that change nothing, failed
// writes, the overwrite question, the automatic slot and the File menu's slot texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/app_globals.h"
#include "core/settings.h"
#include "platform/host/headless.h"
#include "platform/sys/heap.h"
#include "res/resources.h"
#include "scenario/party.h"
#include "scenario/save.h"
#include "scenario/scenario_calls.h"
#include "testkit/game_data.h"
#include "testkit/testdir.h"
#include "tests/scenario/scenario_fixture.h"

using namespace testkit;
using scenario_test::LogHas;

namespace {

// Runs saving and loading on a headless host whose message boxes take their replies from a
// scripted queue. Script variables and party flow into g_SaveRecord when a save point is taken;
// SaveGame writes that record to a slot file, and LoadGame restores variables, party and record
// from one. The tests therefore take a save point before they save, and change the live state
// afterwards to tell the two apart. A reply left in the queue shows that no box appeared. Teardown
// resets the windows while the host is still current, then detaches it.
class Saves : public testing::Test {
 protected:
  host::HeadlessHost host_;
  void SetUp() override {
    host::SetCurrent(&host_);
    win::ResetForTests();
    Res_RegisterAll();
    g_hInstance = reinterpret_cast<HINSTANCE>(1);
    ASSERT_TRUE(WriteMinimalGameData());
    ASSERT_TRUE(InitializePlayerData(TRUE));
  }
  void TearDown() override {
    g_BattleObject = nullptr;
    win::ResetForTests();
    host::SetCurrent(nullptr);
  }
  // True when an answer pushed before is still waiting: no box took it.
  bool AnswerLeft() {
    int a;
    // This takes the reply out of the queue as well as reporting it, so a test has to push a new
    // one before checking again.
    return host_.TakeScriptedAnswer(&a);
  }
  static Bytes SlotFile(int slot) {
    // A slot without a file comes back as zero bytes, which the tests use to show that nothing was
    // written.
    const std::string s = ReadGameFile(SaveFileName(slot));
    return Bytes(s.begin(), s.end());
  }
  static void SetVars(WORD time, WORD chapter, WORD money) {
    g_ScriptVars[VAR_TIME] = time;
    g_ScriptVars[16] = chapter;
    g_ScriptVars[6] = money;
    // Marks the last script variable, so a record that stops short of the whole array is noticed.
    g_ScriptVars[511] = 0xbeef;
  }
};

TEST_F(Saves, SavePointRoundTripsThroughASlot) {
  SetVaryParty(3, TRUE);
  SetItemDirect(9, 42);
  SetVars(5, 3, 1200);
  TakeSavePoint(FALSE);
  SetVars(6, 4, 1);  // progress after the save point is not saved
  ASSERT_TRUE(SaveGame(IDM_SAVE00 + 3));
  const Bytes file = SlotFile(3);
  ASSERT_EQ(file.size(), (size_t)SAVE_RECORD_SIZE + PLAYER_BLOB_SIZE);
  EXPECT_EQ(file[4], 3);   // chapter
  EXPECT_EQ(file[8], 5);   // time index
  // The size field is wider than one byte, so only its low byte is compared: 690 is 0x2b2, which
  // leaves 0xb2.
  EXPECT_EQ(file[12], PLAYER_BLOB_SIZE & 0xff);

  SetVaryParty(3, FALSE);
  SetItemDirect(9, 0);
  g_NoRendering = 1;
  g_MenuLoadEnabled = 0;
  // FALSE here does not mean that nothing was loaded: variables, party and menu state are already
  // restored when starting the script fails. Later tests ignore this result for the same reason.
  EXPECT_FALSE(LoadGame(IDM_LOAD00 + 3));  // reaches the script, which does not start yet
  EXPECT_TRUE(LogHas("Failed load game. (script Main, label Load)"));
  EXPECT_EQ(g_ScriptVars[6], 1200);
  EXPECT_EQ(g_ScriptVars[511], 0xbeef);
  EXPECT_EQ(g_ScriptVars[10], 1);  // NoRender from the setting
  EXPECT_EQ(g_MenuLoadEnabled, 1u);
  EXPECT_EQ(GetItemCount(9), 42);
  EXPECT_EQ(GetVaryParty(3), 1);
  // Saving right after the load writes the loaded game, party included.
  ASSERT_TRUE(SaveGame(IDM_SAVE00 + 4));
  EXPECT_EQ(SlotFile(4), file);
}

TEST_F(Saves, WrittenFilesLoadAndSaveBackUnchanged) {
  struct Case {
    const char* what;
    uint32_t recordSize;
    // The copy goes to the next slot, 9 or 11. Spacing the rows by two keeps every target empty,
    // so no overwrite question comes up.
    int slot;
  } cases[] = {{"40-byte records", PLAYER_RECORD_SIZE, 8}, {"38-byte records", PLAYER_RECORD_SIZE_OLD, 10}};
  for (const Case& c : cases) {
    PlayerBlobSpec blob = MakePlayerBlob();
    blob.recordSize = c.recordSize;
    blob.players[1].knowsCombination = 1;
    blob.items[4] = 17;
    blob.party[0] = 2;
    SaveSpec save;
    save.chapter = 2;
    save.timeIndex = 7;
    save.vars[15] = 7;
    save.vars[300] = 300;
    save.party = PlayerBlobBytes(blob);
    ASSERT_TRUE(PutSaveFile(c.slot, SaveBytes(save)));
    LoadGame(IDM_LOAD00 + c.slot);
    EXPECT_EQ(g_ScriptVars[300], 300) << c.what;
    EXPECT_EQ(GetItemCount(4), 17) << c.what;
    EXPECT_EQ(KnowsCombination(2), c.recordSize == PLAYER_RECORD_SIZE ? 1 : 0) << c.what;
    ASSERT_TRUE(SaveGame(IDM_SAVE00 + c.slot + 1)) << c.what;
    // The party block is kept as the file had it, so the slot is copied byte for byte.
    EXPECT_EQ(SlotFile(c.slot + 1), SaveBytes(save)) << c.what;
  }
}

TEST_F(Saves, HostileFilesChangeNothing) {
  SetVars(3, 1, 77);
  // Gives the save record real content, so a failed load that cleared or replaced it would show up
  // in the comparison below.
  TakeSavePoint(FALSE);
  const Bytes party = scenario_test::PartyBytes();
  const SaveRecord record = g_SaveRecord;
  WORD vars[SCRIPT_VAR_COUNT];
  std::memcpy(vars, g_ScriptVars, sizeof vars);
  g_GameMode = MODE_TITLE;

  const Bytes goodParty = PlayerBlobBytes(MakePlayerBlob());
  PlayerBlobSpec badHeader = MakePlayerBlob();
  badHeader.itemCount = 98;
  std::vector<std::pair<const char*, Bytes>> cases;
  auto with = [&](const char* what, auto edit) {
    SaveSpec s;
    s.vars[6] = 9999;
    s.party = goodParty;
    // The edit runs after the valid party block is in place, so it can shorten or replace it.
    edit(s);
    cases.push_back({what, SaveBytes(s)});
  };
  // The block holds 500 bytes while the header still claims the full size.
  with("party block cut short", [](SaveSpec& s) { s.party.resize(500); s.partySize = PLAYER_BLOB_SIZE; });
  with("party size past the end", [](SaveSpec& s) { s.partySize = 5000; });
  with("foreign party header", [&](SaveSpec& s) { s.party = PlayerBlobBytes(badHeader); });
  // The largest signed 32-bit value: adding the 690 party bytes to it in that type would overflow,
  // so a bounds check based on such a sum could be fooled.
  with("record size past the end", [](SaveSpec& s) { s.recordSize = 0x7fffffff; s.party.clear(); s.partySize = 690; });
  cases.push_back({"15 bytes", Truncated(SaveBytes(SaveSpec()), 15)});
  cases.push_back({"empty", {}});
  for (const auto& [what, bytes] : cases) {
    ASSERT_TRUE(PutSaveFile(2, bytes));
    // Each failed load must show exactly this one box, so the reply is pushed per case and has to
    // be gone afterwards.
    host_.PushAnswer(IDOK);
    EXPECT_FALSE(LoadGame(IDM_LOAD00 + 2)) << what;
    EXPECT_FALSE(AnswerLeft()) << what << ": message 28 was shown";
    EXPECT_EQ(std::memcmp(vars, g_ScriptVars, sizeof vars), 0) << what;
    EXPECT_EQ(scenario_test::PartyBytes(), party) << what;
    EXPECT_EQ(std::memcmp(&record, &g_SaveRecord, sizeof record), 0) << what;
    EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE) << what;
  }
  EXPECT_FALSE(LoadGame(IDM_LOAD00 + 5));  // no file
  EXPECT_FALSE(LoadGame(IDM_SAVE00));      // not a Load command
  EXPECT_TRUE(LogHas("Failed load game. (2)"));

  // A short file without a party block loads with the rest of the record zero.
  SaveSpec shortSave;
  shortSave.partySize = 0;
  shortSave.vars[6] = 5;
  shortSave.vars[400] = 4;
  // Variable 6 lies within the first 100 bytes and is restored. Variable 400 starts at least 800
  // bytes in, so it reads as 0. With a party size of 0 the current party stays.
  ASSERT_TRUE(PutSaveFile(2, Truncated(SaveBytes(shortSave), 100)));
  LoadGame(IDM_LOAD00 + 2);
  EXPECT_EQ(g_ScriptVars[6], 5);
  EXPECT_EQ(g_ScriptVars[400], 0);
  EXPECT_EQ(scenario_test::PartyBytes(), party);
}

TEST_F(Saves, AFailedWriteKeepsTheOldSlotAndHeader) {
  SetVars(4, 2, 10);
  TakeSavePoint(FALSE);
  ASSERT_TRUE(SaveGame(IDM_SAVE00 + 5));
  const Bytes old = SlotFile(5);
  const SaveSlotInfo header = g_SaveSlots[5];
  // Differs from the saved values in time, chapter and money, so anything leaking into the file or
  // the cached header would be seen.
  SetVars(9, 8, 20);
  TakeSavePoint(FALSE);
  // A directory where the temporary file goes makes the write fail (also for root).
  ASSERT_EQ(mkdir((GameDir() + "/save/save05.dat.tmp").c_str(), 0755), 0);
  // The replies are used in the order they are pushed. An empty queue afterwards proves that both
  // the question and the failure message appeared.
  host_.PushAnswer(IDYES);  // overwrite
  host_.PushAnswer(IDOK);   // message 27
  EXPECT_FALSE(SaveGame(IDM_SAVE00 + 5));
  EXPECT_FALSE(AnswerLeft());
  EXPECT_EQ(SlotFile(5), old);
  EXPECT_EQ(std::memcmp(&header, &g_SaveSlots[5], sizeof header), 0);
  EXPECT_TRUE(LogHas("Failed save game. (5)"));
}

TEST_F(Saves, OverwriteQuestionAndTheAutomaticSlot) {
  SetVars(5, 1, 1);
  TakeSavePoint(FALSE);
  ASSERT_TRUE(SaveGame(IDM_SAVE00 + 1));  // empty slot: no question
  const Bytes first = SlotFile(1);
  // Only the money changes, enough to make the two files differ, so the comparisons show whether
  // the slot was rewritten.
  SetVars(5, 1, 2);
  TakeSavePoint(FALSE);
  host_.PushAnswer(IDNO);
  EXPECT_FALSE(SaveGame(IDM_SAVE00 + 1));
  EXPECT_EQ(SlotFile(1), first);
  host_.PushAnswer(IDYES);
  EXPECT_TRUE(SaveGame(IDM_SAVE00 + 1));
  EXPECT_NE(SlotFile(1), first);

  // Slot 20 asks nothing and reports nothing.
  host_.PushAnswer(IDNO);
  TakeSavePoint(TRUE);
  EXPECT_TRUE(AnswerLeft());
  EXPECT_EQ(SlotFile(20).size(), (size_t)SAVE_RECORD_SIZE + PLAYER_BLOB_SIZE);
  // The second automatic save finds slot 20 occupied and must still ask nothing.
  host_.PushAnswer(IDNO);
  TakeSavePoint(TRUE);
  EXPECT_TRUE(AnswerLeft());
  EXPECT_FALSE(SaveGame(40170));
}

TEST_F(Saves, SavePointsOnlyAtTimesOneToNineAndOutsideBattles) {
  SetVars(5, 1, 111);
  TakeSavePoint(FALSE);
  struct Case {
    const char* what;
    WORD time;
    bool battle;
  } cases[] = {{"time 0", 0, false}, {"time 10", 10, false}, {"in a battle", 5, true}};
  for (const Case& c : cases) {
    SetVars(c.time, 2, 222);
    int dummy;
    g_BattleObject = c.battle ? reinterpret_cast<BattleObject*>(&dummy) : nullptr;
    // The automatic form is used on purpose: a refused save point must leave both the record,
    // still holding 111, and slot 20 untouched.
    TakeSavePoint(TRUE);
    g_BattleObject = nullptr;
    EXPECT_EQ(g_SaveRecord.vars[6], 111) << c.what;
    EXPECT_EQ(SlotFile(20).size(), 0u) << c.what;
  }
  EXPECT_TRUE(LogHas("Warning save point during a battle, not recorded."));
  // Before any save point the record is empty and has no party.
  ResetSaveState();
  // The file is then just the fixed record, all zero, with no party block behind it.
  ASSERT_TRUE(SaveGame(IDM_SAVE00));
  EXPECT_EQ(SlotFile(0), Bytes(SAVE_RECORD_SIZE, 0));
}

TEST_F(Saves, TextsOfChapterAndTimeOfDay) {
  struct Case {
    DWORD chapter;
    const char* text;
  } chapters[] = {{0, "Prologue"}, {1, "Ch 1"}, {9, "Ch 9"}, {12, "Ch 12"}};
  for (const Case& c : chapters) EXPECT_STREQ(ChapterText(c.chapter), c.text);
  // Indexes 0 to 10 have a text, though save points are taken only at 1 to 9. Index 11 is past the
  // end and gives an empty string.
  const char* times[] = {"0:00 AM", "10:00 AM", "12:00 PM", "3:00 PM", "5:00 PM", "6:00 PM",
                         "7:00 PM", "8:00 PM",  "9:00 PM",  "10:00 PM", "11:00 PM", ""};
  for (DWORD i = 0; i < 12; ++i) EXPECT_STREQ(TimeOfDayText(i), times[i]) << i;
}

TEST_F(Saves, MenuShowsEachSlotFromItsFile) {
  // The slot text shows the file's modification time as local time, so the zone is fixed to make
  // 13:05 hold on every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  SaveSpec save;
  save.chapter = 3;
  save.timeIndex = 4;
  const time_t may19 = 1148043900;  // 2006-05-19 13:05 UTC
  ASSERT_TRUE(PutSaveFile(6, SaveBytes(save), may19));
  ASSERT_TRUE(PutSaveFile(7, {}));  // 0 bytes: empty
  ASSERT_TRUE(PutSaveFile(20, SaveBytes(save), may19));
  HMENU menu = LoadMenuA(g_hInstance, MAKEINTRESOURCEA(102));
  ASSERT_NE(menu, nullptr);
  RefreshSaveMenu(menu);
  char text[128];
  struct Case {
    UINT id;
    const char* text;
    // An empty slot is grey for loading but open for saving. The automatic slot can be loaded,
    // while its entry among the save commands stays grey.
    bool grey;
  } cases[] = {
      {IDM_LOAD00 + 6, "2006/05/19  13:05  Ch 3  5:00 PM", false},
      {IDM_SAVE00 + 6, "2006/05/19  13:05  Ch 3  5:00 PM", false},
      {IDM_LOAD00 + 7, "----/--/--  --:--  No data", true},
      {IDM_SAVE00 + 7, "----/--/--  --:--  No data", false},
      {IDM_LOAD20, "2006/05/19  13:05  Ch 3  5:00 PM  (Auto)", false},
      {IDM_SAVENONE, "2006/05/19  13:05  Ch 3  5:00 PM  (Auto)", true},
  };
  for (const Case& c : cases) {
    ASSERT_GT(GetMenuStringA(menu, c.id, text, sizeof text, MF_BYCOMMAND), 0) << c.id;
    EXPECT_STREQ(text, c.text) << c.id;
    EXPECT_EQ((GetMenuState(menu, c.id, MF_BYCOMMAND) & MF_GRAYED) != 0, c.grey) << c.id;
  }
  // The headers are read once; a save keeps its own header up to date.
  ASSERT_TRUE(PutSaveFile(8, SaveBytes(save), may19));
  RefreshSaveMenu(menu);
  GetMenuStringA(menu, IDM_LOAD00 + 8, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "----/--/--  --:--  No data");
  g_ScriptVars[VAR_TIME] = 2;
  TakeSavePoint(FALSE);
  ASSERT_TRUE(SaveGame(IDM_SAVE00 + 8));
  RefreshSaveMenu(menu);
  GetMenuStringA(menu, IDM_LOAD00 + 8, text, sizeof text, MF_BYCOMMAND);
  // The date is now the real time of writing, so only the fixed part is searched for: chapter 0
  // and time index 2.
  EXPECT_NE(std::strstr(text, "Prologue  12:00 PM"), nullptr) << text;
  DestroyMenu(menu);
}

}  // namespace
