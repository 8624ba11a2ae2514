// The command window: the rows of its seven lists from the battle state, their colours and
// number columns, the enabling, the note panel and its painter, and the results of the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "tests/battle/screen/command_fixture.h"
#include "ui/frame.h"
#include "ui/gadget.h"

namespace {

using Strings = std::vector<std::string>;

struct Result {
  DWORD result;
  LONG row, value;
  UINT_PTR context;
};
std::vector<Result> g_results;

BOOL Record(DWORD result, LONG row, LONG value, UINT_PTR context, ICommandGadget*) {
  g_results.push_back({result, row, value, context});
  return TRUE;
}

std::string Msg(int id) { return g_MessageText[id]; }

// A gadget that can cover the command window in its list.
class Cover : public IGadget2D {
 public:
  Cover() { mask = GADGET_MESSAGES; }
};

class CommandTest : public CommandFixture, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Open(GetParam());
    g_results.clear();
  }
  static IDDSurface* Back() { return DD_GetBackBuffer(); }
  static void DrawFrames() {
    RECT all = {0, 0, 640, 480};
    Back()->Fill(&all, RGB(32, 40, 64));
    IFrame::DrawAll(16);
  }
  static std::vector<uint32_t> Grab(RECT r) {
    std::vector<uint32_t> px;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) px.push_back(Px(Back(), x, y));
    return px;
  }
  static std::vector<COLORREF> Colours(ICommandGadget* g) {
    std::vector<COLORREF> c;
    IMenu* m = g->GetMenuGadget()->GetMenu();
    for (LONG i = 0; i < m->count; ++i) c.push_back(m->items[i].colour);
    return c;
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      if (list_.DispatchMessage(m.hwnd, m.message, m.wParam, m.lParam)) DispatchMessageA(&m);
    }
  }
  void Mouse(host::EventType type, int x, int y, int button) {
    host::Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    host_.PushEvent(e);
    Pump();
  }
  // A window of the kind on top of the test's list.
  ICommandGadget* Open(DWORD kind, LONG x, LONG y, UINT_PTR arg, const char* caption = nullptr) {
    auto* g = new ICommandGadget();
    if (!g->Create(kind, x, y, arg, caption, Record, 77)) {
      g->Destroy();
      return nullptr;
    }
    list_.Add(g, -1);
    return g;
  }
  void TearDown() override {
    list_.Free();
    CommandFixture::TearDown();
  }
  using CommandFixture::Open;

  IGadgetList list_;
};

TEST_P(CommandTest, TechniquesFollowTheUnitsMpWithTheCostColumn) {
  Ability(11, 5);
  Ability(12, 12);
  Ability(13, 15);
  Ability(14, 25);  // above the maximum: not offered
  Ability(15, -1);  // all MP
  Ability(16, 0);
  Ability(19, 1);   // the combination, not a technique
  Ability(21, 3);   // the summon of race 2
  Ability(22, 4);
  MakeBattle({1, 2}, {50});
  U(0).mp = 12;
  EXPECT_EQ(Rows(COMMAND_LIST_TECHS, 0),
            (Strings{"item11    5|11", "item12   12|12", "item13   15|13|d", "item15   20|15|d", "item16   ??|16"}));
  U(0).mp = 20;
  int visible = 0;
  const Strings full = Rows(COMMAND_LIST_TECHS, 0, &visible);
  ASSERT_EQ(full.size(), 5u);
  EXPECT_EQ(full[3], "item15   20|15");
  EXPECT_EQ(visible, 5);

  // The summon needs a befriended race; its row is otherwise usable.
  EXPECT_EQ(Rows(COMMAND_LIST_TECHS, 1), (Strings{"item21    3|21|d", "item22    4|22"}));
  g_FriendFlags[30] = 0x100;  // met, not befriended
  EXPECT_EQ(Rows(COMMAND_LIST_TECHS, 1)[0], "item21    3|21|d");
  g_FriendFlags[30] = 0x101;
  EXPECT_EQ(Rows(COMMAND_LIST_TECHS, 1)[0], "item21    3|21");

  // The window colours a disabled row 0x0080FF and shows every technique row.
  U(0).mp = 12;
  ICommandGadget* g = Open(COMMAND_LIST_TECHS, 320, 4, 0, "Tech");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetMenuGadget()->GetMenu()->visibleRows, 5);
  EXPECT_EQ(Colours(g), (std::vector<COLORREF>{0xFFFFFF, 0xFFFFFF, 0x0080FF, 0x0080FF, 0xFFFFFF}));
}

