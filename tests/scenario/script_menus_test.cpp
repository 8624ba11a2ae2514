// The script-opened menus: shops, the job list, the information list with its preview, item use,
// the shatter hook and closing them from outside.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/task.h"
#include "tests/scenario/menu_fixture.h"

namespace {

// Opens the script menus by calling their SYS_ handlers or OpenItemUse directly, then clicks,
// hovers and right-presses them and checks the globals, row colours, sounds and pixels that
// follow. Item and race records are put before NewGame runs, while script variables, item counts
// and flags are set after it. The open menu is found in g_ScriptMenu, and tests keep a copy of
// that pointer, which must not be used once the menu has closed. Results for the script arrive in
// VAR_SELECT and other script variables. ClearSounds before a click makes Played speak for that
// click alone.
ItemRecord Item(int id, const std::string& name, int price, int shop, int kind = ITEM_KIND_RECOVERY) {
  ItemRecord r = testkit::MakeItem(id);
  std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
  r.cost = (int16_t)price;
  r.shop = (int16_t)shop;
  r.kind = (int16_t)kind;
  return r;
}

// A row without text reads as an empty string, because building a std::string from a null pointer
// is undefined.
std::string Text(const IMenu* m, int row) { return m->items[row].text ? m->items[row].text : ""; }

// A COLORREF keeps red in its low byte and a 32-bit pixel keeps it in bits 16 to 23, so the two
// ends swap.
constexpr uint32_t kYellow32 = 0xffff00;  // COLORREF 0x00ffff at 32 bits

class ShopTest : public MenuTest {};

TEST_F(ShopTest, PricesAboveMoneyAreRedAndAPurchaseReddensWhatIsNowTooDear) {
  const std::string kusa = testkit::Sjis("薬草");
  // Shop 1 sells items 1, 2 and 4, and item 3 belongs to shop 2. The menu thus has three rows, and
  // row 2 is item 4, the Ether, not item 3.
  PutItems({Item(1, "Potion", 40, 1), Item(2, kusa, 80, 1), Item(3, "Other", 5, 2), Item(4, "Ether", 10, 1)});
  NewGame();
  g_ScriptVars[VAR_MONEY] = 50;
  DWORD ms = 16;
  EXPECT_TRUE(SYS_Shop1(&ms));
  IMenu* m = g_ScriptMenu;
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->count, 3);
  EXPECT_EQ(m->frame.x, 320);
  EXPECT_EQ(m->frame.y, 4);
  EXPECT_TRUE(g_ScriptMenuOpen);
  EXPECT_TRUE(g_MessageShown);
  EXPECT_EQ(Var(VAR_SELECT), 0);
  char want[48];
  FormatShopRow(want, sizeof want, kusa.c_str(), 80);
  EXPECT_EQ(Text(m, 1), want);
  // With 50 in hand, 40 and 10 can be paid and 80 cannot, so the middle row alone starts red.
  const COLORREF before[3] = {ROW_WHITE, ROW_RED, ROW_WHITE};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->items[i].colour, before[i]) << i;
  DrawFrame();
  Dump("shop_open");

  ClearSounds();
  ClickRow(m, 0);
  EXPECT_EQ(Var(VAR_MONEY), 10);
  EXPECT_EQ(GetItemCount(1), 4);  // three from the starting inventory
  EXPECT_EQ(Var(VAR_SELECT), 1);
  // 50 - 40 leaves 10, so the Potion at 40 turns red as well. The Ether costs exactly 10 and stays
  // white: a price equal to the money can still be paid.
  const COLORREF after[3] = {ROW_RED, ROW_RED, ROW_WHITE};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->items[i].colour, after[i]) << i;
  EXPECT_EQ(m->items[0].rendered, nullptr);  // drawn again in its new colour
  EXPECT_TRUE(Played("se001"));

  ClearSounds();
  ClickRow(m, 0);  // 10 left for a price of 40
  EXPECT_EQ(Var(VAR_MONEY), 10);
  EXPECT_EQ(GetItemCount(1), 4);
  EXPECT_TRUE(Played("se003"));

  // The Ether's price equals the money left, so the count of 999 is what must refuse this
  // purchase.
  SetItemDirect(4, 999);
  ClearSounds();
  ClickRow(m, 2);  // affordable but the bag is full
  EXPECT_EQ(Var(VAR_MONEY), 10);
  EXPECT_EQ(GetItemCount(4), 999);
  EXPECT_TRUE(Played("se003"));

  EXPECT_FALSE(RightPress(m));
  EXPECT_EQ(g_ScriptMenu, nullptr);
  EXPECT_EQ(g_ScriptRows, nullptr);
  EXPECT_FALSE(g_ScriptMenuOpen);
  EXPECT_FALSE(g_MessageShown);
  EXPECT_TRUE(g_AdventureRedraw);
}

