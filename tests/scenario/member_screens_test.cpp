// Member panels, the team view with its equipment menus and pop-up, the team change screen and
// the growth screen, at 16 and 32 bits where pixels are read.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "scenario/scenario_calls.h"
#include "tests/scenario/menu_fixture.h"

namespace {

// Tests the party screens by building a small game, opening a screen and feeding it mouse
// messages, then reading back globals, menu rows, sprites and pixels. Panels are drawn into the
// adventure background, while menus and sprites need a drawn frame before they can be seen or hit.
// Worn and stocked items, party places and growth credit are shared game state, so a click is
// checked both on the screen and in that state. Closing a screen must also clear its global
// pointers. Equipment records like the ones made here keep their slot in the amount field.
ItemRecord Equip(int id, const char* name, int slot, const char* description = "Sturdy.") {
  ItemRecord r = testkit::MakeItem(id);
  std::snprintf(r.name, sizeof r.name, "%s", name);
  std::snprintf(r.description, sizeof r.description, "%s", description);
  r.kind = ITEM_KIND_EQUIPMENT;
  r.amount = (int16_t)slot;
  return r;
}

// Packs a position as mouse messages carry it, x in the low word and y in the high one. The mask
// keeps a negative x from spilling into y.
LPARAM At(int x, int y) { return (LPARAM)(((DWORD)y << 16) | ((DWORD)x & 0xffff)); }

class PanelTest : public MenuTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (GetParam() != 32) {
      ASSERT_EQ(DD_ChangeDisplayMode(0, 640, 480, (uint32_t)GetParam(), 0), S_OK);
    }
  }
  // The pixel a surface of the display's depth stores for an RGB colour.
  uint32_t Stored(int r, int g, int b) {
    // Filling a real surface and reading it back gives the same rounding at 16 bits as drawing
    // does, so pixels can be compared exactly.
    IDDSurface* s = Make(1, 1);
    s->Fill(nullptr, RGB(r, g, b));
    return Px(s, 0, 0);
  }
  static uint32_t Bg(int x, int y) { return Px(g_AdventureBackground, x, y); }
};

TEST_P(PanelTest, FaceLabelsFollowHitPointsAndAilments) {
  NewGame();
  // The limit is a tenth of the maximum: 9 of 100 gives "b", 10 of 100 gives "a", and 1 of 5 is
  // above it. Zero or less gives "c". With 50 of 100, bits 0x02 and 0x40 bring the "b" face but
  // 0x01 does not.
  const struct {
    int hp, maxHp;
    uint16_t status;
    const char* label;
  } cases[] = {{5, 100, 0, "st_03b"}, {0, 100, 0, "st_03c"}, {-3, 100, 0, "st_03c"}, {9, 100, 0, "st_03b"},
               {10, 100, 0, "st_03a"}, {50, 100, 0x01, "st_03a"}, {50, 100, 0x02, "st_03b"}, {50, 100, 0x40, "st_03b"},
               {1, 5, 0, "st_03a"}};
  for (const auto& c : cases) {
    g_PlayerViews[2].hp = (int16_t)c.hp;
    g_PlayerViews[2].maxHp = (int16_t)c.maxHp;
    g_PlayerViews[2].status = c.status;
    char label[16];
    PanelFaceLabel(3, label);
    EXPECT_STREQ(label, c.label) << c.hp << "/" << c.maxHp << " status " << c.status;
  }
}

