// Member status panels drawn into the adventure background: the panel sprite, status icon,
// face, digits and stat bars, the six-panel status screen and the team view with one equipment
// menu per member, its equipment list and the item description pop-up.
#include <cstdio>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/messages.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "scenario/adventure_state.h"
#include "scenario/menus.h"
#include "ui/frame.h"
#include "ui/menu.h"

// Paints member panels onto the shared adventure background and runs the equipment menus laid over
// them. DrawPanels refreshes g_PlayerViews, then fills the slots with available members in id
// order and pads the rest with empty panels. In the team view a panel also gets a menu of three
// worn items; clicking a row disables these menus and opens a list of fitting items, whose handler
// equips or removes and then hands control back. Hovering a row with an item moves the shared
// pop-up there. The menus carry their context in closeTime and user, and g_ScriptMenu must be
// cleared or replaced whenever its menu is deleted.
PlayerView g_PlayerViews[PLAYER_COUNT];
ISprite* g_PanelSprite = nullptr;
ISprite* g_PanelDigits = nullptr;
IDDSurface* g_PanelGauge = nullptr;
// Indexed by player id - 1, not by panel slot; null where that player has no menu.
IMenu* g_EquipMenus[PLAYER_COUNT] = {};
IMenu* g_EquipList = nullptr;
// Holds the g_ScriptMenu value from before an equipment list opened, so that CloseEquipList can
// put it back.
IMenu* g_PrevEquipMenu = nullptr;
IMenu* g_ItemPopup = nullptr;

namespace {

constexpr int kPanelWidth = 320;
constexpr int kPanelHeight = 160;
constexpr int kStatBarMax = PLAYER_STAT_MAX;
constexpr int kSegmentWidth = 4;
constexpr int kSegmentHeight = 9;
// Segments 4 wide placed every 5 pixels leave a one-pixel gap, so a full bar of 25 spans 24 * 5 +
// 4 = 124 pixels.
constexpr int kSegmentStep = 5;

struct StatusIcon {
  uint16_t bit;
  const char* label;
};
// Tested in this order: the first set bit shows.
const StatusIcon kStatusIcons[] = {{0x40, "stone"}, {0x20, "ice"},   {0x10, "heart"},
                                   {0x08, "question"}, {0x02, "sleep"}, {0x04, "poison"}};

// The texture mode is a global setting: it is 0 just for this load and is put back before the
// result is checked, so a failed load restores it too.
ISprite* LoadPanelSprite(const char* name) {
  const DWORD old = SetSpriteTextureMode(0);
  ISprite* s = LoadSprite(name, 1);
  SetSpriteTextureMode(old);
  if (s) s->SetBlendMode(SPRITE_BLEND_ANTI);
  return s;
}

// Draws one label of a sprite at a place of the background; the sprite stays hidden.
void DrawLabel(ISprite* s, const char* label, int x, int y) {
  // A missing sprite, background or label costs just this one drawing; callers need no checks of
  // their own.
  if (!s || !g_AdventureBackground) return;
  if (!s->SetAnimation(label, SPRITE_ANIMATING, 0)) return;
  s->SetScreenPos(x, y, 0.0f);
  s->Draw(g_AdventureBackground);
}

BOOL EnsureBackground() {
  if (g_AdventureBackground) return TRUE;
  if (DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_AdventureBackground) < 0 || !g_AdventureBackground) {
    g_AdventureBackground = nullptr;
    return FALSE;
  }
  // Filled just once, at creation; later calls keep what has already been drawn.
  g_AdventureBackground->Fill(nullptr, 0);
  return TRUE;
}

// The row keeps the pointer and not a copy, so the text must outlive it; item names and message
// texts do. The surface rendered from the old text is released, since it would no longer match.
void SetRowText(IMenu* menu, int row, const char* text, UINT_PTR value) {
  if (!menu || row < 0 || row >= menu->count) return;
  MenuItem& item = menu->items[row];
  item.text = const_cast<char*>(text);
  item.value = value;
  SafeReleaseSurface(&item.rendered);
}

// Disabling and enabling again resets every equipment menu's hover and pressed rows.
void ResetEquipMenus() {
  for (IMenu* m : g_EquipMenus)
    if (m) {
      m->Enable(0);
      m->Enable(1);
    }
}

void DeleteEquipMenus() {
  for (IMenu*& m : g_EquipMenus) {
    if (g_ScriptMenu == m) g_ScriptMenu = nullptr;
    if (m) IMenu::Delete(m);
    m = nullptr;
  }
}