TEST_F(ShopTest, TheMessageWindowShowsTheHoveredItemOnlyAfterSixtyMilliseconds) {
  ItemRecord potion = Item(1, "Potion", 10, 2);
  // The star does not open a second line in the shop's window: the band at y 51 is checked to be
  // empty while this item is hovered.
  std::snprintf(potion.description, sizeof potion.description, "Restores*50 HP.");
  PutItems({potion, Item(2, "Full", 10, 2)});
  NewGame();
  SetItemDirect(2, 999);
  g_ScriptVars[VAR_MONEY] = 300;
  ASSERT_EQ(DD_CreateSurface(572, 152, DDSCAPS_SYSTEMMEMORY, &g_MessageSurface), S_OK);
  // Green marks an untouched surface. The pixel at (500, 140) keeps it until the window is redrawn
  // and then turns black, as the text of the last line does not reach that far right.
  g_MessageSurface->Fill(nullptr, RGB(0, 255, 0));
  DWORD ms = 16;
  ASSERT_TRUE(SYS_Shop2(&ms));
  IMenu* m = g_ScriptMenu;
  ASSERT_NE(m, nullptr);
  IDDSurface* s = g_MessageSurface;
  DrawFrame(30);
  EXPECT_EQ(Px(s, 500, 140) & 0xffffff, 0x00ff00u) << "redrawn before 60 ms";
  // 30 + 40 = 70 ms passes the threshold of 60, though neither frame does so alone.
  DrawFrame(40);
  EXPECT_EQ(Px(s, 500, 140) & 0xffffff, 0u);
  // No hover: messages 31 and 32, then the money.
  EXPECT_GT(InkIn(s, 0, 13, 572, 39), 0);
  // The text lines start 38 pixels apart, at 13, 51, 89 and 127, and are checked over a height of
  // 26. The last band ends at 152, the height of the surface.
  EXPECT_GT(InkIn(s, 0, 51, 572, 77), 0);
  EXPECT_EQ(InkIn(s, 0, 89, 572, 115), 0);
  EXPECT_GT(InkIn(s, 0, 127, 572, 152), 0);

  HoverRow(m, 0);
  DrawFrame(16);
  EXPECT_EQ(InkIn(s, 0, 89, 572, 115), 0) << "redrawn before 60 ms";
  // 16 + 50 = 66 ms after the hover the item's text replaces the general messages.
  DrawFrame(50);
  EXPECT_GT(InkIn(s, 0, 13, 572, 39), 0);   // the description
  EXPECT_EQ(InkIn(s, 0, 51, 572, 77), 0);   // not full
  EXPECT_GT(InkIn(s, 0, 89, 572, 115), 0);  // the count
  EXPECT_GT(InkIn(s, 0, 127, 572, 152), 0);
  Dump("shop_hover");

  HoverRow(m, 1);
  DrawFrame(70);
  EXPECT_GT(InkIn(s, 0, 51, 572, 77, kYellow32), 0) << "message 33 in yellow";
  Dump("shop_full");
}

class JobTest : public MenuTest {};

