// The main window: its class and position, the display style, the window procedure with the
// pause state, the mode handlers, the menu commands and the typed-character buffer.
#include <cstring>

#include "app/app.h"
#include "battle/battle_calls.h"
#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/settings.h"
#include "media/surface.h"
#include "platform/sys/clock.h"
#include "platform/sys/registry.h"
#include "platform/sys/text.h"
#include "scenario/scenario_calls.h"
#include "world/world_calls.h"

namespace {

// No sizing border and no maximize box, so the user cannot stretch the fixed 640 by 480 picture.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 480;

// Gives the outer size whose client area is 640 by 480. The adjusted rectangle can start below
// zero, so the edges are subtracted: -3, -22, 643, 483 gives 646 by 505.
void OuterSize(DWORD style, BOOL menu, int* w, int* h) {
  RECT r = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&r, style, menu, WS_EX_APPWINDOW);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

// GDI draws on its own surface; in full screen that one must be in front, or a dialog or menu
// stays unseen.
void ToGdi() {
  if (DD_IsFullScreen()) DD_FlipToGDISurface();
}

// Called after modal waits, so the time spent in a dialog is not handed to the game as one huge
// frame.
void ResetTime() { g_LastFrameTime = timeGetTime(); }

void RunDialog(int id, DLGPROC proc) {
  ToGdi();
  DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(id), g_hWndMain, proc, 0);
  ResetTime();
}

// The handler of the current game mode; null for the modes without one.
WNDPROC ModeHandler(DWORD mode) {
  switch (mode) {
    case MODE_ADVENTURE: return AdventureOnMessage;
    case MODE_BATTLE: return BattleOnMessage;
    case MODE_STAFFROLL: return StaffRollOnMessage;
    case MODE_TITLE: return TitleOnMessage;
    case MODE_TOWNMAP: return TownMap_OnMessage;
    case MODE_FIELD: return Field_OnMessage;
    case MODE_LOGO: return OpeningLogoOnMessage;
  }
  return nullptr;
}

