// WinMain: the start-up in its fixed order, the idle-time frame loop with pause and frame
// stepping, and the shut-down; the information dialog after an unclean exit (144) and the
// start-up options dialog (109).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "media/d3d_state.h"
#include "battle/battle_calls.h"
#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/task.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "platform/win/commctrl.h"
#include "scenario/scenario_calls.h"
#include "world/world_calls.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Game time given to a single-stepped frame, however long the real wait was; about 30 frames a
// second.
constexpr DWORD kStepFrameMs = 33;

void ShowEmergencyText(HWND dialog) {
  std::string text = LoadTextFile(ResolvePath(PATH_DATA, "emergency.txt"));
  SetDlgItemTextA(dialog, 1152, text.c_str());
}

// Reads the two address settings; a value that does not fit or is not terminated is ignored.
void ReadAddress(const char* name, char* out) {
  char value[APP_URL_MAX] = {};
  // The read gets one byte less than the buffer, which leaves room for the terminator. The target
  // is written only after a successful read, so a missing setting leaves the global address as it
  // was.
  if (RegReadValue(g_MainSection, name, value, sizeof value - 1)) {
    value[sizeof value - 1] = 0;
    lstrcpynA(out, value, APP_URL_MAX);
  }
}

void ReadAddressSettings() {
  ReadAddress("WebPageUrl", g_WebPageUrl);
  ReadAddress("SupportMailUrl", g_SupportMailUrl);
}

void EnableItem(HWND dialog, int id, BOOL on) { EnableWindow(GetDlgItem(dialog, id), on); }
BOOL Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace

// Copies a counted block, so the text needs no terminator of its own. Returns FALSE when the
// clipboard cannot be opened or the block cannot be handed over.
BOOL CopyTextToClipboard(HWND owner, const BYTE* text, DWORD size) {
  if (!OpenClipboard(owner)) return FALSE;
  EmptyClipboard();
  BOOL ok = FALSE;
  // The size is widened before the addition, so in a 64-bit build a size of 0xFFFFFFFF does not
  // wrap to a zero-byte block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (size_t)size + 1);
  if (block) {
    BYTE* p = static_cast<BYTE*>(GlobalLock(block));
    if (p) {
      // With size 0 the pointer is not read, and the clipboard receives an empty string.
      if (size) memcpy(p, text, size);
      p[size] = 0;
      GlobalUnlock(block);
      ok = SetClipboardData(CF_TEXT, block) != nullptr;
    }
    // A block accepted by SetClipboardData belongs to the system and must not be freed; only a
    // refused one is still ours.
    if (!ok) GlobalFree(block);
  }
  CloseClipboard();
  return ok;
}

// Ends with 1 to go on or 2 to leave, which WinMain tests. Both answers clear the unclean-exit
// flag, so the same failure is reported once; WinMain sets it again later in the start-up.
INT_PTR SafetyQuitDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ShowEmergencyText(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1:
        case 2:
          RegWriteDword(g_MainSection, "SafetyQuit", 0);
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
        case 3: {
          ShowEmergencyText(dialog);
          // The clipboard is emptied before the log is loaded, so when there is no log, older
          // clipboard text is not left to be pasted into the mail.
          if (OpenClipboard(dialog)) {
            EmptyClipboard();
            CloseClipboard();
          }
          std::string log = LoadTextFile(ResolvePath(PATH_ROOT, "qlon.log"));
          if (!log.empty()) {
            log += LoadTextFile(ResolvePath(PATH_DATA, "support.txt"));
            CopyTextToClipboard(dialog, reinterpret_cast<const BYTE*>(log.data()), (DWORD)log.size());
          }
          OpenAddressSetting("support mail", g_SupportMailUrl);
          // The dialog stays open after the mail step; the user still has to choose 1 or 2.
          return TRUE;
        }
      }
      break;
  }
  return FALSE;
}