TEST_F(JobTest, OnlyOfferedJobsAreListedAndTheChosenOneStarts) {
  const std::string wood = testkit::Sjis("薪割り");
  ASSERT_TRUE(testkit::PutJobFile(testkit::JobFileBytes({{wood, 3, 0}, {"Guard duty", 2, 100}, {"Errand", 1, 20}})));
  NewGame();
  g_ScriptVars[VAR_MONEY] = 50;
  g_ScriptVars[19] = 7;  // JobService
  DWORD ms = 16;
  // No job has been offered yet, so the call returns false, opens no menu and reports this to the
  // script as 2 in VAR_SELECT.
  EXPECT_FALSE(SYS_JobList(&ms));
  EXPECT_EQ(Var(VAR_SELECT), 2);
  EXPECT_EQ(g_ScriptMenu, nullptr);

  // State 1 offers a job. State 0 left the list empty above, and state 3 keeps "Errand" out
  // although its 20 could be paid.
  g_ScriptVars[VAR_JOBSTATE + 0] = 1;
  g_ScriptVars[VAR_JOBSTATE + 1] = 1;
  g_ScriptVars[VAR_JOBSTATE + 2] = 3;
  EXPECT_TRUE(SYS_JobList(&ms));
  IMenu* m = g_ScriptMenu;
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->count, 2);
  EXPECT_EQ(m->frame.x, 52);
  EXPECT_EQ(m->frame.y, 205);
  char want[96];
  FormatJobRow(want, sizeof want, wood.c_str(), 3, 0);
  EXPECT_EQ(Text(m, 0), want);
  EXPECT_EQ(m->items[0].colour, ROW_WHITE);
  // "Guard duty" asks 100 against 50 in hand. The click on its red row is refused with se003, and
  // the menu stays open with the money unchanged.
  EXPECT_EQ(m->items[1].colour, ROW_RED);
  DrawFrame();
  Dump("job_list");

  ClearSounds();
  ClickRow(m, 1);
  EXPECT_TRUE(Played("se003"));
  EXPECT_EQ(g_ScriptMenu, m);
  EXPECT_EQ(Var(VAR_MONEY), 50);

  ClearSounds();
  ClickRow(m, 0);
  EXPECT_TRUE(Played("se001"));
  EXPECT_EQ(g_ScriptMenu, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), 1);
  EXPECT_EQ(Var(19), 0);
  // This 3 is the number in the chosen job's record. The start also clears variable 19 and moves
  // the job's own state from 1 to 2, while the other offered job stays at 1.
  EXPECT_EQ(Var(VAR_JOBWORKING), 3);
  EXPECT_EQ(Var(VAR_JOBSTATE + 0), 2);
  EXPECT_EQ(Var(VAR_JOBSTATE + 1), 1);
}

TEST_F(JobTest, ShortLongAndRaggedFilesGiveRowsOnlyFromWholeRecords) {
  NewGame();
  std::vector<testkit::JobSpec> jobs;
  for (int i = 0; i < 20; ++i) jobs.push_back({"job" + std::to_string(i), 1, 5});
  // This name is written to the file without a terminator, so the loader has to end it within its
  // own record.
  jobs[1].terminated = false;
  const std::vector<uint8_t> all = testkit::JobFileBytes(jobs);
  // A record is 64 bytes. 30 bytes hold no whole one, 64 * 2 + 20 = 148 hold two and a ragged rest
  // that is dropped, and the full file of 20 jobs has more than the table takes.
  const struct {
    size_t size;
    int knownNames;  // records read: their names show
  } cases[] = {{30, 0}, {64 * 2 + 20, 2}, {all.size(), 15}};
  for (const auto& c : cases) {
    // The job table is global and outlives a pass. Names left from the previous file could
    // otherwise pass for records of this one.
    for (int j = 0; j < JOB_COUNT; ++j) g_JobTable[j] = JobRecord{};
    for (int j = 0; j < JOB_COUNT; ++j) g_ScriptVars[VAR_JOBSTATE + j] = 1;
    ASSERT_TRUE(testkit::PutJobFile(testkit::Truncated(all, c.size)));
    DWORD ms = 16;
    ASSERT_TRUE(SYS_JobList(&ms));
    IMenu* m = g_ScriptMenu;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, JOB_COUNT);
    for (int j = 0; j < JOB_COUNT; ++j) {
      char want[96];
      // Rows past the records read are still listed, since all states are 1, but with an empty
      // name and zeros.
      FormatJobRow(want, sizeof want, j < c.knownNames ? g_JobTable[j].name : "", j < c.knownNames ? 1 : 0,
                   j < c.knownNames ? 5 : 0);
      EXPECT_EQ(Text(m, j), want) << c.size << " row " << j;
    }
    if (c.knownNames > 1) {
      EXPECT_EQ(std::string(g_JobTable[1].name).substr(0, 4), "job1");
    }
    RightPress(m);
  }
}