TEST_P(PanelTest, IconDigitsAndBarsStandAtTheirOffsets) {
  NewGame();
  FillPlayerViews();
  PlayerView& v = g_PlayerViews[1];
  v.level = 4;
  v.hp = 60;
  v.maxHp = 100;
  v.status = 0x04 | 0x02 | 0x10;  // poison, sleep, heart: the heart is tested first
  v.strength = 25;
  v.defence = 0;
  v.dexterity = 30;
  v.vitality = 12;
  v.guts = -4;
  DrawMemberPanel(4, 2, 0);  // slot 4: (320, 160)
  ASSERT_NE(g_AdventureBackground, nullptr);
  const int x = 320, y = 160;
  EXPECT_EQ(Bg(x + 122 + 12, y + 22 + 3), Stored(0xff, 0x70, 0xa0)) << "heart icon";
  // The first set bit of stone, ice, heart, question, sleep, poison shows; the down bit none.
  const struct {
    uint16_t status;
    int r, g, b;
  } icons[] = {{0x40 | 0x20 | 0x04, 0x90, 0x90, 0x90}, {0x20 | 0x10, 0x60, 0xd0, 0xff}, {0x08 | 0x02, 0xf0, 0xd0, 0x40},
               {0x02 | 0x04, 0x60, 0x70, 0xff}, {0x04, 0xa0, 0x40, 0xc0}};
  for (const auto& c : icons) {
    v.status = c.status;
    DrawMemberPanel(1, 2, 0);
    EXPECT_EQ(Bg(122 + 12, 160 + 22 + 3), Stored(c.r, c.g, c.b)) << c.status;
  }
  v.status = 0x01;
  // The last pass left the poison icon in this place, so the redraw must also have painted over
  // it.
  DrawMemberPanel(1, 2, 0);
  EXPECT_NE(Bg(122 + 12, 160 + 22 + 3), Stored(0xa0, 0x40, 0xc0)) << "the down bit has no icon";
  const uint32_t digit = Stored(255, 244, 170);
  // Digits are 9 pixels wide. The level has places at 182 and 191 and is set to the right. Hit
  // points are padded to three places, which puts the slash 3 * 9 = 27 pixels after 246.
  EXPECT_NE(Bg(x + 182 + 1, y + 19 + 1), digit) << "level 4 leaves its first place blank";
  EXPECT_EQ(Bg(x + 191 + 1, y + 19 + 1), digit) << "the 4";
  EXPECT_EQ(Bg(x + 246 + 27 + 5, y + 19 + 1), digit) << "the slash of  60/100";
  const uint32_t groove = Stored(30, 34, 60);
  // Samples one point inside segment i of a bar: segments are 5 pixels apart and bars 18. The
  // groove's colour there means that the segment is not drawn.
  auto segment = [&](int stat, int i) { return Bg(x + 181 + 5 * i + 1, y + 64 + 18 * stat + 4); };
  EXPECT_NE(segment(0, 24), groove) << "strength 25: 25 segments";
  EXPECT_EQ(segment(1, 0), groove) << "defence 0: none";
  EXPECT_NE(segment(2, 24), groove) << "dexterity 30: 25 segments";
  EXPECT_NE(Bg(x + 181 + 5 * 25 + 1, y + 64 + 36 + 4), segment(2, 24)) << "and no 26th";
  EXPECT_NE(segment(3, 11), groove);
  EXPECT_EQ(segment(3, 12), groove) << "vitality 12";
  EXPECT_EQ(segment(4, 0), groove) << "guts below 0: none";
  // Each bar spreads the whole gauge: green at its start, red at its end.
  for (int stat : {0, 3}) {
    // Strength has 25 segments and vitality 12, so their last indexes are 24 and 11. Red at index
    // 11 shows that the colours stretch with the bar's length.
    const int last = stat == 0 ? 24 : 11;
    const uint32_t first = segment(stat, 0), end = segment(stat, last);
    // The shifts pick green and red out of a 32-bit pixel. They do not fit 16-bit pixels, where
    // the two ends are just required to differ.
    if (GetParam() == 32) {
      EXPECT_GT((first >> 8) & 255, (first >> 16) & 255) << stat;  // green over red
      EXPECT_GT((end >> 16) & 255, (end >> 8) & 255) << stat;      // red over green
    } else {
      EXPECT_NE(first, end) << stat;
    }
  }
  DD_GetBackBuffer()->BltFast(0, 0, g_AdventureBackground, nullptr, DDBLTFAST_WAIT);
  Dump(GetParam() == 32 ? "panel_32" : "panel_16");
}

TEST_P(PanelTest, StatusPanelsTakeTheFirstSixAvailableAndReleaseTheirResources) {
  NewGame(7);
  DrawStatusPanels();
  EXPECT_EQ(g_PanelSprite, nullptr);
  EXPECT_EQ(g_PanelDigits, nullptr);
  EXPECT_EQ(g_PanelGauge, nullptr);
  // Six members: every slot shows a panel with a face; the full-width border of each panel.
  const uint32_t border = Stored(150, 180, 240);
  // Slots run down the left column first: slot 4 is at (4 / 3) * 320 = 320 and (4 % 3) * 160 =
  // 160.
  for (int s = 0; s < 6; ++s) EXPECT_EQ(Bg((s / 3) * 320 + 100, (s % 3) * 160 + 2), border) << s;
  DD_GetBackBuffer()->BltFast(0, 0, g_AdventureBackground, nullptr, DDBLTFAST_WAIT);
  Dump(GetParam() == 32 ? "status_panels_32" : "status_panels_16");
}

