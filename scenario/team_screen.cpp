// The team change screen: the party's three panels and up to three reserve faces drawn into the
// adventure background, with live face sprites over them as click targets; picking a face and
// placing it on another swaps the two members.
#include <cmath>

#include "core/app_globals.h"
#include "media/sprite.h"
#include "platform/sys/clock.h"
#include "media/surface.h"
#include "scenario/adventure_state.h"
#include "scenario/menus.h"
#include "ui/menu.h"

// Draws the party and reserve faces into a new adventure background and turns clicks into swaps of
// two members. Each face in g_TeamSprites carries its member id in user. A mouse move records the
// face under the cursor in g_TeamHover; the first left click lays a glowing copy over it, and the
// second goes to Place, which swaps the two ids, stores the party and rebuilds the faces. Hover
// and pick only borrow faces from the array, so Place and CloseTeamScreen drop both along with the
// faces.
ISprite* g_TeamHover = nullptr;
ISprite* g_TeamPick = nullptr;

namespace {

constexpr int kReserveFaces = 3;

void ReleaseFaces() {
  for (ISprite*& s : g_TeamSprites) {
    if (s) s->Release();
    s = nullptr;
  }
  g_TeamHover = nullptr;
}

void ReleasePick() {
  if (g_TeamPick) g_TeamPick->Release();
  g_TeamPick = nullptr;
}

void ShowFaces() {
  for (ISprite* s : g_TeamSprites)
    if (s) s->SetVisible(1);
}


void Pick(ISprite* face) {
  const DWORD old = SetSpriteTextureMode(0);
  g_TeamPick = LoadSprite("grow.spk", 1);
  SetSpriteTextureMode(old);
  if (!g_TeamPick) return;
  INT x = 0, y = 0;
  float z = 0;
  face->GetScreenPos(&x, &y, &z);
  // Reserve faces lie 0.1 apart in depth, so an offset of 0.05 keeps the glow between its face and
  // the neighbour.
  g_TeamPick->SetScreenPos(x, y, z - 0.05f);
  g_TeamPick->SetAnimation(face->GetAnimName(), SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
  g_TeamPick->SetUpdateCallback(TeamPickGlow, 0);
  TeamPickGlow(g_TeamPick, 0, 0);
  // Here user holds the picked face itself, not a member id, so the face must outlive the pick.
  g_TeamPick->user = reinterpret_cast<DWORD_PTR>(face);
  PlayMenuSound("se001");
}

void Place(ISprite* target) {
  ISprite* picked = reinterpret_cast<ISprite*>(g_TeamPick->user);
  INT px = 0, py = 0, tx = 0, ty = 0;
  float z = 0;
  picked->GetScreenPos(&px, &py, &z);
  target->GetScreenPos(&tx, &ty, &z);
  // Reserve faces start at x 320, so two of them are refused: swapping them would leave the party
  // unchanged. The pick stays held after a refusal.
  if (target == picked || (px > 319 && tx > 319)) {
    PlayMenuSound("se003");
    return;
  }
  const DWORD_PTR id = picked->user;
  picked->user = target->user;
  target->user = id;
  // The ids are read from the faces, so this must come before ReleaseFaces; DrawTeamScreen then
  // fetches the new party through GetParty.
  SetParty(g_TeamSprites[0] ? (int)g_TeamSprites[0]->user : 0, g_TeamSprites[1] ? (int)g_TeamSprites[1]->user : 0,
           g_TeamSprites[2] ? (int)g_TeamSprites[2]->user : 0);
  ReleaseFaces();
  ReleasePick();
  DrawTeamScreen();
  ShowFaces();
  PlayMenuSound("se001");
  g_TeamHover = nullptr;
  NudgeMenuCursor();
}

}  // namespace

// Half a sine wave every 1440 ms, never negative: at 720 ms the angle is 90 degrees and the alpha
// peaks at 128.
int TeamGlowAlpha(DWORD now) {
  const double degrees = (double)((now / 8) % 180);
  return (int)(128.0 * std::sin(degrees * M_PI / 180.0));
}

BOOL TeamPickGlow(ISprite* sprite, DWORD, DWORD_PTR) {
  sprite->SetBlendMode(SPRITE_BLEND_ADD);
  sprite->SetAlpha(TeamGlowAlpha(timeGetTime()));
  return TRUE;
}

void DrawTeamScreen() {
  FillPlayerViews();
  int party[PARTY_SLOTS] = {0, 0, 0};
  GetParty(&party[0], &party[1], &party[2]);
  SafeReleaseSurface(&g_AdventureBackground);
  for (int k = 0; k < PARTY_SLOTS; ++k) {
    DrawMemberPanel(k, party[k], 0);
    // Each panel keeps its own sprite as its face; the next panel loads another.
    if (g_TeamSprites[k]) g_TeamSprites[k]->Release();
    g_TeamSprites[k] = g_PanelSprite;
    g_PanelSprite = nullptr;
    if (g_TeamSprites[k]) g_TeamSprites[k]->user = (DWORD_PTR)party[k];
  }
  DrawMemberPanel(4, 0, 0);
  DrawMemberPanel(5, 0, 0);
  int k = 0;
  // Takes the lowest ids that are available and outside the party, at most three. With party 1, 3,
  // 0, ids 2 and 4 would stand at x 320 and 412. Slots left over are not cleared here, which is
  // why Place empties the array first.
  for (int id = 1; id <= PLAYER_COUNT && k < kReserveFaces; ++id) {
    if (!GetVaryParty(id) || id == party[0] || id == party[1] || id == party[2]) continue;
    const DWORD old = SetSpriteTextureMode(0);
    ISprite* s = LoadSprite("grow.spk", 1);
    SetSpriteTextureMode(old);
    ISprite*& slot = g_TeamSprites[PARTY_SLOTS + k];
    if (slot) slot->Release();
    slot = s;
    if (s) {
      char label[16];
      PanelFaceLabel(id, label);
      s->SetBlendMode(SPRITE_BLEND_ANTI);
      s->SetAnimation(label, SPRITE_ANIMATING, 0);
      s->SetScreenPos(320 + 92 * k, 320, 0.1f * (float)k);
      s->SetVisible(0);
      s->user = (DWORD_PTR)id;
    }
    ++k;
  }
  // Drawn from the last to the first, so the lower index ends on top where faces overlap, matching
  // the hit test's first match.
  for (int i = 5; i >= PARTY_SLOTS; --i)
    if (g_TeamSprites[i] && g_AdventureBackground) g_TeamSprites[i]->Draw(g_AdventureBackground);
  g_TeamScreenOpen = 1;
  g_AdventureRedraw = 1;
}

void CloseTeamScreen() {
  if (!g_TeamScreenOpen) return;
  ReleasePick();
  ReleaseFaces();
  ReleasePanelResources();
  if (GetCapture()) ReleaseCapture();
  // Values 0 and 1 are not menu pointers; only larger ones are deleted.
  if (g_TeamHint > 1) IMenu::Delete(reinterpret_cast<IMenu*>(g_TeamHint));
  g_TeamHint = 0;
  g_TeamScreenOpen = 0;
  if (g_ModalCount > 0) --g_ModalCount;
}

LRESULT TeamScreenOnMessage(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  if (MenuFadeOrTransition()) return 0;
  switch (message) {
    case WM_PAINT:
      if (DD_IsFullScreen()) g_AdventureRedraw = 1;
      return 1;
    case WM_MOUSEMOVE: {
      SetMenuCursor(123);
      const LONG x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      ISprite* face = nullptr;
      for (ISprite* s : g_TeamSprites)
        if (SpriteHolds(s, x, y)) {
          face = s;
          break;
        }
      if (face) SetMenuCursor(106);
      if (!face) {
        if (g_TeamHover) {
          DrawMemberPanel(4, 0, 0);
          g_AdventureRedraw = 1;
          g_TeamHover = nullptr;
          ReleaseCapture();
        }
      } else if (face != g_TeamHover) {
        DrawMemberPanel(4, (int)face->user, 0);
        g_AdventureRedraw = 1;
        g_TeamHover = face;
        // With the mouse captured, moves outside the window still arrive and can clear the hover.
        SetCapture(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (!g_TeamPick && g_TeamHover)
        Pick(g_TeamHover);
      else if (g_TeamPick && g_TeamHover)
        Place(g_TeamHover);
      return 0;
    case WM_RBUTTONDOWN:
      if (g_TeamPick) {
        ReleasePick();
      } else {
        // Closing is refused while a party panel is empty, whether its sprite is null or its id is
        // 0.
        for (int k = 0; k < PARTY_SLOTS; ++k)
          if (!g_TeamSprites[k] || g_TeamSprites[k]->user == 0) {
            PlayMenuSound("se003");
            return 0;
          }
        CloseTeamScreen();
      }
      PlayMenuSound("se002");
      return 0;
    default:
      return 1;
  }
}