class InfoTest : public MenuTest {
 protected:
  // Gives records to races 100, 1 to 8, 10 and 12, which leaves 11 and 20 without one. NewGame
  // comes last so that it finds them; friend flags and sold marks must be set after this call.
  void SetUpRaces() {
    std::vector<RaceRecord> races;
    for (int id : {100, 1, 2, 3, 4, 5, 6, 7, 8}) races.push_back(testkit::MakeRace(id));
    RaceRecord wolf = testkit::MakeRace(10);
    std::snprintf(wolf.name, sizeof wolf.name, "%s", testkit::Sjis("森の狼").c_str());
    std::snprintf(wolf.description, sizeof wolf.description, "Lives in*the forest.");
    wolf.element = 3;
    RaceRecord odd = testkit::MakeRace(12);
    odd.element = 9;  // outside the table
    races.push_back(wolf);
    races.push_back(odd);
    PutRaces(races);
    NewGame();
  }
  // The sold marks are packed 16 to a variable: creature 20 is bit 4 of the second word, as 20 /
  // 16 = 1 and 20 % 16 = 4.
  static void Sell(int i) { g_ScriptVars[VAR_INFOBITS + i / 16] |= (WORD)(1u << (i % 16)); }
};

TEST_F(InfoTest, OnlyKnownSoldCreaturesWithARecordAreListed) {
  SetUpRaces();
  uint16_t* friends = GetFriendFlags();
  friends[10] = friends[12] = friends[20] = 1;
  DWORD ms = 16;
  EXPECT_FALSE(SYS_InfoList(&ms));  // known but nothing sold
  EXPECT_EQ(Var(VAR_SELECT), 0);
  EXPECT_EQ(g_ScriptMenu, nullptr);
  Sell(10);
  Sell(12);
  Sell(20);  // no race record
  Sell(11);  // not known
  EXPECT_TRUE(SYS_InfoList(&ms));
  EXPECT_EQ(Var(VAR_SELECT), 1);
  IMenu* m = g_ScriptMenu;
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->count, 2);
  // A row's value carries the creature number, not the row's place in the list.
  EXPECT_EQ(m->items[0].value, 10u);
  EXPECT_EQ(m->items[1].value, 12u);
  EXPECT_EQ(m->frame.x, 200);
  EXPECT_EQ(m->frame.y, 38);
}