TEST_P(CommandTest, TheCommandListDisablesWhatTheUnitCannotUse) {
  Ability(11, 5);
  Ability(39, 10);  // races 1 and 3 together
  Item(5).kind = ITEM_KIND_RECOVERY;
  Item(6).kind = ITEM_KIND_EQUIPMENT;
  MakeBattle({1, 3}, {50});
  struct Case {
    const char* what;
    std::function<void()> change;
    Strings disabled;  // the disabled rows' values
  };
  ItemRecord* tech = FindItemOrAbility(11, FALSE);
  ItemRecord* combo = FindItemOrAbility(39, FALSE);
  const Case cases[] = {
      {"all usable", [] {}, {}},
      {"every technique above the MP", [&] { tech->cost = 21; }, {"2"}},
      {"a technique of all MP below full MP", [&] { tech->cost = -1; U(0).mp = 19; }, {"2"}},
      {"a technique of all MP at full MP", [&] { tech->cost = -1; }, {}},
      {"the partner has a command", [&] { U(1).command.kind = COMMAND_ATTACK; }, {"3"}},
      {"the partner sleeps", [&] { U(1).status = STATUS_SLEEP; }, {"3"}},
      {"the partner is absent", [&] { U(1).present = 0; }, {"3"}},
      {"the partner lacks MP", [&] { U(1).mp = 9; }, {"3"}},
      {"the actor lacks MP", [&] { U(0).mp = 9; }, {"3"}},
      {"a combination of all MP, the partner below full", [&] { combo->cost = -1; U(1).mp = 19; }, {"3"}},
      {"a combination of all MP, both full", [&] { combo->cost = -1; }, {}},
      {"no item held", [] { g_ItemCounts[5] = 0; }, {"4"}},
      {"only equipment held", [] { g_ItemCounts[5] = 0; g_ItemCounts[6] = 3; }, {"4"}},
      {"no escape", [] { g_BattleObject->escapeAllowed = 0; }, {"6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tech->cost = 5;
    combo->cost = 10;
    for (int i = 0; i < 2; ++i) {
      U(i).mp = 20;
      U(i).present = 1;
      U(i).status = 0;
      U(i).command.kind = COMMAND_NONE;
    }
    g_ItemCounts[5] = 1;
    g_ItemCounts[6] = 0;
    g_BattleObject->escapeAllowed = 1;
    c.change();
    Strings disabled;
    const Strings rows = Rows(COMMAND_LIST_COMMANDS, 0);
    ASSERT_EQ(rows.size(), 6u);
    for (const std::string& r : rows)
      if (r.size() > 2 && r.compare(r.size() - 2, 2, "|d") == 0) disabled.push_back(r.substr(r.size() - 3, 1));
    EXPECT_EQ(disabled, c.disabled);
  }
  EXPECT_EQ(Rows(COMMAND_LIST_COMMANDS, 0)[0], Msg(45) + "|1");
  EXPECT_EQ(Rows(COMMAND_LIST_COMMANDS, 0)[2], Msg(47) + "|3");

  // Every technique above the MP: "Tech" shows in the disabled colour.
  tech->cost = 25;
  ICommandGadget* g = Open(COMMAND_LIST_COMMANDS, 320, 4, 0, U(0).race->name);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Colours(g)[1], 0x0080FFu);
  EXPECT_EQ(Colours(g)[0], 0xFFFFFFu);
  EXPECT_EQ(g->GetMenuGadget()->GetMenu()->visibleRows, 6);
  EXPECT_STREQ(g->GetCaption(), "race1");
}

TEST_P(CommandTest, CreateRefusesWhatCannotStand) {
  Item(5);
  MakeBattle({1}, {50});
  ICommandGadget g;
  EXPECT_FALSE(g.Create(COMMAND_LIST_CONFIRM, 320, 4, 0, nullptr, nullptr, 0));  // no callback
  EXPECT_FALSE(g.Create(0, 320, 4, 0, nullptr, Record, 0));
  EXPECT_FALSE(g.Create(8, 320, 4, 0, nullptr, Record, 0));
  EXPECT_FALSE(g.Create(COMMAND_LIST_COMMANDS, 320, 4, 99, nullptr, Record, 0));  // no such unit
  EXPECT_FALSE(g.Create(COMMAND_LIST_COMMANDS, 320, 4, (UINT_PTR)-1, nullptr, Record, 0));
  EXPECT_FALSE(g.Create(COMMAND_LIST_TARGETS, 320, 4, 0, nullptr, Record, 0));  // no selector
  EXPECT_FALSE(g.Create(COMMAND_LIST_ITEMS, 320, 4, 0, nullptr, Record, 0));    // nothing held
  EXPECT_EQ(g.GetMenuGadget(), nullptr);
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_MENUS].GetCount(), 0);

  ASSERT_TRUE(g.Create(COMMAND_LIST_CONFIRM, 320, 4, 0, g_MessageText[43], Record, 0));
  EXPECT_EQ(Rows(COMMAND_LIST_CONFIRM, 0), (Strings{Msg(41) + "|1", Msg(42) + "|0"}));
  EXPECT_EQ(g.GetMenuGadget()->GetMenu()->visibleRows, 2);
  EXPECT_EQ(g.GetMenuGadget()->GetMenu()->frame.y, 4 + 48 - 12);  // below the caption
  EXPECT_EQ(g.notePanel, nullptr);
  // A second window replaces the first: one menu and one label stay registered.
  g_ItemCounts[5] = 2;
  ASSERT_TRUE(g.Create(COMMAND_LIST_ITEMS, 320, 4, 0, "Items ", Record, 0));
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_MENUS].GetCount(), 1);
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_FRAMES].GetCount(), 2);  // caption and note panel
  EXPECT_TRUE(g.SetCaption("Other"));
  EXPECT_STREQ(g.GetCaption(), "Other");
  g.Free();
  EXPECT_EQ(g.GetCaption(), nullptr);
  EXPECT_FALSE(g.SetCaption("x"));
  EXPECT_EQ(g_ScreenGroup.lists[SCREEN_LIST_FRAMES].GetCount(), 0);
}

