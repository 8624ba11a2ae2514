// The application shell: start-up and shut-down, the idle-time frame loop, the frame routine with
// its game modes, the main window with its menu commands, and the settings dialogs. Other
// subsystems read and write the program-wide state declared here.
#pragma once

#include "core/app_globals.h"
#include "platform/win/win.h"

struct IDDSurface;

// ---- program-wide state ----

extern DWORD g_CdAudioAllowed;   // the media kind allows CD audio
extern DWORD g_AppActive;
extern DWORD g_Paused;           // no frame time passes, mode handlers receive nothing
extern DWORD g_FrameStep;        // Space while paused runs one 33 ms frame
extern DWORD g_LastFrameTime;    // time base of the frame loop, 0 before the first frame
extern DWORD g_LowColorDesktop;  // the desktop had fewer than 16 bits per pixel
extern DWORD g_ShowFps;
extern const char* g_WindowTitle;  // message text 8
extern const char* g_ShortName;    // "qlon", also the window class

#define TYPED_CHARS_SIZE 80
extern char g_TypedChars[TYPED_CHARS_SIZE];

// Addresses opened from the menu and the information dialog; settings "WebPageUrl" and
// "SupportMailUrl" of the section "Main", empty unless the game's installer sets them.
#define APP_URL_MAX 260
extern char g_WebPageUrl[APP_URL_MAX];
extern char g_SupportMailUrl[APP_URL_MAX];

// The runtime's argument count and vector, as main received them.
extern int g_Argc;
extern char** g_Argv;

#define APP_VERSION_MAJOR 1
#define APP_VERSION_MINOR 51

// Resource numbers.
#define IDR_MAINMENU 102
#define IDI_MAINICON 103
#define IDR_ACCEL 104
#define IDD_ABOUT 105
#define IDD_STARTUP 109
#define IDD_BACKCOLOR 115
#define IDB_HUESCALE 117
#define IDB_SATURATIONSCALE 118
#define IDB_VALUESCALE 119
#define IDD_SOUND 137
#define IDD_ENVINFO 143
#define IDD_SAFETYQUIT 144
#define IDD_SCREENEFFECT 145
#define IDD_VOICE 148

// Menu commands.
#define IDM_QUIT 40001
#define IDM_ABOUT 40005
#define IDM_TITLE 40012
#define IDM_SKIP 40066
#define IDM_BACKCOLOR 40068
#define IDM_SOUND 40077
#define IDM_ENVINFO 40078
#define IDM_WEBPAGE 40084
#define IDM_SCREENEFFECT 40090
#define IDM_FPS 40091
#define IDM_VOICE 40095

// ---- start-up, loop and shut-down ----

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
INT_PTR SafetyQuitDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR StartupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// One pass of the main loop when no message waits: runs a frame of the time since the last.
void Main_IdlePass();
// Steps 22 to 25 of the start-up: what the device obtained allows (bump mapping, anti-aliasing,
// real-time rendering on a software rasteriser).
void Main_ApplyDeviceLimits();
// The shut-down order, after the loop or a failed start-up.
void Main_Shutdown(BOOL cleanQuit);

// ---- the frame ----

void Main_Frame(DWORD dt);

// ---- the main window ----

HWND Main_CreateWindow();
void Main_SetDisplayStyle(HWND window, BOOL windowed);
LRESULT Main_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Opens an address setting: empty logs one line and opens nothing; only http(s) and mailto.
BOOL OpenAddressSetting(const char* what, const char* address);

// ---- the settings dialogs ----

void Dlg_SubclassHint(HWND control, const char* hint);
LRESULT Dlg_HintWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR EnvInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR BackColorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ScreenEffectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SoundDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR VoiceDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct Hsv {
  int hue, saturation, value;
};
COLORREF HsvToRgb(int hue, int saturation, int value);
Hsv RgbToHsv(COLORREF colour);

extern Hsv g_BackColorHsv;
extern COLORREF g_BackColorSaved;

// Puts text on the clipboard as CF_TEXT (a zero byte added); the block is freed when refused.
BOOL CopyTextToClipboard(HWND owner, const BYTE* text, DWORD size);