INSTANTIATE_TEST_SUITE_P(Depths, PanelTest, testing::Values(16, 32));

class TeamViewTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    PutItems({testkit::MakeItem(1), Equip(5, "Sword", 0, "A plain blade."), Equip(6, "Axe", 0, "Heavy.*Cuts wood."),
              Equip(7, "Boots", 2)});
    NewGame(4);
    // Stock comes before wearing, because wearing takes the item out of the count: player 1 ends
    // up with the sword and none is left in stock.
    SetItemDirect(5, 1);
    SetItemDirect(6, 1);
    SetItemDirect(7, 1);
    ASSERT_TRUE(SetPlayerArms(1, 5));
  }
};

TEST_F(TeamViewTest, EquipmentRowsShowWhatIsWornAndChangeOnlyWhenTheEquipTakes) {
  OpenTeamView();
  IMenu* m = g_EquipMenus[0];
  ASSERT_NE(m, nullptr);
  for (int p = 1; p <= 4; ++p) EXPECT_NE(g_EquipMenus[p - 1], nullptr) << p;
  EXPECT_EQ(g_EquipMenus[4], nullptr);
  EXPECT_EQ(m->frame.x, 158);
  EXPECT_EQ(m->frame.y, 40);
  EXPECT_EQ(g_EquipMenus[3]->frame.x, 478);  // slot 3
  EXPECT_TRUE(m->frame.flags & FRAME_HIDDEN);
  EXPECT_EQ(m->closeTime, 1u);
  EXPECT_STREQ(m->items[0].text, "Sword");
  EXPECT_STREQ(m->items[1].text, "None");
  // A row's value is the id of the worn item, and 0 stands for none.
  EXPECT_EQ(m->items[0].value, 5u);
  ASSERT_NE(g_ItemPopup, nullptr);
  DrawFrame();
  EXPECT_EQ(g_ScriptMenu, g_EquipMenus[0]) << "the first drawn becomes the script menu";
  Dump("team_view");

  ClearSounds();
  ClickRow(m, 0);
  IMenu* list = g_EquipList;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(Played("se001"));
  EXPECT_EQ(g_ScriptMenu, list);
  EXPECT_EQ(list->frame.x, 0);
  EXPECT_EQ(list->frame.y, 0);
  // Row 0 takes the item off. The worn sword is not in stock and the boots belong to another slot,
  // so the axe is the one item offered.
  ASSERT_EQ(list->count, 2);
  EXPECT_STREQ(list->items[0].text, g_MessageText[71]);
  EXPECT_EQ(list->items[0].value, 0u);
  EXPECT_STREQ(list->items[1].text, "Axe");
  for (IMenu* e : g_EquipMenus) {
    if (e) {
      EXPECT_FALSE(e->frame.IsShown());
    }
  }
  DrawFrame();
  Dump("equip_list");

  ClickRow(list, 1);  // the axe
  EXPECT_EQ(g_EquipList, nullptr);
  EXPECT_EQ(g_ScriptMenu, m);
  EXPECT_STREQ(m->items[0].text, "Axe");
  // The row's cached picture is dropped, so the next draw has to render the new name.
  EXPECT_EQ(m->items[0].rendered, nullptr);
  // A swap moves both items: the sword returns to stock and the axe leaves it.
  EXPECT_EQ(GetItemCount(5), 1);
  EXPECT_EQ(GetItemCount(6), 0);
  for (IMenu* e : g_EquipMenus) {
    if (e) {
      EXPECT_TRUE(e->frame.IsShown());
    }
  }

  ClickRow(m, 0);
  ClickRow(g_EquipList, 0);  // unequip
  EXPECT_STREQ(m->items[0].text, "None");
  EXPECT_EQ(m->items[0].value, 0u);
  EXPECT_EQ(GetItemCount(6), 1);

  // The sword is taken away while its list is open: the equip is refused and the row stays.
  ClickRow(m, 0);
  list = g_EquipList;
  // With nothing worn there is no row for taking off, so the two rows are the sword and the axe,
  // both back in stock.
  ASSERT_EQ(list->count, 2);
  SetItemDirect(5, 0);
  ClearSounds();
  ClickRow(list, 0);
  EXPECT_TRUE(Played("se003"));
  EXPECT_STREQ(m->items[0].text, "None");

  ClearSounds();
  // A right press on one equipment menu closes the whole view, with the other menus and the
  // pop-up.
  EXPECT_FALSE(RightPress(m));
  EXPECT_TRUE(Played("se002"));
  for (IMenu* e : g_EquipMenus) EXPECT_EQ(e, nullptr);
  EXPECT_EQ(g_ItemPopup, nullptr);
  EXPECT_EQ(g_ScriptMenu, nullptr);
  EXPECT_FALSE(g_ScriptMenuOpen);
}