TEST_P(CommandTest, TargetsBySideSlotsPresenceAndLife) {
  MakeBattle({1, 3, 5}, {50, 51});  // 0..2 party, 3 summon slot, 4 and 5 enemies
  U(1).hp = 0;
  U(5).present = 0;
  std::vector<int32_t> flags(6, 0);
  flags[2] = 1;
  CommandTargetSpec party = {1, 1, 1, 1, 0, 1, 1, 0, flags.data()};
  // The party slots in order; the fallen member is out, the flagged one disabled.
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&party),
            (Strings{"race1|0", "race5|2|d", Msg(56) + "|-3", Msg(51) + "|-1|d", Msg(58) + "|-2"}));
  party.lifeMask = 3;
  party.excludedRace = 3;
  party.changeTeamAllowed = 1;
  party.closeAllowed = 0;
  party.addStatusRows = 0;
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&party), (Strings{"race1|0", "race3|1|d", "race5|2|d", Msg(58) + "|-2|d"}));

  // Every side: the unit array without the summon slot.
  CommandTargetSpec all = {3, 3, 3, 0, 0, 0, 0, 0, nullptr};
  int visible = 0;
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&all, &visible),
            (Strings{"race1|0", "race3|1", "race5|2", "race50|4", "race51|5"}));
  EXPECT_EQ(visible, 5);
  CommandTargetSpec enemies = {2, 1, 1, 0, 0, 0, 0, 0, flags.data()};
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&enemies), (Strings{"race50|4"}));
  CommandTargetSpec down = {1, 1, 2, 0, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&down), (Strings{"race3|1"}));
  // No slot matches: the unit array is tried, with its presence and life masks.
  CommandTargetSpec absent = {3, 2, 1, 0, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&absent), (Strings{"race51|5"}));
  // The summon slot (absent, without HP) is never listed.
  CommandTargetSpec gone = {3, 2, 2, 0, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&gone), Strings{});

  // A unit whose index lies past the flags (the unit count) has no flag.
  U(4).index = 40;
  flags[4] = 1;
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&enemies), (Strings{"race50|40"}));
  U(4).index = 4;
  EXPECT_EQ(Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&enemies), (Strings{"race50|4|d"}));

  // Seven units show six at a time.
  CommandTargetSpec more = {3, 3, 3, 1, 1, 1, 1, 0, nullptr};
  Rows(COMMAND_LIST_TARGETS, (UINT_PTR)&more, &visible);
  EXPECT_EQ(visible, 6);
}