// Keeps the option globals in step with the check boxes while the dialog is open, but stores them
// only on button 1. Button 2 leaves the changed globals behind, which does no more than affect the
// shut-down WinMain then runs.
INT_PTR StartupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const int bits = (int)lParam;
      // The parameter is the desktop's bits per pixel: 8 gives 1 here, 16 and 32 give 0.
      g_LowColorDesktop = bits < 16;
      char caption[128];
      wsprintfA(caption, "%s ver.%d.%02d", g_WindowTitle, APP_VERSION_MAJOR, APP_VERSION_MINOR);
      SetWindowTextA(dialog, caption);
      // A desktop below 16 bits forces both options on, and their boxes are disabled below so that
      // they cannot be taken back.
      if (g_LowColorDesktop) {
        g_FullScreen = 1;
        g_UseHighColor = 1;
      }
      CheckDlgButton(dialog, 1001, g_FullScreen || g_LowColorDesktop ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, 1002, g_UseHighColor || g_LowColorDesktop ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, 1003, g_UseEmulation ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, 1004, g_NoRendering ? BST_CHECKED : BST_UNCHECKED);
      EnableItem(dialog, 1001, !g_LowColorDesktop);
      // High colour can be chosen only with full screen. The state is read from box 1001, so that
      // box must be set first.
      EnableItem(dialog, 1002, !g_LowColorDesktop && Checked(dialog, 1001));
      EnableItem(dialog, 1004, g_UseEmulation == 0);
      static const struct {
        int control, message;
      } kHints[] = {{1001, 15}, {1002, 16}, {1003, 17}, {1004, 24}, {1, 20}, {2, 21}};
      for (const auto& h : kHints) Dlg_SubclassHint(GetDlgItem(dialog, h.control), g_MessageText[h.message]);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= 1001 && id <= 1004) {
        // Box 1004 also shows a forced tick while emulation is on, so it is read only when it was
        // clicked itself. With rendering on, ticking 1003 ticks and disables 1004 but leaves
        // g_NoRendering at 0; unticking 1003 therefore clears 1004 again.
        if (id == 1004) g_NoRendering = Checked(dialog, 1004);
        g_FullScreen = Checked(dialog, 1001);
        g_UseHighColor = Checked(dialog, 1002);
        g_UseEmulation = Checked(dialog, 1003);
        CheckDlgButton(dialog, 1004, g_UseEmulation || g_NoRendering ? BST_CHECKED : BST_UNCHECKED);
        EnableItem(dialog, 1004, g_UseEmulation == 0);
        EnableItem(dialog, 1002, !g_LowColorDesktop && g_FullScreen);
        return TRUE;
      }
      if (id == 1) {
        // Now the shown state counts, forced tick included: accepting with emulation on stores
        // NoRendering as 1.
        g_NoRendering = Checked(dialog, 1004);
        RegWriteDword(g_MainSection, "NoRendering", g_NoRendering);
        RegWriteDword(g_MainSection, "FullScreen", g_FullScreen);
        RegWriteDword(g_MainSection, "UseHighColor", g_UseHighColor);
        RegWriteDword(g_MainSection, "UseEmulation", g_UseEmulation);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == 2) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// Turns off options the created device cannot serve. It needs g_D3D, so it runs after the display
// mode is set and before the first script starts.
void Main_ApplyDeviceLimits() {
  const DWORD bump = D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
  // Either bump operation is enough; the water bump is dropped only when the device has neither,
  // or when there is no device.
  if (!g_D3D || !(g_D3D->caps.dwTextureOpCaps & bump)) g_WaterBump = 0;
  g_AntiAlias = 0;
  // The RGB device rasterizes in software, so rendering is switched off and the choice is stored.
  // With NoRendering already set the test fails, so the message does not return at the next start.
  if (!g_NoRendering && g_D3D && IsEqualGUID(&g_D3D->caps.deviceGUID, &IID_IDirect3DRGBDevice)) {
    g_NoRendering = 1;
    RegWriteDword(g_MainSection, "NoRendering", 1);
    // A message box is drawn by GDI and would stay hidden behind a flipped full-screen page.
    if (DD_IsFullScreen()) DD_FlipToGDISurface();
    MessageBoxA(g_hWndMain, g_MessageText[19], g_MessageText[3], MB_OK | MB_ICONEXCLAMATION);
  }
  // Applies to a switch made just above as well as to one chosen in the dialog.
  if (g_NoRendering) {
    g_WaterReflect = 0;
    SetSpriteTextureMode(0);
  }
}

// Runs one frame for the time passed since the last one. While paused the last time is moved up to
// now, so the difference is 0 and no frame runs; the staff roll is exempt and keeps going.
void Main_IdlePass() {
  const DWORD now = timeGetTime();
  if ((g_LastFrameTime == 0 || g_Paused) && g_GameMode != MODE_STAFFROLL) g_LastFrameTime = now;
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
  // gives 32.
  DWORD dt = now - g_LastFrameTime;
  // Stepping replaces the real time: with the last frame at 1000 and now 1012, the 12 ms become
  // 33, so steps are equally long.
  if (dt > 0 && g_FrameStep) dt = kStepFrameMs;
  if (dt > 0) {
    Main_Frame(dt);
    // Stores the time taken before the frame, so the frame's own duration counts towards the next
    // one.
    g_LastFrameTime = now;
  }
  // Stepping pauses again after the pass; the space key lifts the pause for the next step.
  if (g_FrameStep) g_Paused = 1;
  // Only a stepped frame that was really drawn is captured.
  if (dt > 0 && g_FrameStep) {
    IDDSurface* back = DD_GetBackBuffer();
    if (back) back->CaptureSurface();
  }
}