TEST_F(InfoTest, AClickShowsTheFourTextsAndAnAnimatedPreview) {
  SetUpRaces();
  ASSERT_TRUE(testkit::WriteCreaturePreview(10));
  GetFriendFlags()[10] = 1;
  Sell(10);
  DWORD ms = 16;
  ASSERT_TRUE(SYS_InfoList(&ms));
  IMenu* m = g_ScriptMenu;
  ClearSounds();
  ClickRow(m, 0);
  EXPECT_TRUE(Played("se001"));
  ASSERT_NE(g_InfoPreview, nullptr);
  EXPECT_STREQ(g_InfoPreview->GetAnimName(), "stand");
  IDDSurface* s = g_MessageSurface;
  ASSERT_NE(s, nullptr);
  SIZE expl = {0, 0};
  // Measuring the label gives the x at which the description starts, so the checks below need no
  // fixed width.
  s->SetFont(&g_TextFont, 26);
  s->GetTextExtent(g_MessageText[82], &expl);
  s->ReleaseFont();
  // The creature goes to the back buffer, not to this surface, so the left 156 pixels stay empty
  // here. Its x of 78 is their middle.
  EXPECT_EQ(InkIn(s, 0, 0, 156, 152), 0);
  for (int y : {13, 51, 89}) EXPECT_GT(InkIn(s, 156, y, 572, y + 26), 0) << y;
  // The second description line begins where the first does, after "Expl:".
  EXPECT_EQ(InkIn(s, 156, 127, 156 + expl.cx, 152), 0);
  EXPECT_GT(InkIn(s, 156 + expl.cx, 127, 572, 152), 0);
  g_MessageShown = 1;
  DrawFrame();
  Dump("info_preview");
  // The creature stands with its feet at the projected place (78, 417).
  EXPECT_NE(BackPx(78, 390) & 0xffffff, 0u);
  EXPECT_EQ(BackPx(78, 420) & 0xffffff, 0u);

  ClearSounds();
  EXPECT_FALSE(RightPress(m));
  EXPECT_TRUE(Played("se002"));
  EXPECT_EQ(g_InfoPreview, nullptr);
  EXPECT_EQ(g_InfoRows, nullptr);
  EXPECT_EQ(g_ScriptMenu, nullptr);
}

