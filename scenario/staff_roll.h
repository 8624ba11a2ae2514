// The staff roll (game mode 4): credit lines scrolling up the right half in step with the
// ending song, nine pictures of the ending fading in and out on the left half.
#pragma once

#include "platform/gdi/gdi.h"
#include "scenario/scenario_calls.h"
#include "scenario/title_calls.h"

struct IDDSurface;

#define STAFF_LINE_COUNT 229
#define STAFF_LINE_BYTES 128  // 127 bytes and the terminator
#define STAFF_PICTURE_COUNT 9
#define STAFF_START_MESSAGE (WM_USER + 100)  // 1124
#define STAFF_LEAD_IN 26000   // song milliseconds before the roll's position starts
#define STAFF_LENGTH 248000   // roll milliseconds until the last line stands in the middle
#define STAFF_LINE_HEIGHT 24
#define STAFF_FILE "staff.txt"

struct StaffRollState {
  DWORD position;   // milliseconds into the roll
  DWORD started;    // the start message has arrived
  IDDSurface* strip;  // 320 x 480, the right half
  IDDSurface* side;   // 320 x 480, the left half
  DWORD savedMode;
  DWORD skip;
  HFONT fonts[3];   // titles, headings, names: made once per roll
  DWORD song;       // song position last seen, never going back
  DWORD lastTick;   // host clock of the last frame, for the song's time without music
};

extern StaffRollState* g_StaffRoll;
extern IDDSurface* g_StaffRollPictures[STAFF_PICTURE_COUNT];
extern const DWORD g_StaffPictureTimes[STAFF_PICTURE_COUNT];
extern char g_StaffLines[STAFF_LINE_COUNT][STAFF_LINE_BYTES];

// Splits a staff text into lines (CR LF or LF), at most 229 of at most 127 bytes, each cut on a
// character boundary; lines past the text are empty. Returns the lines taken.
int ParseStaffLines(const BYTE* text, DWORD size, char lines[STAFF_LINE_COUNT][STAFF_LINE_BYTES]);
// Reads data\staff.txt once; without it the roll shows lines of its own.
void InitStaffLines();
// Lets InitStaffLines read the file again (a new program folder).
void ForgetStaffLines();
void FreeStaffRoll();
LRESULT StaffRollOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void DrawStaffPicture(IDDSurface* side, DWORD position);
// Draws text at (x, y) of a DC through a memory bitmap of the text's extent; x or y 32767
// centres the line in the 320-pixel strip (a line wider than the strip starts at 0).
void DrawStaffLine(HDC dc, HFONT font, COLORREF colour, BOOL transparent, int x, int y, const char* text);
// The strip's scroll offset and a picture's white level at a roll position.
DWORD StaffScrollOffset(DWORD position, DWORD stripHeight);
DWORD StaffPictureLevel(DWORD position, DWORD start);
// The picture index at a roll position, -1 when past the last.
int StaffPictureAt(DWORD position);