// Also used after a failed or cancelled start-up, so parts may not have been set up. Screens,
// tasks and sprites are released while the sound and display devices still exist, and the display
// goes last. With FALSE the unclean-exit flag keeps its value: a device failure leaves it at 1 and
// brings up the information dialog next time.
void Main_Shutdown(BOOL cleanQuit) {
  if (cleanQuit) RegWriteDword(g_MainSection, "SafetyQuit", 0);
  ResetTitleState();
  EndStaffRoll();
  TerminateBattle(0, 1);
  ReleaseBattleAtExit();
  TownMap_Free();
  Field_Free(1);
  ResetScriptEngine();
  Task_DestroyAll();
  ReleaseAllSprites();
  Music_Destroy();
  AVI_Exit();
  DS_Term();
  D3D_Term();
  g_D3D = nullptr;
  // After a failed start-up the hidden window still exists: it goes without the game's own
  // handling, which would remember its place and post the quit message.
  if (g_hWndMain && IsWindow(g_hWndMain)) {
    SetWindowLongPtrA(g_hWndMain, GWLP_WNDPROC, (LONG_PTR)DefWindowProcA);
    DestroyWindow(g_hWndMain);
  }
  // After a normal quit WM_CLOSE has already destroyed the window and the handle is stale; it is
  // cleared in both cases.
  g_hWndMain = nullptr;
}

namespace {

// Steps 19 to 29; false when the start-up ends in the shut-down sequence.
bool StartDevicesAndGame(int depth) {
  // The device draws in bands on several threads; its pictures are the same for every count.
  const unsigned cores = std::thread::hardware_concurrency();
  // The core count may be reported as 0 when unknown, which becomes 1 thread; 16 cores give 4.
  d3d::SetDefaultRenderThreads((int)std::clamp(cores, 1u, 4u));
  g_D3D = D3D_Init(g_hWndMain, g_UseEmulation ? DD_DRIVER_EMULATION : nullptr);
  if (!g_D3D) {
    MessageBoxA(g_hWndMain, "Direct3D Initialize Failed.", g_MessageText[0], MB_OK);
    return false;
  }
  const DWORD rendering = g_NoRendering == 0;
  // Starts as a failure, so a full-screen choice skips the windowed attempt and goes straight to
  // the block below. A windowed attempt that fails takes the same way.
  HRESULT hr = -1;
  if (!g_FullScreen) hr = D3D_ChangeDisplayMode(0, kScreenWidth, kScreenHeight, depth, rendering);
  if (hr < 0) {
    // The fallback changes only the variable; the stored FullScreen setting is not written here.
    g_FullScreen = 1;
    hr = D3D_ChangeDisplayMode(1, kScreenWidth, kScreenHeight, depth, rendering);
    if (hr < 0) {
      MessageBoxA(nullptr, g_MessageText[7], g_MessageText[0], MB_OK | MB_ICONSTOP);
      return false;
    }
  }
  // Clears the back buffer and shows it before Main_SetDisplayStyle makes the window visible.
  if (IDDSurface* back = DD_GetBackBuffer()) back->Fill(nullptr, 0);
  DD_Flip(0);
  Main_ApplyDeviceLimits();
  Main_SetDisplayStyle(g_hWndMain, g_FullScreen == 0);
  LoadGalleryFlags();
  LoadVoiceSettings();
  if (g_Argc >= 2) {
    // The command line names a host file; the program sees every path as its C:\ form.
    std::string script;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(g_Argv[1], error);
    if (error || !sys::DosPathFromHost(absolute.string(), &script)) script.clear();
    if (!ExecScript(script.c_str(), "test")) WriteLog("Failed to start the script %s at test.", g_Argv[1]);
  } else {
    const char* start = ResolvePath(PATH_SCRIPT, "start");
    if (!ExecScript(start, "logo")) WriteLog("Failed to start the script %s at logo.", start);
  }
  // A script that fails to start is only logged; the main loop runs all the same.
  return true;
}

// The loop until the quit message; true when it came.
bool RunMainLoop() {
  HACCEL accel = LoadAcceleratorsA(g_hInstance, MAKEINTRESOURCEA(IDR_ACCEL));
  MSG msg;
  for (;;) {
    // The peek leaves the message in the queue for GetMessageA, which would otherwise block.
    // Frames run only when the queue is empty, so input is handled first.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!GetMessageA(&msg, nullptr, 0, 0)) {
        if (accel) DestroyAcceleratorTable(accel);
        return true;
      }
      // A translated accelerator has already been delivered as a command; dispatching the key too
      // would handle it twice.
      if (!accel || !TranslateAcceleratorA(msg.hwnd, accel, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    } else {
      Main_IdlePass();
    }
  }
}

}  // namespace

