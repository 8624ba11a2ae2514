// The adventure's message handler: clicks end click waits and show the hidden window again, a
// right click hides and shows the message window, Enter and Space stand for the two buttons,
// clicks close message pop-ups, and the team and growth screens take the messages while open.
#include "core/settings.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "scenario/adventure.h"
#include "scenario/menu_calls.h"

void AdventureSetCursor() {
  const BOOL pointer = !g_ScriptMovie.stream && (g_ClickWait || g_ScriptMenu || g_MessageMenu);
  SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(pointer ? 123 : 101)));
}

namespace {

void SetCursorShown(BOOL on) {
  if (g_WaitCursor) g_WaitCursor->SetVisible(on);
}

void ClosePopup() {
  IMenu::Delete(g_MessageMenu);
  g_MessageMenu = nullptr;
  RefreshEquipMenus();
}

// Whether the page holds a text that a click can turn or the window hide.
BOOL PageWaits() { return !g_ScriptMovie.stream && g_ClickWait && g_MessagePos > 0; }

void LeftDown() {
  if (PageWaits() && !g_MessageShown) {
    g_MessageShown = 1;
    SetCursorShown(1);
    g_AdventureRedraw = 1;
  }
  if (g_ClickWait) {
    g_MessagePos = -1;
    g_LeftButtonHeld = 1;
    g_ClickWait = 0;
    if (g_MessageSurface) g_MessageSurface->Fill(nullptr, 0);
    g_MessageShown = 0;
    SetCursorShown(0);
    if (g_VoiceSkip && IsVoicePlaying()) StopVoice();
    g_AdventureRedraw = 1;
  }
}

void RightDown() {
  if (g_ClickWait) g_RightButtonHeld = 1;
  if (g_ScriptMenu) return;
  if (PageWaits()) {
    g_MessageShown = !g_MessageShown;
    SetCursorShown(g_MessageShown);
    StopVoice();
    g_AdventureRedraw = 1;
  }
}

}  // namespace

LRESULT AdventureOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_TeamScreenOpen) return TeamScreenOnMessage(window, message, wParam, lParam);
  if (g_GrowthScreenOpen) return GrowthScreenOnMessage(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      if (DD_IsFullScreen()) g_AdventureRedraw = 1;
      return 1;
    case WM_MOUSEMOVE: AdventureSetCursor(); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      if (wParam == VK_SPACE) SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, 0);
      return 0;
    case WM_LBUTTONDOWN:
      if (g_MessageMenu) {
        ClosePopup();
        return 0;
      }
      if (g_ScriptMenu) return 0;
      LeftDown();
      g_SkipMode = 0;
      AdventureSetCursor();
      return 0;
    case WM_LBUTTONUP:
      g_LeftButtonHeld = 0;
      AdventureSetCursor();
      return 0;
    case WM_RBUTTONDOWN:
      if (g_MessageMenu) {
        ClosePopup();
        return 0;
      }
      if (g_ScriptMenu && g_ScriptMenuOpen) {
        if (g_ScriptMenu->handler) g_ScriptMenu->handler(g_ScriptMenu, MENU_RIGHT_DOWN, 0, g_ScriptMenu->user);
        return 0;
      }
      RightDown();
      g_SkipMode = 0;
      AdventureSetCursor();
      return 0;
    case WM_RBUTTONUP:
      g_RightButtonHeld = 0;
      AdventureSetCursor();
      return 0;
    default: return 1;
  }
}