// With players 1, 3 and 4 available, slots 0 to 2 show them and the remaining slots are drawn
// empty through id 0. Available players beyond PANEL_SLOTS are not drawn.
void DrawPanels(BOOL withEquipment) {
  FillPlayerViews();
  int slot = 0;
  for (int id = 1; id <= PLAYER_COUNT && slot < PANEL_SLOTS; ++id)
    if (GetVaryParty(id)) DrawMemberPanel(slot++, id, withEquipment);
  while (slot < PANEL_SLOTS) DrawMemberPanel(slot++, 0, withEquipment);
  g_AdventureRedraw = 1;
}

}  // namespace

void FillPlayerViews() { GetPlayerStatus(g_PlayerViews); }

BOOL MenuFadeOrTransition() { return g_ScreenFadeKind || g_TransitionKind; }

void SetMenuCursor(int resource) { SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(resource))); }

// Right and bottom are exclusive: with drawn.left 10 and drawn.right 20, x = 19 is inside and x =
// 20 is not.
BOOL SpriteHolds(const ISprite* s, LONG x, LONG y) {
  return s && s->file && x >= s->drawn.left && x < s->drawn.right && y >= s->drawn.top && y < s->drawn.bottom;
}

void NudgeMenuCursor() {
  POINT p;
  if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
}

// Loads just what is still null, so DrawMemberPanel can call it for each panel at little cost, and
// a resource that failed is tried again on the next call.
BOOL LoadPanelResources() {
  if (!g_PanelSprite) g_PanelSprite = LoadPanelSprite("grow.spk");
  if (!g_PanelDigits) g_PanelDigits = LoadPanelSprite("system2.spk");
  if (!g_PanelGauge) {
    if (DD_LoadBitmap(ResolvePath(PATH_BMP, "gauge"), 0, &g_PanelGauge) < 0 || !g_PanelGauge)
      g_PanelGauge = nullptr;
    else
      g_PanelGauge->SetColorKeyRGB(0);
  }
  return g_PanelSprite && g_PanelDigits && g_PanelGauge;
}

void ReleasePanelResources() {
  if (g_PanelSprite) g_PanelSprite->Release();
  if (g_PanelDigits) g_PanelDigits->Release();
  g_PanelSprite = g_PanelDigits = nullptr;
  SafeReleaseSurface(&g_PanelGauge);
}

// The out buffer must hold 16 bytes. Kind c is for HP below 1, b for HP under a tenth of the
// maximum or any status bit besides STATUS_DOWN, a otherwise. For player 3 with 100 max HP, 0 HP
// gives st_03c, 9 gives st_03b (90 < 100) and 10 gives st_03a.
void PanelFaceLabel(int playerId, char* out) {
  const PlayerView* v = playerId >= 1 && playerId <= PLAYER_COUNT ? &g_PlayerViews[playerId - 1] : nullptr;
  char kind = 'a';
  if (v && v->hp < 1)
    kind = 'c';
  else if (v && (v->hp * 10 < v->maxHp || (v->status & ~STATUS_DOWN)))
    kind = 'b';
  std::snprintf(out, 16, "st_%02d%c", playerId & 0xff, kind);
}

// Each character advances 9 pixels, even a blank that draws nothing, so numbers padded by %3d stay
// in their columns.
void DrawPanelDigits(int x, int y, const char* text) {
  for (const char* c = text; *c; ++c, x += 9) {
    char label[4] = {'H', *c, 0, 0};
    if (*c == '/')
      DrawLabel(g_PanelDigits, "SLASH", x, y);
    else if (*c >= '0' && *c <= '9')
      DrawLabel(g_PanelDigits, label, x, y);
  }
}

