// Main_Frame: one frame of the game, with the passes of the current game mode between the
// shared updates and draws, and the presentation.
#include <algorithm>

#include "app/app.h"
#include "media/d3d_state.h"
#include "battle/battle_calls.h"
#include "core/task.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "scenario/scenario_calls.h"
#include "ui/frame.h"
#include "world/world_calls.h"
#include "core/settings.h"

namespace {
// Advances and draws one frame in a fixed order: shared tasks and sprites, the current mode's
// work, frame windows, then the flip. Battle and field update inside the 3D scene, while the other
// modes and the battle's drawing follow after it has closed. The mode is read once at the start,
// so a change made during the frame takes effect in the next one. Field and title can hold back
// the flip through their return value.
constexpr DWORD kMaxFrameMs = 66;
}

void Main_Frame(DWORD dt) {
  const DWORD m = g_GameMode;
  const DWORD given = dt;
  int flip = 1;
  if (DD_IsFullScreen() && (!g_AppActive || GetMenu(g_hWndMain))) return;
  if (m != MODE_ADVENTURE && m != MODE_STAFFROLL && BattleClampsFrameTime()) dt = std::min(dt, kMaxFrameMs);
  DD_SetClipper(g_hWndMain);
  D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
  D3D_SetRenderState(D3DRENDERSTATE_ANTIALIAS, g_AntiAlias ? D3DANTIALIAS_SORTINDEPENDENT : D3DANTIALIAS_NONE);
  if (!(g_NoRendering && m == MODE_BATTLE)) D3D_BeginScene();
  Task_UpdateAll(dt);
  UpdateAllSprites(dt);
  if (m == MODE_BATTLE) BattleUpdate(dt);
  else if (m == MODE_FIELD) flip = Field_Frame(dt);
  // Only depth is cleared, so that what follows draws over the picture so far.
  D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Task_DrawAll();
  DrawAllSprites();
  if (D3D_IsInScene()) D3D_EndScene();
  D3D_SetRenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);
  switch (m) {
    case MODE_ADVENTURE: ScriptRun(dt); break;
    case MODE_BATTLE: BattleDraw(dt); break;
    case MODE_STAFFROLL: DrawStaffRoll(); break;
    case MODE_TITLE: flip = UpdateTitle(dt); break;
    case MODE_TOWNMAP: TownMap_Draw(); break;
    case MODE_LOGO: PlayOpeningLogo(dt); break;
    default: break;
  }
  IFrame::DrawAll(dt);
  DrawAllSprites();
  if (g_GameMode != m && g_GameMode == MODE_ADVENTURE) SnapshotScreen(DD_GetBackBuffer());
  // Uses the unclamped time: 100 ms shows 10, not the 15 that 66 would give.
  if (g_ShowFps && dt > 0) {
    IDDSurface* back = DD_GetBackBuffer();
    if (back)
      DrawShadowText(0, 0, back, &g_TextFont, 12, RGB(0, 255, 0), "FPS=%3d", (int)(1000 / std::max<DWORD>(given, 1)));
  }
  if (flip) DD_Flip(1);
}