TEST_P(CommandTest, PartnersByRaceAndTheirDisablingRules) {
  Ability(39, 10);
  Ability(89, 6);
  Ability(49, -1);
  MakeBattle({1, 3, 8, 7, 4}, {50});  // slots hold races 1, 3 and 8
  struct Case {
    int actor;
    Strings rows;
  };
  const Case cases[] = {
      {0, {"race3|1"}},  // race 1: the other slots below race 7
      {3, {"race8|2"}},  // race 7 with race 8
      {2, {"race7|3"}},  // race 8 with race 7
      {4, {"race1|0"}},  // any other race with race 1
      {1, {"race1|0"}},
      {6, {}},           // no combination ability
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actor);
    EXPECT_EQ(Rows(COMMAND_LIST_PARTNERS, (UINT_PTR)c.actor), c.rows);
  }
  struct Rule {
    const char* what;
    std::function<void()> change;
    Strings rows;
  };
  const Rule rules[] = {
      {"free", [] {}, {"race3|1"}},
      {"asleep", [&] { U(1).status = STATUS_SLEEP; }, {"race3|1|d"}},
      {"commanded", [&] { U(1).command.kind = COMMAND_GUARD; }, {"race3|1|d"}},
      {"short of MP", [&] { U(1).mp = 9; }, {"race3|1|d"}},
      {"absent", [&] { U(1).present = 0; }, {}},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.what);
    U(1).status = 0;
    U(1).command.kind = COMMAND_NONE;
    U(1).mp = 20;
    U(1).present = 1;
    r.change();
    EXPECT_EQ(Rows(COMMAND_LIST_PARTNERS, 0), r.rows);
  }
  U(1).present = 1;
  // A combination of all MP is the partner's maximum.
  U(0).mp = 20;
  U(4).mp = 20;
  EXPECT_EQ(Rows(COMMAND_LIST_PARTNERS, 4), (Strings{"race1|0"}));
  U(0).mp = 19;
  EXPECT_EQ(Rows(COMMAND_LIST_PARTNERS, 4), (Strings{"race1|0|d"}));
}