TEST_F(TeamViewTest, ASlotWithNothingToEquipShowsMessage70UntilTheNextClick) {
  OpenTeamView();
  IMenu* m = g_EquipMenus[1];
  ClearSounds();
  ClickRow(m, 1);  // no body armour is owned
  EXPECT_TRUE(Played("se003"));
  EXPECT_EQ(g_EquipList, nullptr);
  ASSERT_NE(g_MessageMenu, nullptr);
  EXPECT_STREQ(g_MessageMenu->items[0].text, "You have no items that can be equipped.");
  for (IMenu* e : g_EquipMenus) {
    if (e) {
      // While the message is up the menus' windows are disabled; the click at (5, 5), outside any
      // row, removes it and enables them again.
      EXPECT_FALSE(IsWindowEnabled(e->listWindow));
    }
  }
  DrawFrame();
  Dump("equip_nothing");
  AdventureOnMessage(window_, WM_LBUTTONDOWN, 0, At(5, 5));
  EXPECT_EQ(g_MessageMenu, nullptr);
  for (IMenu* e : g_EquipMenus)
    if (e) {
      EXPECT_TRUE(IsWindowEnabled(e->listWindow));
      EXPECT_TRUE(e->frame.IsShown());
      EXPECT_EQ(e->hover, -1);
    }
}

TEST_F(TeamViewTest, TheListAndThePopUpFindTheirPlaces) {
  OpenTeamView();
  // The list opens at the corner of the player's panel: player 2 is in slot 1, at (0, 160), and
  // player 4 in slot 3, at (320, 0). Rows 0 and 2 are used because stock exists for those slots.
  const struct {
    int player;  // slots 0..3 for players 1..4
    int row;
    LONG listX, listY;
  } lists[] = {{4, 2, 320, 0}, {1, 0, 0, 0}, {2, 0, 0, 160}};
  for (const auto& c : lists) {
    IMenu* m = g_EquipMenus[c.player - 1];
    ClickRow(m, c.row);
    ASSERT_NE(g_EquipList, nullptr) << c.player;
    EXPECT_EQ(g_EquipList->frame.x, c.listX);
    EXPECT_EQ(g_EquipList->frame.y, c.listY);
    RightPress(g_EquipList);
  }
  ASSERT_TRUE(SetPlayerArms(3, 6));  // the axe on player 3 (slot 2, y 320)
  // The axe was put on without going through a menu, so the view is opened again to fill its rows
  // anew.
  CloseTeamView();
  OpenTeamView();
  // The pop-up normally hangs 114 - 19 below the menu's y. For player 3 that is 360 + 95 = 455,
  // too low for a 480-line screen, so it moves up by 198 to 257.
  const struct {
    int player;
    LONG x, y;
    bool twoLines;
  } popups[] = {{1, 158, 40 + 114 - 19, false}, {3, 158, 360 + 114 - 19 - 198, true}};
  for (const auto& c : popups) {
    IMenu* m = g_EquipMenus[c.player - 1];
    HoverRow(m, 0);
    ASSERT_TRUE(g_ItemPopup->frame.IsShown()) << c.player;
    EXPECT_EQ(g_ItemPopup->frame.x, c.x);
    EXPECT_EQ(g_ItemPopup->frame.y, c.y);
    DrawFrame();
    Dump(c.twoLines ? "popup_two_lines" : "popup_one_line");
    const LONG px = c.x + 26, py = c.y;
    // A one-line description sits in the middle band and leaves the bands above and below empty; a
    // description split at "*" reaches into both.
    const int upper = InkIn(DD_GetBackBuffer(), px, py + 20, px + 120, py + 27, 0xffffff);
    const int lower = InkIn(DD_GetBackBuffer(), px, py + 46, px + 120, py + 52, 0xffffff);
    EXPECT_EQ(upper > 0, c.twoLines) << c.player;
    EXPECT_EQ(lower > 0, c.twoLines) << c.player;
    EXPECT_GT(InkIn(DD_GetBackBuffer(), px, py + 28, px + 120, py + 44, 0xffffff), 0);
  }
  HoverRow(g_EquipMenus[1], 0);  // nothing worn: no pop-up
  EXPECT_FALSE(g_ItemPopup->frame.IsShown());
}