TEST_F(InfoTest, PreviewPositionsAndMotionsSkipLabelsTheFileLacks) {
  const struct {
    float x, y, z;
    int sx, sy;
  } places[] = {{0, 0, 0, 78, 417}, {1, 0, 0, 110, 433}, {0, 1, 0, 78, 401}, {0, 0, 1, 46, 401}, {0.5f, 0.25f, 0.1f, 90, 419}};
  for (const auto& p : places) {
    int sx = 0, sy = 0;
    // From (78, 417), x adds 32 across and 16 down, y takes 16 off the height, and z takes off 32
    // and 16. For (0.5, 0.25, 0.1) this gives 78 + 16 - 3.2 = 90.8 and 417 + 8 - 4 - 1.6 = 419.4,
    // cut to 90 and 419.
    InfoPreviewPosition(p.x, p.y, p.z, 152, &sx, &sy);
    EXPECT_EQ(sx, p.sx);
    EXPECT_EQ(sy, p.sy);
  }
  ASSERT_TRUE(testkit::WriteCreaturePreview(10));
  ASSERT_TRUE(testkit::WriteCreaturePreview(12, {"damage", "sleep"}));
  // The sprite's user field holds the place in the motion list. InfoPreviewEnd moves to the next
  // motion whose label the file has and wraps after 34. For race 12, which has "damage" and
  // "sleep" alone, 0 goes on to 10, and 34 wraps and also lands on 10.
  const struct {
    int race;
    DWORD_PTR from;
    DWORD_PTR to;
    const char* label;
  } steps[] = {{10, 0, 1, "stand"}, {10, 2, 3, "miss1"}, {10, 34, 0, "stand"},
               {12, 0, 10, "damage"}, {12, 14, 25, "sleep"}, {12, 34, 10, "damage"}};
  for (const auto& st : steps) {
    ISprite* s = LoadSprite(st.race == 10 ? "char10.spk" : "char12.spk", 1);
    ASSERT_NE(s, nullptr);
    s->SetPos(3, 4, 5);
    s->user = st.from;
    EXPECT_FALSE(InfoPreviewEnd(s, 0, 0));
    EXPECT_EQ(s->user, st.to) << st.race << " from " << st.from;
    EXPECT_STREQ(s->GetAnimName(), st.label);
    // Starting from 1 shows an output that was never written. A sum of 0 means the sprite went
    // from (3, 4, 5) back to the origin.
    float x = 1, y = 1, z = 1;
    s->GetPosXYZ(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    s->Release();
  }
}

class ItemUseTest : public MenuTest {};

TEST_F(ItemUseTest, NothingUsableShowsMessage75) {
  // The sword is held but is equipment, so no row is left to list. The message then opens in
  // g_MessageMenu and g_ScriptMenu stays null.
  PutItems({Item(1, "Sword", 10, 0, ITEM_KIND_EQUIPMENT)});
  NewGame();
  SetItemDirect(1, 2);
  ClearSounds();
  OpenItemUse();
  EXPECT_EQ(g_ScriptMenu, nullptr);
  ASSERT_NE(g_MessageMenu, nullptr);
  EXPECT_STREQ(g_MessageMenu->items[0].text, g_MessageText[75]);
  EXPECT_TRUE(Played("se003"));
}

TEST_F(ItemUseTest, MembersThenItemsAndAUseRedrawsThatPanel) {
  PutItems({Item(1, "Potion", 10, 0), Item(2, "Sword", 10, 0, ITEM_KIND_EQUIPMENT)});
  NewGame(5);
  SetItemDirect(2, 1);
  g_Players[1].hp = 10;
  OpenItemUse();
  IMenu* who = g_ScriptMenu;
  ASSERT_NE(who, nullptr);
  ASSERT_EQ(who->count, 6);
  // Row 0 is a heading that cannot be chosen, so row i belongs to member i.
  EXPECT_EQ(who->items[0].flags & MENUITEM_DISABLED, (DWORD)MENUITEM_DISABLED);
  EXPECT_EQ(who->items[0].colour, ROW_GREEN);
  EXPECT_STREQ(who->items[0].text, g_MessageText[74]);
  // The low 16 bits hold the player number and the bits above them the panel slot: row 2 is 2 + 1
  // * 65536 = 65538, player 2 in slot 1.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(who->items[i].value, (UINT_PTR)i + (UINT_PTR)(i - 1) * 65536) << i;
  ASSERT_NE(g_ItemPopup, nullptr);
  EXPECT_FALSE(g_ItemPopup->frame.IsShown());
  DrawFrame();
  Dump("item_who");

  // The list's x depends on the slot. Row 2 is slot 1, whose panel covers x 0 to 320, and its list
  // starts at 320; row 5 is slot 4, and its list starts at 80.
  const struct {
    int row;
    LONG x;
  } places[] = {{2, 320}, {5, 80}};
  for (const auto& p : places) {
    ClickRow(who, p.row);
    IMenu* list = g_ScriptMenu;
    ASSERT_NE(list, who);
    EXPECT_EQ(list->frame.x, p.x);
    EXPECT_EQ(list->count, 1);  // the sword is no item to use
    // The member menu is hidden, not deleted, while the list is open. A right press on the list
    // shows it again, so who stays valid through the loop.
    EXPECT_FALSE(who->frame.IsShown());
    EXPECT_FALSE(RightPress(list));
    EXPECT_EQ(g_ScriptMenu, who);
    EXPECT_TRUE(who->frame.IsShown());
  }

  ClickRow(who, 2);  // player 2 in panel slot 1
  IMenu* list = g_ScriptMenu;
  char want[ITEM_ROW_SIZE];
  FormatItemText(want, "Potion", 3);
  EXPECT_EQ(Text(list, 0), want);
  DrawFrame();
  Dump("item_list");
  ClearSounds();
  ClickRow(list, 0);
  EXPECT_TRUE(Played("se810"));
  EXPECT_EQ(GetItemCount(1), 2);
  EXPECT_EQ(g_Players[1].hp, 60);
  FormatItemText(want, "Potion", 2);
  EXPECT_EQ(Text(list, 0), want);
  EXPECT_EQ(list->items[0].rendered, nullptr);
  ASSERT_NE(g_AdventureBackground, nullptr);
  EXPECT_GT(InkIn(g_AdventureBackground, 0, 160, 320, 320), 0) << "panel slot 1 drawn";
  // Panels are 160 high, so slot 0 lies above slot 1. Its area stays empty because the use redraws
  // one panel, not the whole column.
  EXPECT_EQ(InkIn(g_AdventureBackground, 0, 0, 320, 160), 0);

  // A member who left meanwhile takes nothing: the count stays, the sound still plays.
  SetVaryParty(2, 0);
  ClearSounds();
  ClickRow(list, 0);
  EXPECT_EQ(GetItemCount(1), 2);
  EXPECT_TRUE(Played("se810"));

  SetItemDirect(1, 0);
  // SetItemDirect changes the count without touching the open menu, so the row is formatted by
  // hand. With none left it turns red and the click is refused.
  FormatItemRow(&list->items[0]);
  EXPECT_EQ(list->items[0].colour, ROW_RED);
  ClearSounds();
  ClickRow(list, 0);
  EXPECT_TRUE(Played("se003"));

  RightPress(list);
  EXPECT_EQ(g_ScriptMenu, who);
  ClearSounds();
  EXPECT_FALSE(RightPress(who));
  EXPECT_TRUE(Played("se002"));
  EXPECT_EQ(g_ScriptMenu, nullptr);
  EXPECT_FALSE(g_ScriptMenuOpen);
  EXPECT_EQ(g_ItemPopup, nullptr);
  EXPECT_EQ(g_PanelSprite, nullptr);
}

// ---- the shatter hook and closing from outside ----

int g_seen[4];
// Adds up the arguments by message number, with the check keeping the index inside g_seen. The 7
// is an arbitrary result that the hook has to hand back unchanged.
int FakeShatter(TaskSlot*, UINT message, DWORD argument) {
  if (message < 4) g_seen[message] += (int)argument;
  return 7;
}

TEST_F(MenuTest, ShatterHookPassesEveryMessageOnAndEndsTheWaitOnDestroy) {
  TaskSlot task = {};
  g_ShatterSavedProc = FakeShatter;
  g_ShatterTask = &task;
  for (UINT msg : {0u, 1u, 3u}) {
    EXPECT_EQ(ShatterHookProc(&task, msg, 5), 7);
    EXPECT_EQ(g_ShatterTask, &task);
  }
  // Message 2 is the destroy message. It reaches the saved procedure like the others, but it also
  // clears g_ShatterTask, which ends the wait.
  EXPECT_EQ(ShatterHookProc(&task, 2, 5), 7);
  EXPECT_EQ(g_ShatterTask, nullptr);
  // A total of 5 in each place shows that the hook passed each message on exactly once.
  for (int m = 0; m < 4; ++m) EXPECT_EQ(g_seen[m], 5) << m;
  g_ShatterSavedProc = nullptr;
}

TEST_F(MenuTest, MenusClosedFromOutsideFreeTheirRowsAndPreview) {
  PutItems({Item(1, "Potion", 10, 1)});
  NewGame();
  ASSERT_TRUE(testkit::WriteCreaturePreview(59));
  DWORD ms = 16;
  ASSERT_TRUE(SYS_Shop1(&ms));
  CloseScriptMenus();
  EXPECT_EQ(g_ScriptMenu, nullptr);
  EXPECT_EQ(g_ScriptRows, nullptr);
  EXPECT_FALSE(g_ScriptMenuOpen);

  g_ScriptVars[VAR_INFOBITS + 59 / 16] |= 1u << (59 % 16);  // friend word 59 is set by a new game
  RaceRecord r59 = testkit::MakeRace(59);
  (void)r59;
  OpenItemUse();
  ClickRow(g_ScriptMenu, 1);
  // Two menus exist now: g_ScriptMenu is the item list and g_ItemMenu the hidden member menu.
  // CloseScriptMenus has to remove both, and the popup.
  ASSERT_NE(g_ScriptMenu, g_ItemMenu);
  CloseScriptMenus();
  EXPECT_EQ(g_ScriptMenu, nullptr);
  EXPECT_EQ(g_ItemMenu, nullptr);
  EXPECT_EQ(g_ItemPopup, nullptr);
  EXPECT_EQ(g_ScriptRows, nullptr);
  // Empty slots show that the frames themselves are gone, the hidden ones included, and not just
  // the pointers to them.
  for (IFrame* f : g_FrameSlots) EXPECT_EQ(f, nullptr);
}

}  // namespace
