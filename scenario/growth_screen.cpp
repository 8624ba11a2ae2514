// The growth screen: the six status panels with a button per stat for every member that has
// credit; a press raises the stat by one, spends one credit and draws the panel again.
#include <cstring>

#include "core/app_globals.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "scenario/adventure_state.h"
#include "scenario/scenario_calls.h"
#include "scenario/menus.h"

// Lets the player raise stats by pressing buttons held in g_GrowthButtons at (id - 1) * 5 + stat,
// so the place in the array alone tells whose stat a button raises. OpenGrowthScreen draws the
// panels and loads the buttons, the message handler tracks hover and press, and a release over the
// pressed button runs Grow. VAR_SELECT is 0 after opening with buttons and 1 without; closing
// while buttons remain makes it 2.
ISprite* g_GrowthHover = nullptr;
ISprite* g_GrowthPressed = nullptr;

namespace {

constexpr int kStats = 5;
constexpr int kGrowthPlayers = 6;
const char* const kButtonLabels[kStats] = {"str0", "def0", "dex0", "vit0", "guts0"};

int16_t* StatOf(PlayerView& v, int stat) {
  int16_t* stats[kStats] = {&v.strength, &v.defence, &v.dexterity, &v.vitality, &v.guts};
  return stats[stat];
}

// The button's label with its last character replaced ("str0" -> "stra").
void SetButtonState(ISprite* button, char state) {
  char label[32];
  const char* name = button->GetAnimName();
  size_t n = 0;
  while (n < sizeof label - 1 && name[n]) ++n;
  std::memcpy(label, name, n);
  label[n] = 0;
  // Keeps the animation from restarting on every mouse move while the state is unchanged.
  if (n == 0 || label[n - 1] == state) return;
  label[n - 1] = state;
  // The flags passed to SetAnimation include SPRITE_VISIBLE, so a button that was hidden has to be
  // hidden again.
  const DWORD visible = button->IsVisible();
  button->SetAnimation(label, SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
  if (!visible) button->SetVisible(0);
}

int ButtonIndex(const ISprite* button) {
  for (int i = 0; i < kGrowthPlayers * kStats; ++i)
    if (g_GrowthButtons[i] == button) return i;
  return -1;
}

void ReleaseButton(int i) {
  // Hover is dropped before the release so that it cannot point at a freed button. g_GrowthPressed
  // is not handled here; callers clear it.
  if (g_GrowthButtons[i] == g_GrowthHover) g_GrowthHover = nullptr;
  if (g_GrowthButtons[i]) g_GrowthButtons[i]->Release();
  g_GrowthButtons[i] = nullptr;
}

ISprite* ButtonAt(LONG x, LONG y) {
  for (ISprite* s : g_GrowthButtons)
    if (SpriteHolds(s, x, y)) return s;
  return nullptr;
}

// Does not test credit or the maximum itself: a button exists only while both allow a press, which
// the releases at the end keep true.
void Grow(ISprite* button) {
  const int i = ButtonIndex(button);
  if (i < 0) return;
  // Index 13 gives id 3 and stat 3, vitality.
  const int id = i / kStats + 1, stat = i % kStats;
  PlayerView& v = g_PlayerViews[id - 1];
  ++*StatOf(v, stat);
  --v.credit;
  SetPlayerStatus(g_PlayerViews);
  INT x = 0, y = 0;
  float z = 0;
  button->GetScreenPos(&x, &y, &z);
  // Recovers the panel slot from the button's place, since buttons sit 69 to 141 down a row of
  // 160. A button at (473, 461) gives 1 * 3 + 2 = slot 5.
  DrawMemberPanel((x / 320) * 3 + y / 160, id, 0);
  g_AdventureRedraw = 1;
  // Must come before the releases below, which may free this button.
  SetButtonState(button, 'a');
  g_GrowthPressed = nullptr;
  if (*StatOf(v, stat) >= PLAYER_STAT_MAX) ReleaseButton(i);
  if (v.credit <= 0)
    for (int s = 0; s < kStats; ++s) ReleaseButton((id - 1) * kStats + s);
  NudgeMenuCursor();
}

}  // namespace

BOOL OpenGrowthScreen() {
  FillPlayerViews();
  SafeReleaseSurface(&g_AdventureBackground);
  DrawStatusPanels();
  BOOL made = FALSE;
  int slot = 0;
  for (int id = 1; id <= kGrowthPlayers; ++id) {
    if (!GetVaryParty(id)) continue;
    const int column = slot / 3, row = slot % 3;
    // Counted before the credit test, so a member without credit still takes up a panel and later
    // buttons stay beside their own.
    ++slot;
    PlayerView& v = g_PlayerViews[id - 1];
    if (v.credit <= 0) continue;
    for (int stat = 0; stat < kStats; ++stat) {
      if (*StatOf(v, stat) >= PLAYER_STAT_MAX) continue;
      const DWORD old = SetSpriteTextureMode(0);
      ISprite* s = LoadSprite("grow.spk", 1);
      SetSpriteTextureMode(old);
      ISprite*& entry = g_GrowthButtons[(id - 1) * kStats + stat];
      if (entry) entry->Release();
      entry = s;
      if (!s) continue;
      s->SetBlendMode(SPRITE_BLEND_ANTI);
      s->SetAnimation(kButtonLabels[stat], SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
      s->SetScreenPos(column * 320 + 153, row * 160 + 69 + 18 * stat, 0.0f);
      s->SetVisible(0);
      made = TRUE;
    }
  }
  g_ScriptVars[VAR_SELECT] = made ? 0 : 1;
  g_GrowthScreenOpen = 1;
  return 1;
}

void CloseGrowthScreen() {
  // A second call must not lower g_ModalCount again.
  if (!g_GrowthScreenOpen) return;
  BOOL left = FALSE;
  for (int i = 0; i < kGrowthPlayers * kStats; ++i) {
    if (g_GrowthButtons[i]) left = TRUE;
    ReleaseButton(i);
  }
  if (left) g_ScriptVars[VAR_SELECT] = 2;
  g_TeamHint = 0;
  g_GrowthPressed = g_GrowthHover = nullptr;
  g_GrowthScreenOpen = 0;
  ReleasePanelResources();
  if (g_ModalCount > 0) --g_ModalCount;
}

LRESULT GrowthScreenOnMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (MenuFadeOrTransition()) return 0;
  switch (message) {
    case WM_PAINT:
      if (DD_IsFullScreen()) g_AdventureRedraw = 1;
      return 1;
    case WM_MOUSEMOVE:
      g_GrowthHover = ButtonAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (g_GrowthPressed) SetButtonState(g_GrowthPressed, g_GrowthPressed == g_GrowthHover ? 'b' : 'a');
      SetMenuCursor(g_GrowthHover ? 106 : 123);
      return 0;
    case WM_LBUTTONDOWN:
      if (g_GrowthHover) {
        g_GrowthPressed = g_GrowthHover;
        // The press leaves the label alone; the mouse move this brings about switches it to 'b'.
        NudgeMenuCursor();
        PlayMenuSound("se001");
      }
      return 0;
    case WM_LBUTTONUP:
      // Letting go anywhere else cancels the press and spends nothing.
      if (g_GrowthPressed && g_GrowthPressed == g_GrowthHover)
        Grow(g_GrowthPressed);
      else if (g_GrowthPressed) {
        SetButtonState(g_GrowthPressed, 'a');
        g_GrowthPressed = nullptr;
      }
      return 0;
    case WM_RBUTTONDOWN:
      CloseGrowthScreen();
      PlayMenuSound("se002");
      return 0;
    default:
      return 1;
  }
}