// ---- team change ----

class TeamScreenTest : public MenuTest {
 protected:
  void Open(int available = 5) {
    NewGame(available);
    DrawTeamScreen();
    // The screen is drawn directly here, so the modal count that closing brings back to 0 is set
    // by hand.
    g_ModalCount = 1;
    g_GameMode = 1;
    ScriptRun(0);  // the hint and the faces show, as on the adventure's next frame
    DrawFrame();
  }
  static void Mouse(UINT message, int x, int y) { TeamScreenOnMessage(g_hWndMain, message, 0, At(x, y)); }
  static void Face(UINT message, int k) {
    // Aims at the centre of the rectangle where the sprite was last drawn, so a frame must be
    // drawn after faces are made or moved and before they are clicked.
    const RECT& r = g_TeamSprites[k]->drawn;
    Mouse(message, (int)(r.left + r.right) / 2, (int)(r.top + r.bottom) / 2);
  }
  static void Pick(int k) {
    Face(WM_MOUSEMOVE, k);
    Face(WM_LBUTTONDOWN, k);
  }
  static int Id(int k) { return g_TeamSprites[k] ? (int)g_TeamSprites[k]->user : -1; }
};

TEST_F(TeamScreenTest, PartyAndReserveFacesSwapMembers) {
  Open();
  ASSERT_TRUE(g_TeamScreenOpen);
  ASSERT_NE(g_TeamHint, 0u);
  // Places 0 to 2 are the party and the rest the reserve; with five members the sixth place has no
  // sprite.
  const int before[6] = {1, 2, 3, 4, 5, -1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Id(k), before[k]) << k;
  for (int k = 0; k < 3; ++k)
    for (int j = k + 1; j < 5; ++j) EXPECT_NE(g_TeamSprites[k], g_TeamSprites[j]) << "one sprite per face";
  INT x = 0, y = 0;
  float z = 0;
  g_TeamSprites[4]->GetScreenPos(&x, &y, &z);
  EXPECT_EQ(x, 412);
  EXPECT_EQ(y, 320);
  EXPECT_STREQ(g_TeamSprites[0]->GetAnimName(), "st_01a");
  Dump("team_screen");

  Face(WM_MOUSEMOVE, 0);
  EXPECT_EQ(g_TeamHover, g_TeamSprites[0]);
  EXPECT_GT(InkIn(g_AdventureBackground, 330, 170, 630, 310), 0) << "the detail panel";
  ClearSounds();
  Face(WM_LBUTTONDOWN, 0);
  ASSERT_NE(g_TeamPick, nullptr);
  EXPECT_TRUE(Played("se001"));
  EXPECT_STREQ(g_TeamPick->GetAnimName(), "st_01a");
  DrawFrame();
  Dump("team_pick");
  ClearSounds();
  Pick(3);  // place on reserve member 4
  EXPECT_TRUE(Played("se001"));
  EXPECT_EQ(g_TeamPick, nullptr);
  int a = 0, b = 0, c = 0;
  GetParty(&a, &b, &c);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  // The two members trade places and nobody else moves: 1 takes the reserve place that 4 had.
  const int after[5] = {4, 2, 3, 1, 5};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Id(k), after[k]) << k;
  EXPECT_TRUE(g_TeamSprites[3]->IsVisible());
  DrawFrame();
  Dump("team_swapped");
}

