// The title screen's message handler: buttons lit under the cursor, press and release, and what
// a click does on each page (new game, the Load pop-up, page changes, CG views, replays, tracks).
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/settings.h"
#include "platform/sys/clock.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/surface.h"
#include "scenario/adventure_state.h"
#include "scenario/gallery.h"
#include "scenario/save.h"
#include "scenario/title.h"

// Follows the mouse over the title's buttons and runs the action of a clicked one. A move finds
// the button under the cursor, lights it in the work surface and keeps its index in g_TitleHover;
// press and release use that index, not their own coordinates. A release counts only on the button
// where the press began, and Click then picks the action by page. Actions that hand over to the
// script set g_TitleFirstShow, which stops hover drawing until the page has been built again.
#define TITLE_QUIT_COMMAND 40001

namespace {

// Right and bottom edges are outside, so the empty rectangle of an unseen gallery slot holds no
// point and cannot be clicked.
BOOL Holds(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

BOOL Active() { return g_TitleFirstShow == 0 && g_TitleSurfaces[TITLE_WORK] != nullptr; }

// The music room's tracks keep the light of the playing one: hovering does not change them.
BOOL IsTrack(int button) { return g_TitlePage == TITLE_PAGE_MUSIC && button >= 0 && button < 20; }

void Cursor(int id) { SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(id))); }

// The volume setting maps to hundredths of a decibel: 100 gives 0, full volume, and 50 gives
// -5000.
void Sound(const char* name) {
  DS_PlayFile(ResolvePath(PATH_SOUND, name), static_cast<LONG>(g_SoundVolume) * 100 - 10000, nullptr, nullptr);
}

void MouseMove(LPARAM lParam) {
  // The signed casts keep positions left of or above the window negative while the mouse is
  // captured: 0xFFFF becomes -1, not 65535.
  const POINT p = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  if (g_TitleHover >= 0 && Holds(g_TitleHoverRect, p)) return;
  // Copying the same rectangle from the page picture wipes the light off the button being left.
  if (g_TitleHover >= 0 && Active() && !IsTrack(g_TitleHover))
    TitleToWork(TITLE_PAGE_PIC, g_TitleHoverRect.left, g_TitleHoverRect.top, g_TitleHoverRect);
  g_TitleHover = -1;
  for (int i = 0; i < g_TitleButtonCount; ++i) {
    if (!Holds(g_TitleButtons[i].screen, p)) continue;
    // During a press only the pressed button can light up. TITLE_NO_BUTTON matches no index, so a
    // press begun outside lights nothing.
    if (g_TitlePressed != -1 && g_TitlePressed != i) continue;
    g_TitleHover = i;
    g_TitleHoverRect = g_TitleButtons[i].screen;
    if (Active() && !IsTrack(i)) LightTitleButton(i);
    break;
  }
  Cursor(g_TitleHover >= 0 ? 106 : 123);
}

void OpenLoadMenu(LPARAM lParam) {
  HMENU load = GetSubMenu(GetSubMenu(g_hMainMenu, 0), 0);
  if (!load) return;
  RefreshSaveMenu(load);
  POINT p = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  // The message carries client coordinates, but TrackPopupMenu expects screen coordinates.
  ClientToScreen(g_hWndMain, &p);
  TrackPopupMenu(load, TPM_CENTERALIGN, p.x, p.y, 0, g_hWndMain, nullptr);
}

void TitleAction(int button, LPARAM lParam) {
  g_MusicTrack = 0;
  switch (button) {
    case 0:  // a new game: the waiting script goes on
      SnapshotScreen(DD_GetBackBuffer());
      ResetTitleState();
      g_GameMode = MODE_ADVENTURE;
      break;
    case 1: OpenLoadMenu(lParam); break;
    // Buttons 2, 3 and 4 open pages 1, 2 and 3: CGs, replays and music.
    case 2:
    case 3:
    case 4: SwitchTitlePage(button - 1, "change"); break;
    case 5: PostMessageA(g_hWndMain, WM_COMMAND, TITLE_QUIT_COMMAND, 0); break;
    default: break;
  }
}

