// Program-wide state that the application sets and lower layers read or write: the module and
// main window, the game mode, dialog skip, the File menu's switches and the typed-word test.
// The definitions live in the application.
#pragma once

#include "platform/sys/types.h"

extern HINSTANCE g_hInstance;  // the program's module
extern HWND g_hWndMain;        // the main window, 0 until it exists

enum GameMode : DWORD {
  MODE_ADVENTURE = 1,
  MODE_BATTLE = 3,
  MODE_STAFFROLL = 4,
  MODE_TITLE = 6,
  MODE_TOWNMAP = 7,
  MODE_FIELD = 8,
  MODE_LOGO = 9,
  MODE_NONE = 10,  // before the first script
};
extern DWORD g_GameMode;

extern DWORD g_SkipMode;  // dialog skip
extern DWORD g_SoundOn;   // a DirectSound object exists
// Enable File > Load, File > Save and Return to Title (the scenario, loading and the battle).
extern DWORD g_MenuLoadEnabled;
extern DWORD g_MenuSaveEnabled;
extern DWORD g_MenuTitleEnabled;
extern HMENU g_hMainMenu;  // menu resource 102

// Menu commands of the save slots: Load 0..19 and 20, Save 0..19 and 20.
#define IDM_LOAD20 40092
#define IDM_SAVENONE 40094
#define IDM_LOAD00 40100
#define IDM_SAVE00 40150

// Whether the typed text ends with the word (ignoring case); a match empties the buffer, a null
// word empties it and gives 0.
int CheckTypedWord(const char* word);