TEST_F(TeamScreenTest, RefusedPlacesAndClosingRules) {
  Open();
  // Refused are a reserve member on another reserve member, and a member on its own place in the
  // party or the reserve. The pick stays in hand after each refusal.
  const struct {
    int from, to;
  } refused[] = {{3, 4}, {1, 1}, {4, 4}};
  for (const auto& r : refused) {
    DrawFrame();
    Pick(r.from);
    ASSERT_NE(g_TeamPick, nullptr);
    ClearSounds();
    Face(WM_MOUSEMOVE, r.to);
    Face(WM_LBUTTONDOWN, r.to);
    EXPECT_TRUE(Played("se003")) << r.from << " on " << r.to;
    EXPECT_NE(g_TeamPick, nullptr);
    ClearSounds();
    Mouse(WM_RBUTTONDOWN, 0, 0);  // cancel the pick
    EXPECT_EQ(g_TeamPick, nullptr);
    EXPECT_TRUE(Played("se002"));
    EXPECT_TRUE(g_TeamScreenOpen);
  }
  // Party slot 3 moved to the reserve's empty place: the party may not close with a hole.
  SetParty(1, 2, 0);
  // The sprites still show the old party. The loop goes by reference so that the global array
  // itself is nulled before the screen is drawn again.
  for (ISprite*& s : g_TeamSprites) {
    if (s) s->Release();
    s = nullptr;
  }
  DrawTeamScreen();
  ClearSounds();
  Mouse(WM_RBUTTONDOWN, 0, 0);
  EXPECT_TRUE(Played("se003"));
  EXPECT_TRUE(g_TeamScreenOpen);
  SetParty(1, 2, 3);
  DrawTeamScreen();
  ClearSounds();
  Mouse(WM_RBUTTONDOWN, 0, 0);
  EXPECT_TRUE(Played("se002"));
  EXPECT_FALSE(g_TeamScreenOpen);
  EXPECT_EQ(g_ModalCount, 0);
  EXPECT_EQ(g_TeamHint, 0u);
  for (ISprite* s : g_TeamSprites) EXPECT_EQ(s, nullptr);
}

TEST(TeamGlow, RisesAndFallsEvery1440Milliseconds) {
  // The values fit 128 * |sin(a)| with a = t / 8 in whole degrees: 7 ms is still 0 degrees, 360 ms
  // is 45 and gives 90, and 1000000 ms is 125000 degrees, or 80 after half turns of 180, giving
  // 126.
  const struct {
    DWORD t;
    int alpha;
  } cases[] = {{0, 0}, {7, 0}, {360, 90}, {720, 128}, {1080, 90}, {1440, 0}, {1440 + 720, 128}, {1000000, 126}};
  for (const auto& c : cases) EXPECT_EQ(TeamGlowAlpha(c.t), c.alpha) << c.t;
}

// ---- growth ----

class GrowthTest : public MenuTest {
 protected:
  static void Mouse(UINT message, int x, int y) { GrowthScreenOnMessage(g_hWndMain, message, 0, At(x, y)); }
  // Ids count from 1 and take five entries each, so Button(2, 4) is entry 9.
  static ISprite* Button(int id, int stat) { return g_GrowthButtons[(id - 1) * 5 + stat]; }
  static POINT Centre(const ISprite* s) {
    return POINT{(s->drawn.left + s->drawn.right) / 2, (s->drawn.top + s->drawn.bottom) / 2};
  }
  void Show() {
    g_ModalCount = 1;
    g_GameMode = 1;
    ScriptRun(0);
    DrawFrame();
  }
  // Sends the whole click, as the release is what makes a stat grow. The frame afterwards
  // refreshes the drawn rectangles that the next press aims at.
  void Press(int id, int stat) {
    const POINT p = Centre(Button(id, stat));
    Mouse(WM_MOUSEMOVE, p.x, p.y);
    Mouse(WM_LBUTTONDOWN, p.x, p.y);
    Mouse(WM_MOUSEMOVE, p.x, p.y);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    DrawFrame();
  }
};