// The three page buttons that follow a gallery's slots: previous and next wrap over the six
// pages in place, back returns to the title. False for a slot.
BOOL GalleryPageButton(int button, int slots, int* shown) {
  // Previous adds 5 instead of subtracting 1, so page 0 wraps to 5 without going negative; next
  // takes page 5 to 0.
  if (button == slots || button == slots + 2) {
    *shown = (*shown + (button == slots ? 5 : 1)) % 6;
    ShowTitlePage(g_TitlePage);
    return 1;
  }
  if (button == slots + 1) {
    SwitchTitlePage(TITLE_PAGE_TITLE, "change");
    return 1;
  }
  return 0;
}

void CgAction(int button) {
  if (GalleryPageButton(button, GALLERY_CG_PAGE, &g_CgPage)) return;
  const int index = g_CgPage * GALLERY_CG_PAGE + button;
  SnapshotScreen(g_TitleSurfaces[TITLE_WORK]);
  // A failed load returns before g_TitleFirstShow is set, so the gallery page stays active.
  if (!LoadTitleBitmap(TITLE_CG, g_CgNames[index].name)) return;
  StartTitleLabel(g_CgNames[index].hasLabel ? g_CgNames[index].name : "cg");
  g_TitleFirstShow = 1;
}

void ReplayAction(int button) {
  if (GalleryPageButton(button, GALLERY_REPLAY_SCENES, &g_ReplayPage)) return;
  SnapshotScreen(g_TitleSurfaces[TITLE_WORK]);
  g_TitleFirstShow = 1;
  // One label serves the whole page, so the scene's number is stored before the script starts.
  g_ScriptVars[VAR_SELECT] = static_cast<WORD>(button);
  StartTitleLabel(ReplayLabel(g_ReplayPage));
}

void MusicAction(int button) {
  if (button == 20) {
    SwitchTitlePage(TITLE_PAGE_TITLE, "change_v");
    return;
  }
  const DWORD now = timeGetTime();
  // Unsigned subtraction keeps the gap right when the clock wraps. A click 300 ms after the last
  // start is ignored; 0 means no track has started yet.
  if (g_TitleLastTrack != 0 && now - g_TitleLastTrack < TITLE_TRACK_GAP) return;
  g_TitleLastTrack = now;
  g_MusicTrack = button + 1;
  // g_MusicTrack must already be set: this recopies the whole page, removing the old track's
  // light, then lights the new one.
  if (Active()) ComposeTitlePage();
  Music_Stop();
  Music_SetVolume(static_cast<LONG>(g_MusicVolume));
  Music_Play(g_MusicTrack, ResolvePath(PATH_MUSIC, g_MusicTrack), 2, 1);
}

void Click(int button, LPARAM lParam) {
  switch (g_TitlePage) {
    case TITLE_PAGE_TITLE: TitleAction(button, lParam); break;
    case TITLE_PAGE_CG: CgAction(button); break;
    case TITLE_PAGE_REPLAY: ReplayAction(button); break;
    case TITLE_PAGE_MUSIC: MusicAction(button); break;
    default: break;
  }
}

}  // namespace

LRESULT TitleOnMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE: MouseMove(lParam); return 0;
    case WM_LBUTTONDOWN:
      SetCapture(g_hWndMain);
      g_TitlePressed = g_TitleHover >= 0 ? g_TitleHover : TITLE_NO_BUTTON;
      return 0;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      const int hover = g_TitleHover;
      const BOOL chosen = hover >= 0 && hover == g_TitlePressed;
      // Cleared before Click, which may change the page and its buttons.
      g_TitlePressed = -1;
      if (chosen) {
        Sound("se001");
        Click(hover, lParam);
      }
      return 0;
    }
    case WM_RBUTTONDOWN:
      if (g_TitlePage >= TITLE_PAGE_CG && g_TitlePage <= TITLE_PAGE_MUSIC) {
        Sound("se002");
        SwitchTitlePage(TITLE_PAGE_TITLE, g_TitlePage == TITLE_PAGE_MUSIC ? "change_v" : "change");
      }
      return 0;
    case WM_PAINT:
      if (DD_IsFullScreen()) {
        // Reloaded pictures lack the brightening added to gallery sheets, so the page is rebuilt
        // rather than just composed, and UpdateTitle is asked to reset hover and press.
        if (g_TitleRestored) {
          BuildTitleScreen();
          g_TitleResetRequest = 1;
        } else {
          ComposeTitlePage();
        }
      }
      return 1;
    case WM_DESTROY: g_GameMode = MODE_ADVENTURE; return 1;
    default: return 1;
  }
}