// Spreads the whole gauge image over the value's segments, so short and long bars both run through
// its full width. For a gauge 100 wide and value 10, segment 3 takes source columns 30 to 38; at
// value 25 it takes 12 to 15. Zero or less draws nothing.
void DrawStatBar(int x, int y, int value) {
  if (!g_PanelGauge || !g_AdventureBackground) return;
  const int n = value > kStatBarMax ? kStatBarMax : value;
  const LONG w = (LONG)g_PanelGauge->width;
  for (int i = 0; i < n; ++i) {
    RECT src = {i * w / n, 0, (i + 1) * w / n - (n < kStatBarMax ? 1 : 0), kSegmentHeight};
    if (i == 0) src.left = 0, src.right = 5;
    // A narrow gauge can leave a slice empty after the integer division and the subtracted column;
    // one pixel is taken instead. The next line keeps the slice inside the surface, because Blt
    // rejects a source rectangle that reaches beyond it.
    if (src.right <= src.left) src.right = src.left + 1;
    if (src.right > w) src.right = w;
    RECT dest = {x + i * kSegmentStep, y, x + i * kSegmentStep + kSegmentWidth, y + kSegmentHeight};
    g_AdventureBackground->Blt(&dest, g_PanelGauge, &src, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
  }
}

// An id of 0 or below, or one without a record, gives message 69, the text for an empty equipment
// slot. The pointer leads into the table, so nothing is to be freed.
const char* EquipText(int item) {
  const ItemRecord* r = item > 0 ? GetItemRecord(item) : nullptr;
  return r ? r->name : g_MessageText[69];
}

// Reads g_PlayerViews as it stands, so FillPlayerViews must run first.
void DrawMemberPanel(int slot, int p, BOOL withEquipment) {
  if (slot < 0 || slot >= PANEL_SLOTS) return;
  // Slots run down the left column and then the right: slot 4 lands at x = 320, y = 160.
  const int x = (slot / 3) * kPanelWidth, y = (slot % 3) * kPanelHeight;
  if (!EnsureBackground()) return;
  LoadPanelResources();
  // The range is tested before GetVaryParty, which would log a failure for the id 0 that marks an
  // empty slot.
  const BOOL member = p >= 1 && p <= PLAYER_COUNT && GetVaryParty(p);
  DrawLabel(g_PanelSprite, !member ? "grow3" : withEquipment ? "grow5" : "grow", x, y);
  if (!member) return;
  const PlayerView& v = g_PlayerViews[p - 1];
  for (const StatusIcon& icon : kStatusIcons)
    if (v.status & icon.bit) {
      DrawLabel(g_PanelSprite, icon.label, x + 122, y + 22);
      break;
    }
  char text[24];
  PanelFaceLabel(p, text);
  DrawLabel(g_PanelSprite, text, x, y);
  std::snprintf(text, sizeof text, "%2d", v.level);
  DrawPanelDigits(x + 182, y + 19, text);
  std::snprintf(text, sizeof text, "%2d", v.credit);
  DrawPanelDigits(x + 182, y + 42, text);
  std::snprintf(text, sizeof text, "%3d/%3d", v.hp, v.maxHp);
  DrawPanelDigits(x + 246, y + 19, text);
  std::snprintf(text, sizeof text, "%3d/%3d", v.mp, v.maxMp);
  DrawPanelDigits(x + 246, y + 42, text);
  if (!withEquipment) {
    const int16_t stats[5] = {v.strength, v.defence, v.dexterity, v.vitality, v.guts};
    for (int i = 0; i < 5; ++i) DrawStatBar(x + 181, y + 64 + 18 * i, stats[i]);
    return;
  }
  int worn[3] = {0, 0, 0};
  GetPlayerArms(p, &worn[0], &worn[1], &worn[2]);
  MenuItem rows[3];
  // The row's value is the worn item id; ShowItemPopup takes 0 as nothing to describe, so an empty
  // slot shows no pop-up.
  for (int r = 0; r < 3; ++r) MenuItem_Init(&rows[r], const_cast<char*>(EquipText(worn[r])), 0, ROW_WHITE, (UINT_PTR)worn[r]);
  IMenu*& menu = g_EquipMenus[p - 1];
  // Redrawing a panel replaces its menu. g_ScriptMenu is cleared first so that it never points at
  // the deleted one; the next equipment menu to be drawn claims it.
  if (menu) {
    if (g_ScriptMenu == menu) g_ScriptMenu = nullptr;
    IMenu::Delete(menu);
  }
  menu = IMenu::New(g_hWndMain, x + 158, y + 40, 11, 3, 3, rows, EquipMenuHandler);
  if (menu) {
    menu->frame.SetColor(0xffffff);
    menu->frame.flags |= FRAME_HIDDEN;
    // closeTime serves as storage for the player id, which both the equipment handler and the list
    // handler read back.
    menu->closeTime = (DWORD)p;
  }
}

void DrawStatusPanels() {
  DrawPanels(FALSE);
  // The panels are now pixels in the background, so their sources can go; the next draw loads them
  // again.
  ReleasePanelResources();
}

void OpenTeamView() {
  DrawPanels(TRUE);
  CreateItemPopup();
}

void RefreshEquipMenus() { ResetEquipMenus(); }

BOOL EquipMenuHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_CREATED:
      g_ScriptMenuOpen = 1;
      return TRUE;
    case MENU_BEFORE_DRAW:
      // A hidden equipment menu (its list is open) shows nothing of itself.
      if (MenuFadeOrTransition() || !menu->frame.IsShown()) return FALSE;
      if (!g_ScriptMenu) g_ScriptMenu = menu;
      return TRUE;
    case MENU_HOVER:
      ShowItemPopup(menu);
      return TRUE;
    case MENU_LEFT_CLICK: {
      // The hovered row is the equipment slot: 0 arm, 1 body, 2 leg. It is read before the menus
      // are disabled and put back afterwards, because the disabling can reset it.
      const int r = menu->hover;
      if (r < 0 || r > 2) return TRUE;
      const int p = (int)menu->closeTime;
      for (IMenu* m : g_EquipMenus)
        if (m) m->Enable(0);
      menu->hover = r;
      // Room for 100 rows, while at most 99 are used: one removal row and the ids 1 to 98.
      MenuItem rows[ITEM_ID_COUNT + 1];
      int n = 0;
      int worn[3] = {0, 0, 0};
      GetPlayerArms(p, &worn[0], &worn[1], &worn[2]);
      // The removal row appears only when something is worn; its value 0 is how EquipListHandler
      // recognises it.
      if (worn[r]) MenuItem_Init(&rows[n++], const_cast<char*>(g_MessageText[71]), 0, ROW_WHITE, 0);
      for (int id = 1; id < ITEM_ID_COUNT; ++id) {
        const ItemRecord* rec = GetItemCount(id) > 0 ? GetItemRecord(id) : nullptr;
        // For equipment records, amount holds the slot the item fits, so it is compared with the
        // clicked row.
        if (rec && rec->kind == ITEM_KIND_EQUIPMENT && rec->amount == r)
          MenuItem_Init(&rows[n++], const_cast<char*>(rec->name), 0, ROW_WHITE, (UINT_PTR)id);
      }
      // Nothing is worn and no owned item fits. The equipment menus remain disabled on this path;
      // RefreshEquipMenus enables them again.
      if (n == 0) {
        PlayMenuSound("se003");
        if (g_MessageMenu) IMenu::Delete(g_MessageMenu);
        g_MessageMenu = IMenu::ShowMessage(g_hWndMain, -1, -1, g_MessageText[70], 0);
        return TRUE;
      }
      PlayMenuSound("se001");
      // Snaps the list to the corner of the member's panel: a menu at (478, 200), in slot 4, gives
      // (320, 160).
      const LONG lx = menu->frame.x > 319 ? 320 : 0;
      const LONG ly = (menu->frame.y / 160) * 160;
      IMenu* list = IMenu::New(g_hWndMain, lx, ly, 12, 5, n, rows, EquipListHandler);
      if (list) {
        // The equipment menu is pointer-sized; the row and the player are read from it.
        list->user = reinterpret_cast<UINT_PTR>(menu);
        list->closeTime = (DWORD)r;
      } else {
        // Without a list nothing else would enable the menus disabled above.
        ResetEquipMenus();
      }
      if (g_ItemPopup) g_ItemPopup->Enable(0);
      return TRUE;
    }
    case MENU_RIGHT_DOWN:
      // Deletes the menu that is being handled, so it must not be touched after this call.
      CloseTeamView();
      g_ScriptMenuOpen = 0;
      g_ScriptMenu = nullptr;
      PlayMenuSound("se002");
      return FALSE;
    default:
      return TRUE;
  }
}