// Each step relies on earlier ones: settings come before the dialog that shows them, the window
// before sound and display, and the devices before the first script. Every path returns 0, so the
// exit code does not tell a failure.
int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Until the report, the log on disk is the previous run's: the information dialog sends it.
  LogHoldUntilReport();
  // The destructor runs on each return below, so no early exit has to discard the held log lines
  // itself.
  struct LeftEarly {
    ~LeftEarly() { LogDiscardHeld(); }
  } leftEarly;
  // A second copy leaves at once: going on to the report would truncate the running copy's log,
  // and its "SafetyQuit" would bring up the information dialog for a run that is still going.
  if (FindWindowA(g_ShortName, g_WindowTitle)) {
    Main_Tell("Quillon is already running.", MB_ICONINFORMATION);
    return 0;
  }
  // Must come before the information dialog, whose button 3 opens the support address.
  ReadAddressSettings();
  // 1. A run that did not end cleanly.
  if (RegReadDword(g_MainSection, "SafetyQuit") != 0) {
    // The local instance is passed because g_hInstance is not set yet. Any result but 2 goes on.
    if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SAFETYQUIT), nullptr, SafetyQuitDlgProc, 0) == 2)
      return 0;
  }
  // 2 to 6.
  LogMarkReport();
  CollectSystemInfo();
  WriteLog("Version: %s %d.%02d", g_ShortName, APP_VERSION_MAJOR, APP_VERSION_MINOR);
  LogReleaseHeld();
  g_CdAudioAllowed = MessageNumber(MSG_MEDIA_KIND) == 0;
  // Main_CreateWindow loads the menu and registers the class with this handle, so it is set first.
  g_hInstance = instance;
  g_hWndMain = Main_CreateWindow();
  if (!g_hWndMain) return 0;
  // 7 to 10.
  ReadSettings(SETTINGS_SOUND);
  // Overrides a stored CD choice where CD audio is not offered.
  if (!g_CdAudioAllowed) g_MusicMode = 1;
  // Detaches the input method, so keys reach the window as plain characters.
  ImmAssociateContext(g_hWndMain, nullptr);
  InitCommonControls();
  AVI_Init();
  // 11 to 13.
  ReadSettings(SETTINGS_DISPLAY);
  // Done before the dialog opens, so its boxes agree from the start.
  if (g_UseEmulation) g_NoRendering = 1;
  HDC screen = GetDC(nullptr);
  // The desktop depth, read before any mode change. It decides the game's depth below: 8 becomes
  // 16, 32 stays 32, and full screen with high colour gives 16 whatever the desktop has.
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  if (DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_STARTUP), nullptr, StartupDlgProc, bits) == 2) {
    Main_Shutdown(FALSE);
    return 0;
  }
  // 14 to 16.
  int depth = g_FullScreen && g_UseHighColor ? 16 : (bits < 16 ? 16 : bits);
  ReadSettings(SETTINGS_VISUAL);
  // Set only after the dialog, so cancelling there does not count as an unclean exit. From here
  // on, only a shut-down after the quit message clears it.
  RegWriteDword(g_MainSection, "SafetyQuit", 1);
  // 17, 18.
  DS_Init(g_hWndMain, nullptr);
  if (!g_DirectSound) {
    g_SoundOn = 0;
    // CD audio stands in for the missing device only where it is offered; otherwise the
    // music stays PCM (silent), as the sound setup then shows and stores.
    if (g_CdAudioAllowed) g_MusicMode = 2;
  }
  // A mode other than 1 or 2 creates no music device.
  if (g_MusicMode == 1) {
    Music_Create(g_hWndMain, MUSIC_DEVICE_PCM);
  } else if (g_MusicMode == 2) {
    Music_Create(g_hWndMain, MUSIC_DEVICE_CD);
    // Room for three characters and the terminator, so the copy cuts a path such as D:\music down
    // to the drive root D:\.
    char root[4] = {};
    lstrcpynA(root, ResolvePath(PATH_MUSIC, 1), sizeof root);
    Music_SetCdDrive(root);
  }
  // 19 to 29.
  if (!StartDevicesAndGame(depth)) {
    Main_Shutdown(FALSE);
    return 0;
  }
  const bool clean = RunMainLoop();
  Main_Shutdown(clean);
  return 0;
}