TEST_F(GrowthTest, PressesSpendCreditUntilStatsOrCreditRunOut) {
  NewGame(4);
  // Player 1 is one point below the limit of 25 with one credit; player 2 has a full defence and
  // two credits. Hence the gap in player 2's row, and no buttons for players 3 and 4, who have no
  // credit.
  g_Players[0].strength = 24;
  AddPlayerCredit(1, 1);
  g_Players[1].defence = 25;
  AddPlayerCredit(2, 2);
  ASSERT_TRUE(OpenGrowthScreen());
  EXPECT_EQ(Var(VAR_SELECT), 0);
  const bool made[4][5] = {{1, 1, 1, 1, 1}, {1, 0, 1, 1, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  for (int id = 1; id <= 4; ++id)
    for (int s = 0; s < 5; ++s) EXPECT_EQ(Button(id, s) != nullptr, made[id - 1][s]) << id << " " << s;
  INT x = 0, y = 0;
  float z = 0;
  Button(2, 4)->GetScreenPos(&x, &y, &z);
  EXPECT_EQ(x, 153);
  // Player 2's panel starts at 160, and guts is stat 4, so 4 * 18 = 72 below the first button.
  EXPECT_EQ(y, 160 + 69 + 72);
  EXPECT_STREQ(Button(2, 4)->GetAnimName(), "guts0");
  Show();
  Dump("growth");

  Press(1, 0);
  EXPECT_EQ(g_Players[0].strength, 25);
  EXPECT_EQ(g_Players[0].credit, 0);
  // The last credit is gone, so all five buttons go, not just the one for the full stat.
  for (int s = 0; s < 5; ++s) EXPECT_EQ(Button(1, s), nullptr) << s;
  Press(2, 2);
  EXPECT_EQ(g_Players[1].dexterity, 6);
  EXPECT_EQ(g_Players[1].credit, 1);
  EXPECT_NE(Button(2, 3), nullptr);
  EXPECT_STREQ(Button(2, 2)->GetAnimName(), "dexa");
  Dump("growth_pressed");

  ClearSounds();
  Mouse(WM_RBUTTONDOWN, 0, 0);
  EXPECT_EQ(Var(VAR_SELECT), 2) << "closed with points left";
  EXPECT_FALSE(g_GrowthScreenOpen);
  EXPECT_EQ(g_ModalCount, 0);
  for (ISprite* s : g_GrowthButtons) EXPECT_EQ(s, nullptr);
}

TEST_F(GrowthTest, NobodyWithCreditGivesSelectOneAndAClosedScreenKeepsIt) {
  NewGame(3);
  ASSERT_TRUE(OpenGrowthScreen());
  EXPECT_EQ(Var(VAR_SELECT), 1);
  for (ISprite* s : g_GrowthButtons) EXPECT_EQ(s, nullptr);
  // Nothing was open to close, so the press must not turn the 1 into the 2 that closing with
  // points left gives.
  Mouse(WM_RBUTTONDOWN, 0, 0);
  EXPECT_EQ(Var(VAR_SELECT), 1);
}

TEST_F(GrowthTest, LabelsShowThePressWhileTheCursorStaysOnTheButton) {
  NewGame(1);
  AddPlayerCredit(1, 3);
  ASSERT_TRUE(OpenGrowthScreen());
  Show();
  ISprite* b = Button(1, 1);
  const POINT p = Centre(b);
  Mouse(WM_MOUSEMOVE, p.x, p.y);
  Mouse(WM_LBUTTONDOWN, p.x, p.y);
  Mouse(WM_MOUSEMOVE, p.x, p.y);
  EXPECT_STREQ(b->GetAnimName(), "defb");
  // Off the button the label falls back to "defa", though the press is still held and "defb"
  // returns with the cursor.
  Mouse(WM_MOUSEMOVE, 600, 470);
  EXPECT_STREQ(b->GetAnimName(), "defa");
  Mouse(WM_MOUSEMOVE, p.x, p.y);
  EXPECT_STREQ(b->GetAnimName(), "defb");
  // Held over a few frames, then released on the button: it grows.
  for (int i = 0; i < 3; ++i) DrawFrame(100);
  Mouse(WM_MOUSEMOVE, p.x, p.y);
  Mouse(WM_LBUTTONUP, p.x, p.y);
  EXPECT_EQ(g_Players[0].defence, 6);
  EXPECT_STREQ(b->GetAnimName(), "defa");
  Mouse(WM_MOUSEMOVE, p.x, p.y);
  Mouse(WM_LBUTTONDOWN, p.x, p.y);
  Mouse(WM_MOUSEMOVE, 600, 470);
  Mouse(WM_LBUTTONUP, 600, 470);  // released elsewhere: nothing grows
  EXPECT_EQ(g_Players[0].defence, 6);
  EXPECT_EQ(g_GrowthPressed, nullptr);
  EXPECT_EQ(g_Players[0].credit, 2);
}

}  // namespace