namespace {

// Deletes the list, so the caller must have read its rows, user and closeTime beforehand. The
// former script menu returns before the equipment menus are enabled again.
void CloseEquipList(IMenu* list, BOOL sound) {
  if (g_EquipList == list) g_EquipList = nullptr;
  IMenu::Delete(list);
  g_ScriptMenu = g_PrevEquipMenu;
  g_PrevEquipMenu = nullptr;
  ResetEquipMenus();
  if (sound) PlayMenuSound("se002");
  if (g_ItemPopup) g_ItemPopup->Enable(0);
}

}  // namespace

BOOL EquipListHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_CREATED:
      g_PrevEquipMenu = g_ScriptMenu;
      g_ScriptMenu = menu;
      g_EquipList = menu;
      return TRUE;
    case MENU_HOVER:
      ShowItemPopup(menu);
      return TRUE;
    case MENU_LEFT_CLICK: {
      if (menu->hover < 0 || menu->hover >= menu->count) return TRUE;
      IMenu* equip = reinterpret_cast<IMenu*>(menu->user);
      const int r = (int)menu->closeTime;
      const int item = (int)menu->items[menu->hover].value;
      const int p = equip ? (int)equip->closeTime : 0;
      // Removal is passed as a negative slot: row 0, 1 or 2 becomes -1, -2 or -3.
      const BOOL done = item == 0 ? SetPlayerArms(p, -(r + 1)) : SetPlayerArms(p, item);
      // A refused equip leaves the row showing what is worn.
      if (done) SetRowText(equip, r, item == 0 ? g_MessageText[69] : EquipText(item), (UINT_PTR)item);
      PlayMenuSound(done ? "se001" : "se003");
      CloseEquipList(menu, FALSE);
      return FALSE;
    }
    case MENU_RIGHT_DOWN:
      CloseEquipList(menu, TRUE);
      return FALSE;
    default:
      return TRUE;
  }
}