TEST_P(CommandTest, ItemsHeldShowTheirCountsSixAtATime) {
  for (int id = 1; id <= 8; ++id) Item(id);
  Item(10).kind = ITEM_KIND_EQUIPMENT;
  Item(11).chanceB = GROWTH_STRENGTH;  // a growth item of kind 2
  Item(12).kind = ITEM_KIND_ATTACK;
  Item(12).chanceB = 1;  // the word means growth only in kind 2
  Item(13);
  MakeBattle({1}, {50});
  for (int id = 1; id <= 12; ++id) g_ItemCounts[id] = (uint16_t)(id * 3);
  g_ItemCounts[8] = 60000;  // more than five columns hold
  int visible = 0;
  const Strings rows = Rows(COMMAND_LIST_ITEMS, 0, &visible);
  EXPECT_EQ(rows, (Strings{"item1     3|1", "item2     6|2", "item3     9|3", "item4    12|4", "item5    15|5",
                           "item6    18|6", "item7    21|7", "item8 60000|8", "item12   36|12"}));
  EXPECT_EQ(visible, 6);
  ICommandGadget* g = Open(COMMAND_LIST_ITEMS, 320, 4, 0, "Items ");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetMenuGadget()->GetMenu()->visibleRows, 6);
  EXPECT_EQ(g->GetMenuGadget()->GetMenu()->count, 9);
  // The menu references the window's formatted texts.
  EXPECT_STREQ(g->GetMenuGadget()->GetMenu()->items[8].text, "item12   36");
}

TEST_P(CommandTest, FriendsTakeTheirElementColours) {
  struct Friend {
    int race;
    int summon;          // the race's third attack id (its sign is dropped)
    int abilityElement;  // -9: no such ability
    int raceElement;
    int cost;
    COLORREF colour;
  };
  const Friend friends[] = {
      {9, -91, 3, 1, 5, 0xB9FFB9},     // the ability's element
      {10, 101, -1, 4, 5, 0xB9B9FF},   // a negative one takes the race's
      {11, 111, 0, -1, 5, 0xFFFFFF},
      {12, 121, -1, -1, 5, 0xFFB9B9},  // neither: element 2
      {13, 131, 7, 1, 5, 0xFFFFFF},    // outside the table: its first entry
      {14, 141, -9, 1, 5, 0x0080FF},   // no summon ability: disabled
      {15, 151, 1, 1, 25, 0x0080FF},   // the caller lacks MP
  };
  for (const Friend& f : friends) {
    Race(f.race).attacks[2] = (int16_t)f.summon;
    Race(f.race).element = (int16_t)f.raceElement;
    Race(f.race).summonCost = (int16_t)f.cost;
    if (f.abilityElement != -9) Ability(std::abs(f.summon)).element = (int16_t)f.abilityElement;
    g_FriendFlags[f.race] = 0x101;
  }
  Race(16).attacks[2] = 0;  // befriended but names no summon
  g_FriendFlags[16] = 1;
  Race(17);
  g_FriendFlags[17] = 0x100;  // met only
  MakeBattle({2, 16, 17}, {50});
  ICommandGadget* g = Open(COMMAND_LIST_FRIENDS, 320, 4, 0, "Friend");
  ASSERT_NE(g, nullptr);
  std::vector<COLORREF> want;
  for (const Friend& f : friends) want.push_back(f.colour);
  EXPECT_EQ(Colours(g), want);
  EXPECT_STREQ(g->GetMenuGadget()->GetMenu()->items[6].text, "race15   25");
  EXPECT_EQ(g->GetMenuGadget()->GetMenu()->visibleRows, 6);

  // Without a unit of race 2 no friend can be called.
  U(0).raceId = 3;
  const Strings rows = Rows(COMMAND_LIST_FRIENDS, 0);
  ASSERT_EQ(rows.size(), 7u);
  for (const std::string& r : rows) EXPECT_EQ(r.substr(r.size() - 2), "|d") << r;
}

