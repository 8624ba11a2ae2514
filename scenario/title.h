// The title screen and its gallery pages (game mode 6): the ten title surfaces, the page
// builds, the buttons lit under the cursor, and the hand-overs to the script "title".
#pragma once

#include "platform/win/win.h"
#include "scenario/scenario_calls.h"
#include "scenario/title_calls.h"

struct IDDSurface;

#define TITLE_SURFACE_COUNT 10
#define TITLE_WORK 0      // the composed page, copied to the back buffer every frame
#define TITLE_PAGE_PIC 1  // the page picture
#define TITLE_PARTS 2     // the page's parts picture (locked slot, page buttons)
#define TITLE_SHEET 3     // the page's thumbnail sheet (lit pictures)
#define TITLE_CG 5        // the CG chosen for viewing
#define TITLE_BUTTON_MAX 23
#define TITLE_NO_BUTTON 23  // the press began outside every button
#define TITLE_TRACK_GAP 500  // milliseconds between two music room starts

enum TitlePage { TITLE_PAGE_TITLE = 0, TITLE_PAGE_CG = 1, TITLE_PAGE_REPLAY = 2, TITLE_PAGE_MUSIC = 3 };

struct TitleButton {
  RECT screen;  // empty: not clickable
  RECT source;  // of the lit picture
  int surface;  // title surface holding the lit picture
};

extern IDDSurface* g_TitleSurfaces[TITLE_SURFACE_COUNT];
extern int g_TitlePage;
extern int g_TitleFirstShow;
extern int g_CgPage, g_ReplayPage;
extern int g_MusicTrack;
extern TitleButton g_TitleButtons[TITLE_BUTTON_MAX];
extern int g_TitleButtonCount;
extern int g_TitleHover, g_TitlePressed;
extern RECT g_TitleHoverRect;
extern BOOL g_TitleResetRequest;
extern BOOL g_TitleRestored;
extern DWORD g_TitleLastTrack;

// Loads bmp\<name>.bmp into a title surface, with a restore callback that reloads it and marks
// the title restored.
BOOL LoadTitleBitmap(int index, const char* name);
// Keeps a surface already holding that picture.
BOOL LoadTitleBitmapIfChanged(int index, const char* name);
BOOL BuildTitleScreen();
// Copies a rectangle of a title surface into the work surface at (x, y).
void TitleToWork(int from, LONG x, LONG y, const RECT& rect);
void LightTitleButton(int button);
// The page picture into the work surface, with the playing track lit over it in the music room.
void ComposeTitlePage();
void SwitchTitlePage(int page, const char* label);
void ShowTitlePage(int page);
// Starts a label of the script "title" in place of the title frame waiting on top.
BOOL StartTitleLabel(const char* label);
// The label of the script "title" that plays the replays of a page: "replay1" .. "replay6".
const char* ReplayLabel(int page);