// The list goes first because its user field points at an equipment menu. The saved script menu is
// dropped too, since it may be one of those about to be deleted.
void CloseTeamView() {
  if (g_EquipList) {
    if (g_ScriptMenu == g_EquipList) g_ScriptMenu = nullptr;
    IMenu::Delete(g_EquipList);
    g_EquipList = nullptr;
  }
  g_PrevEquipMenu = nullptr;
  DeleteEquipMenus();
  DeleteItemPopup();
}

// ---- the item description pop-up ----

void CreateItemPopup() {
  DeleteItemPopup();
  MenuItem row;
  MenuItem_Init(&row, nullptr, MENUITEM_DISABLED, 0, 0);
  g_ItemPopup = IMenu::New(g_hWndMain, 0, 0, 26, 1, 1, &row, ItemPopupHandler);
  if (g_ItemPopup) {
    // closeTime holds the id of the item to describe; 0 means none and keeps the pop-up from being
    // drawn.
    g_ItemPopup->closeTime = 0;
    g_ItemPopup->Enable(0);
  }
}

void DeleteItemPopup() {
  if (g_ItemPopup) IMenu::Delete(g_ItemPopup);
  g_ItemPopup = nullptr;
}

void ShowItemPopup(IMenu* menu) {
  if (!g_ItemPopup) return;
  const BOOL hovered = menu && menu->hover >= 0 && menu->hover < menu->count && menu->items[menu->hover].value;
  if (MenuFadeOrTransition() || !hovered) {
    g_ItemPopup->Enable(0);
    return;
  }
  IFrame& f = g_ItemPopup->frame;
  LONG x = menu->frame.x;
  if (x + f.width * 26 > 640) x = 640 - f.width * 26;
  // Places the pop-up by the lower end of the menu: a frame height of 3 puts it 3 * 38 - 19 = 95
  // pixels below the top with a hidden frame, 76 with a visible one. Near the screen's bottom it
  // moves up by 198, so 450 becomes 252.
  LONG y = menu->frame.y + menu->frame.height * 38 - ((menu->frame.flags & FRAME_HIDDEN) ? 19 : 38);
  if (y + 38 >= 480) y -= 198;
  f.x = x;
  f.y = y;
  // The list window follows the frame, so the pop-up never catches clicks at its old place.
  if (g_ItemPopup->listWindow)
    MoveWindow(g_ItemPopup->listWindow, x + 20, y + 24, f.width * 20, f.height * 24, FALSE);
  g_ItemPopup->closeTime = (DWORD)menu->items[menu->hover].value;
  g_ItemPopup->Enable(1);
}

BOOL ItemPopupHandler(IMenu* menu, int event, int, UINT_PTR) {
  if (event == MENU_BEFORE_DRAW) return !MenuFadeOrTransition() && menu->frame.IsShown() && menu->closeTime != 0;
  if (event != MENU_AFTER_DRAW) return TRUE;
  const ItemRecord* rec = GetItemRecord((int)menu->closeTime);
  IDDSurface* back = DD_GetBackBuffer();
  if (!rec || !back) return TRUE;
  char line1[DESCRIPTION_SIZE + 1], line2[DESCRIPTION_SIZE + 1];
  // Both buffers have the same size, so the one limit passed holds for either line.
  SplitDescription(rec->description, DESCRIPTION_SIZE, line1, line2, sizeof line1);
  const LONG x = menu->frame.x + 26, y = menu->frame.y;
  // Two lines sit at 20 and 36, a single one midway at 28. The text goes through %s so that a
  // percent sign in a description is not read as a format.
  if (line2[0]) {
    DrawShadowText(x, y + 20, back, &g_TextFont, 16, ROW_WHITE, "%s", line1);
    DrawShadowText(x, y + 36, back, &g_TextFont, 16, ROW_WHITE, "%s", line2);
  } else {
    DrawShadowText(x, y + 28, back, &g_TextFont, 16, ROW_WHITE, "%s", line1);
  }
  return TRUE;
}