TEST_P(CommandTest, AnInactiveWindowIsGreyUntilItIsOnTopAgain) {
  Ability(11, 30);  // "Tech" disabled
  MakeBattle({1}, {50});
  ICommandGadget* g = Open(COMMAND_LIST_COMMANDS, 100, 112, 0);
  ASSERT_NE(g, nullptr);
  const RECT box = {100, 100, 260, 280};
  DrawFrames();
  const std::vector<uint32_t> active = Grab(box);
  EXPECT_EQ(Colours(g)[1], 0x0080FFu);

  list_.Add(new Cover(), -1);
  EXPECT_FALSE(g->IsActive());
  EXPECT_FALSE(g->GetMenuGadget()->IsEnabled());
  EXPECT_EQ(Colours(g), std::vector<COLORREF>(6, 0xA0A0A0));
  for (LONG i = 0; i < 6; ++i) EXPECT_EQ(g->GetMenuGadget()->GetMenu()->items[i].rendered, nullptr);
  g->SetVisible(1);  // shown while covered, as a window behind the current one
  DrawFrames();
  const std::vector<uint32_t> grey = Grab(box);
  EXPECT_NE(grey, active);

  g->SetActive(TRUE);
  EXPECT_TRUE(g->GetMenuGadget()->IsEnabled());
  EXPECT_EQ(Colours(g)[0], 0xFFFFFFu);
  EXPECT_EQ(Colours(g)[1], 0x0080FFu);
  DrawFrames();
  EXPECT_EQ(Grab(box), active);

  // The owner's switch greys it as well, and keeps the hover.
  g->GetMenuGadget()->SetHover(2);
  g->SetEnabled(FALSE);
  EXPECT_EQ(Colours(g), std::vector<COLORREF>(6, 0xA0A0A0));
  EXPECT_EQ(g->GetMenuGadget()->GetHover(), 2);
  g->SetEnabled(TRUE);
  EXPECT_EQ(g->GetMenuGadget()->GetHover(), 2);
}

TEST_P(CommandTest, TheNoteShowsOneOrTwoLinesBesideTheList) {
  Item(5);
  MakeBattle({1}, {50});
  g_ItemCounts[5] = 4;
  // With a caption the panel starts right of the caption's frame, level with it.
  ICommandGadget* g = Open(COMMAND_LIST_ITEMS, 320, 4, 0, "Items ");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->notePanel, nullptr);
  const LONG captionTiles = g->caption->GetWidth();
  EXPECT_EQ(captionTiles, 3);
  LONG px = 0, py = 0;
  ASSERT_TRUE(g->notePanel->GetPos(&px, &py));
  EXPECT_EQ(px, 320 + 40 + 20 * captionTiles);
  EXPECT_EQ(py, 4);
  EXPECT_EQ(g->notePanel->GetWidth(), (600 - px) / 20);
  EXPECT_EQ(g->notePanel->GetHeight(), 1);
  // Without one, right of the longest row's characters, level with the list.
  ICommandGadget* bare = Open(COMMAND_LIST_ITEMS, 60, 200, 0);
  ASSERT_NE(bare, nullptr);
  ASSERT_TRUE(bare->notePanel->GetPos(&px, &py));
  EXPECT_EQ(px, 60 + 40 + 20 * (LONG)strlen("item5    4"));
  EXPECT_EQ(py, 200);
  bare->Kill();
  list_.Update(0);

  struct Case {
    const char* text;
    const char* first;
    const char* second;
    LONG firstY;  // from the panel's position
  };
  const Case cases[] = {
      {"Heals a little.*Once a turn.", "Heals a little.", "Once a turn.", 8},
      {"Heals a little.", "Heals a little.", "", 16},
  };
  ASSERT_TRUE(g->notePanel->GetPos(&px, &py));
  const RECT panel = {px, std::max<LONG>(0, py - 12), 600, py - 12 + 3 * 24};  // the frame starts above the screen
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(g->SetNote(c.text));
    EXPECT_STREQ(g->GetNoteLine(0), c.first);
    EXPECT_STREQ(g->GetNoteLine(1), c.second);
    DrawFrames();
    const std::vector<uint32_t> shown = Grab(panel);
    // The same panel without a note, with the lines drawn where the painter puts them.
    ASSERT_TRUE(g->SetNoteLine(0, nullptr));
    DrawFrames();
    IDDSurface* b = Back();
    b->SetFont(&g_TextFont, 16);
    b->SetTextColor(0xFFFFFF);
    b->SetBkMode(TRANSPARENT);
    IDDSurface::DrawText(b, px + 13, py + c.firstY, "%s", c.first);
    if (*c.second) IDDSurface::DrawText(b, px + 13, py + c.firstY + 18, "%s", c.second);
    b->ReleaseFont();
    EXPECT_EQ(Grab(panel), shown);
    int lit = 0;
    for (uint32_t p : shown) lit += p == Px(b, px + 13, py + 200);
    EXPECT_GT((int)shown.size() - lit, 20);
  }
  EXPECT_FALSE(g->SetNote(nullptr));
  EXPECT_STREQ(g->GetNoteLine(0), "");
  EXPECT_STREQ(g->GetNoteLine(1), "");
  EXPECT_FALSE(g->SetNoteLine(2, "x"));
  EXPECT_EQ(g->GetNoteLine(-1), nullptr);
  // A long line grows its buffer.
  const std::string longText(300, 'a');
  ASSERT_TRUE(g->SetNoteLine(1, longText.c_str()));
  EXPECT_EQ(std::string(g->GetNoteLine(1)), longText);

  // A window without a panel of its own gets one with its first note.
  ICommandGadget* yes = Open(COMMAND_LIST_CONFIRM, 100, 300, 0);
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->notePanel, nullptr);
  ASSERT_TRUE(yes->SetNote("Sure?"));
  ASSERT_NE(yes->notePanel, nullptr);
  ASSERT_TRUE(yes->notePanel->GetPos(&px, &py));
  EXPECT_EQ(px, 100 + 40 + 20 * yes->GetMenuGadget()->GetWidth());
  EXPECT_EQ(py, 300);
}