// No is the default button, and any answer but Yes changes nothing. The running screens are
// stopped before the script starts the title again.
void ReturnToTitle(HWND window) {
  if (MessageBoxA(window, g_MessageText[13], g_MessageText[2], MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
    return;
  StopRunningScreens();
  ExecScript(ResolvePath(PATH_SCRIPT, "start"), "continue");
}

void OnCommand(HWND window, UINT id) {
  switch (id) {
    // Goes through WM_CLOSE, so the menu asks the same question as the close box.
    case IDM_QUIT: SendMessageA(window, WM_CLOSE, 0, 0); return;
    case IDM_ABOUT: RunDialog(IDD_ABOUT, AboutDlgProc); return;
    case IDM_TITLE: ReturnToTitle(window); return;
    case IDM_SKIP: g_SkipMode = !g_SkipMode; return;
    case IDM_BACKCOLOR: RunDialog(IDD_BACKCOLOR, BackColorDlgProc); return;
    case IDM_SOUND: RunDialog(IDD_SOUND, SoundDlgProc); return;
    case IDM_ENVINFO: RunDialog(IDD_ENVINFO, EnvInfoDlgProc); return;
    case IDM_WEBPAGE:
      OpenAddressSetting("web page", g_WebPageUrl);
      ResetTime();
      return;
    case IDM_SCREENEFFECT:
      RunDialog(IDD_SCREENEFFECT, ScreenEffectDlgProc);
      InvalidateMessageShade();
      return;
    case IDM_FPS: g_ShowFps = !g_ShowFps; return;
    case IDM_VOICE: RunDialog(IDD_VOICE, VoiceDlgProc); return;
  }
  // An id without a case above is offered to both calls, saving first; their results are not used
  // here.
  SaveGame(id);
  LoadGame(id);
}

// Brings the items up to date just before a popup opens. It is called for every popup; marking an
// item that a popup does not contain has no effect.
void OnInitMenuPopup(HMENU popup) {
  CheckMenuItem(popup, IDM_SKIP, MF_BYCOMMAND | (g_SkipMode ? MF_CHECKED : MF_UNCHECKED));
  if (g_hMainMenu && popup == GetSubMenu(g_hMainMenu, 0)) {
    // Saving needs both the script's permission flag and a time variable above 0.
    const bool save = g_MenuSaveEnabled && g_ScriptVars[VAR_TIME] > 0;
    EnableMenuItem(popup, 0, MF_BYPOSITION | (g_MenuLoadEnabled ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, 1, MF_BYPOSITION | (save ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, IDM_TITLE, MF_BYCOMMAND | (g_MenuTitleEnabled ? MF_ENABLED : MF_GRAYED));
  }
  if (g_hMainMenu && popup == GetSubMenu(g_hMainMenu, 2))
    EnableMenuItem(popup, IDM_WEBPAGE, MF_BYCOMMAND | (DD_IsFullScreen() ? MF_GRAYED : MF_ENABLED));
  RefreshSaveMenu(popup);
}

// Stores the four edges as 16 bytes, lowest byte first, independent of the machine's byte order:
// 300 becomes 2C 01 00 00. If the rectangle cannot be read, the stored one stays.
void SaveWindowRect(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  BYTE bytes[16];
  const int32_t edges[4] = {(int32_t)r.left, (int32_t)r.top, (int32_t)r.right, (int32_t)r.bottom};
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = (BYTE)((uint32_t)edges[i] >> (8 * b));
  RegWriteValue(g_MainSection, "WindowRect", REG_BINARY, bytes, sizeof bytes);
}

// Reverses the packing of SaveWindowRect. The bytes are joined unsigned and converted at the end,
// so a negative edge survives: F8 FF FF FF gives -8.
int32_t Edge(const BYTE* bytes, int i) {
  uint32_t v = 0;
  for (int b = 0; b < 4; ++b) v |= (uint32_t)bytes[i * 4 + b] << (8 * b);
  return (int32_t)v;
}

}  // namespace

// Returns TRUE only when the shell accepted the address; an empty or refused one is logged by
// name, without its text.
BOOL OpenAddressSetting(const char* what, const char* address) {
  if (!address || !address[0]) {
    WriteLog("No %s address is set.", what);
    return FALSE;
  }
  // The shell would start a program path as readily as an address, so only these three prefixes
  // pass, in upper or lower case.
  const bool allowed = sys::Cp932CompareNoCase(address, "http://", 7) == 0 ||
                       sys::Cp932CompareNoCase(address, "https://", 8) == 0 ||
                       sys::Cp932CompareNoCase(address, "mailto:", 7) == 0;
  if (!allowed) {
    WriteLog("The %s address is not http, https or mailto; not opened.", what);
    return FALSE;
  }
  // ShellExecuteA reports success by a value above 32; smaller ones are error codes.
  return (INT_PTR)ShellExecuteA(g_hWndMain, "open", address, nullptr, nullptr, SW_SHOWNORMAL) > 32;
}

// Returns null when a window of this class and title exists or when registration fails. The window
// is created hidden and without its menu; Main_SetDisplayStyle adds the menu and shows it once the
// display is ready.
HWND Main_CreateWindow() {
  if (FindWindowA(g_ShortName, g_WindowTitle)) return nullptr;
  g_hMainMenu = LoadMenuA(g_hInstance, MAKEINTRESOURCEA(IDR_MAINMENU));
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Main_WndProc;
  wc.hInstance = g_hInstance;
  wc.hIcon = LoadIconA(g_hInstance, MAKEINTRESOURCEA(IDI_MAINICON));
  wc.lpszClassName = g_ShortName;
  if (!RegisterClassA(&wc)) return nullptr;
  int w, h;
  OuterSize(kWindowStyle, FALSE, &w, &h);
  BYTE saved[16];
  // Packed like the stored value, so a missing WindowRect leaves the window at 0, 0.
  const int32_t preset[4] = {0, 0, w, h};
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) saved[i * 4 + b] = (BYTE)((uint32_t)preset[i] >> (8 * b));
  RegReadValue(g_MainSection, "WindowRect", saved, sizeof saved);
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // Only the left and top edges are used; the size is always the computed one.
  int x = Edge(saved, 0), y = Edge(saved, 1);
  if (x < 0) x = 0;
  // Keeps the window on a screen that may have become smaller: 1920 wide with a 646 wide window,
  // 1900 becomes 1274.
  if (x >= screenW - w) x = screenW - w;
  if (y < 0) y = 0;
  if (y >= screenH - h) y = screenH - h;
  return CreateWindowExA(WS_EX_APPWINDOW, g_ShortName, g_WindowTitle, kWindowStyle, x, y, w, h, nullptr, nullptr,
                         g_hInstance, nullptr);
}

// Switches between the framed window with menu and the bare popup, whose outer size equals its
// client size.
void Main_SetDisplayStyle(HWND window, BOOL windowed) {
  const DWORD style = windowed ? kWindowStyle : WS_POPUP;
  SetWindowLongA(window, GWL_STYLE, (LONG)style);
  SetMenu(window, windowed ? g_hMainMenu : nullptr);
  int w, h;
  OuterSize(style, windowed, &w, &h);
  // The frame flag makes the system apply the changed style; without it the old border metrics
  // could remain. The position is kept.
  SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  ShowWindow(window, SW_SHOW);
}

// Tests whether the typed characters end with the word, ignoring case: after "xxabc", the word
// "ABC" is compared from offset 2 and matches. A null word clears the buffer.
int CheckTypedWord(const char* word) {
  if (!word) {
    memset(g_TypedChars, 0, sizeof g_TypedChars);
    return 0;
  }
  const size_t typed = strlen(g_TypedChars), n = strlen(word);
  // The length test comes first, since the unsigned difference would wrap for a word longer than
  // the text.
  if (typed >= n && lstrcmpiA(g_TypedChars + typed - n, word) == 0) {
    // Emptied on a match, so one typing is reported once.
    g_TypedChars[0] = 0;
    return 1;
  }
  return 0;
}

// Messages pass three stages: window handling that applies in every mode, then the current mode's
// handler unless paused, then the common handling. A handler that returns 0 has consumed the
// message.
LRESULT Main_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Activation, system commands and the full-screen menu bar come first, whatever the mode.
  switch (message) {
    case WM_ACTIVATEAPP:
      g_AppActive = LOWORD(wParam) != 0;
      // Follows the activation alone, so coming back to the program also lifts a pause set by key.
      g_Paused = !g_AppActive;
      if (!g_AppActive && DD_IsFullScreen()) ShowWindow(window, SW_SHOWMINNOACTIVE);
      break;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits of the command itself, so they are masked before
      // comparing.
      const UINT command = (UINT)(wParam & 0xfff0);
      if (command == SC_MONITORPOWER) return 0;
      // In full screen, moving, sizing and the like are swallowed. A minimized window is exempt,
      // or it could not be restored.
      if (DD_IsFullScreen() && !IsIconic(window) && command != SC_CLOSE && command != SC_MOUSEMENU &&
          command != SC_KEYMENU)
        return 0;
      break;
    }
    case WM_MOUSEMOVE:
      if (DD_IsFullScreen()) {
        const int y = GET_Y_LPARAM(lParam);
        // Touching the top row with no button held brings up the menu bar; the next move inside
        // the client area removes it.
        if (!GetMenu(window) && y == 0 && !(wParam & (MK_LBUTTON | MK_RBUTTON))) {
          DD_FlipToGDISurface();
          SetMenu(window, g_hMainMenu);
        } else if (GetMenu(window)) {
          SetMenu(window, nullptr);
        }
      }
      break;
  }

  if (!g_Paused) {
    if (WNDPROC handler = ModeHandler(g_GameMode))
      if (handler(window, message, wParam, lParam) == 0) return 0;
  }

  switch (message) {
    case WM_CHAR: {
      const char c = (char)(wParam & 0xFF);
      // A zero byte would end the text early.
      if (!c) return 0;
      size_t n = strnlen(g_TypedChars, TYPED_CHARS_SIZE - 1);
      // When full, the oldest character is dropped: with a size of 8, "abcdefg" plus h becomes
      // "bcdefgh" and its terminator.
      if (n >= TYPED_CHARS_SIZE - 1) {
        memmove(g_TypedChars, g_TypedChars + 1, TYPED_CHARS_SIZE - 2);
        n = TYPED_CHARS_SIZE - 2;
      }
      g_TypedChars[n] = c;
      g_TypedChars[n + 1] = 0;
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_PAUSE) {
        // The pause key also ends stepping, so a resumed game runs in real time.
        g_Paused = !g_Paused;
        g_FrameStep = 0;
        return 0;
      }
      // Lifts the pause for one pass of Main_IdlePass, which sets it again.
      if (wParam == VK_SPACE && g_Paused) {
        g_Paused = 0;
        g_FrameStep = 1;
        return 0;
      }
      break;
    case WM_PAINT: {
      // The region is validated even before the display exists, so no paint message repeats.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      DDState* dd = DD_GetState();
      // Redraws with no time passed, so uncovering the window does not advance the game.
      if (dd && dd->primary) Main_Frame(0);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      ToGdi();
      if (MessageBoxA(window, g_MessageText[9], g_MessageText[2], MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) ==
          IDYES) {
        ShowWindow(window, SW_HIDE);
        DestroyWindow(window);
      } else {
        // Returning 0 without destroying keeps the window; the time of the question is not
        // counted.
        ResetTime();
      }
      return 0;
    case WM_DESTROY:
      // A full-screen rectangle says nothing about the desktop position, so the stored one is
      // kept.
      if (!DD_IsFullScreen()) SaveWindowRect(window);
      PostQuitMessage(0);
      break;
    case WM_GETMINMAXINFO:
      if (DD_IsFullScreen()) {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = kClientWidth;
        info->ptMinTrackSize.y = kClientHeight;
      }
      return 0;
    case WM_ENTERMENULOOP:
      // The system runs its own message loop while a menu is open, so idle passes stop; the pause
      // also keeps messages from the mode handler.
      g_Paused = 1;
      ToGdi();
      DrawMenuBar(window);
      RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return 0;
    case WM_EXITMENULOOP:
      g_Paused = 0;
      ResetTime();
      return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup((HMENU)wParam);
      return 0;
    case WM_COMMAND:
      OnCommand(window, LOWORD(wParam));
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