TEST_P(CommandTest, TheMouseReportsHoverChoiceAndCancel) {
  Ability(11, 5);
  MakeBattle({1}, {50});
  ICommandGadget* g = Open(COMMAND_LIST_COMMANDS, 100, 112, 0);
  ASSERT_NE(g, nullptr);
  const int rowX = 140, rowY = 100 + 24 + 24 + 10;  // the second row
  U(0).mp = 20;
  Mouse(host::EventType::MouseMove, rowX, rowY, host::kLeft);
  Mouse(host::EventType::MouseDown, rowX, rowY, host::kLeft);
  Mouse(host::EventType::MouseUp, rowX, rowY, host::kLeft);
  ASSERT_GE(g_results.size(), 2u);
  EXPECT_EQ(g_results.front().result, (DWORD)COMMAND_HOVER);
  EXPECT_EQ(g_results.front().row, 1);
  EXPECT_EQ(g_results.front().value, 2);
  EXPECT_EQ(g_results.front().context, 77u);
  EXPECT_EQ(g_results.back().result, (DWORD)COMMAND_CHOOSE);
  EXPECT_EQ(g_results.back().row, 1);
  EXPECT_EQ(g_results.back().value, 2);

  // The right button released while the window is on top cancels, with the hover.
  g_results.clear();
  Mouse(host::EventType::MouseDown, rowX, rowY, host::kRight);
  Mouse(host::EventType::MouseUp, rowX, rowY, host::kRight);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].result, (DWORD)COMMAND_CANCEL);
  EXPECT_EQ(g_results[0].row, 1);
  EXPECT_EQ(g_results[0].value, 2);

  g_results.clear();
  g->GetMenuGadget()->SetHover(-1);
  EXPECT_EQ(list_.DispatchMessage(window_, WM_RBUTTONUP, 0, 0), 0);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].row, -1);
  EXPECT_EQ(g_results[0].value, -1);

  // Covered, it hears nothing.
  list_.Add(new Cover(), -1);
  g_results.clear();
  Mouse(host::EventType::MouseDown, 600, 400, host::kRight);
  Mouse(host::EventType::MouseUp, 600, 400, host::kRight);
  EXPECT_TRUE(g_results.empty());
}

INSTANTIATE_TEST_SUITE_P(Depths, CommandTest, testing::Values(16, 32));

}  // namespace
