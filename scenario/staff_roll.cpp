// The staff roll's start, frame and end: the strip of credit lines in step with the song (or the
// host clock once no song plays), the ending's pictures fading from and to white, the skip.
#include "scenario/staff_roll.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/music.h"
#include "media/surface.h"
#include "platform/sys/clock.h"
#include "scenario/adventure_state.h"
#include "ui/frame.h"

// Runs the ending's credits from one heap-allocated state that StartStaffRoll builds and
// FreeStaffRoll destroys. Starting only posts a message; DrawStaffRoll returns at once until
// StaffRollOnMessage has received it and zeroed the timing. Each frame then turns the song's time
// into a roll position, and both the text scroll on the right and the picture with its white level
// on the left are computed from that one number, so the halves cannot drift apart. A click only
// sets a flag, which the next drawn frame acts on.
StaffRollState* g_StaffRoll = nullptr;
IDDSurface* g_StaffRollPictures[STAFF_PICTURE_COUNT];
// Starts in roll milliseconds, 27000 apart: a picture takes 26000 to fade in, stand and fade out,
// which leaves 1000 of plain white before the next.
const DWORD g_StaffPictureTimes[STAFF_PICTURE_COUNT] = {0, 27000, 54000, 81000, 108000, 135000, 162000, 189000, 216000};

namespace {

constexpr int kStripWidth = 320;
constexpr int kStripHeight = 480;
constexpr int kCentre = 32767;

// The ending is clamped to 2..6 and numbered one lower in the name: ending 3 loads y021 to y029,
// and ending 0 counts as 2 and loads y011 to y019. A picture that fails to load does not stop the
// roll.
void LoadStaffPictures(int ending) {
  const int h = ending < 2 ? 2 : ending > 6 ? 6 : ending;
  for (int k = 0; k < STAFF_PICTURE_COUNT; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "y0%d%d", h - 1, k + 1);
    SafeReleaseSurface(&g_StaffRollPictures[k]);
    if (FAILED(DD_LoadBitmap(ResolvePath(PATH_BMP, name), DDSCAPS_SYSTEMMEMORY, &g_StaffRollPictures[k])))
      SafeReleaseSurface(&g_StaffRollPictures[k]);
  }
}

// The song's position: the music's while it plays, else the host clock's time since the last
// frame added on; it never goes back.
void AdvanceSong(StaffRollState* roll) {
  const DWORD now = timeGetTime();
  DWORD song = roll->song;
  if (Music_IsPlaying()) {
    const DWORD music = Music_GetPosition();
    if (music > song) song = music;
  } else {
    song += now - roll->lastTick;
  }
  // Taken while music plays too, so when the song stops the clock branch adds one frame's time and
  // not the whole song's.
  roll->lastTick = now;
  roll->song = song;
  // The test keeps the unsigned subtraction from wrapping during the lead-in: song 20000 gives 0,
  // song 30000 gives 4000.
  const DWORD position = song > STAFF_LEAD_IN ? song - STAFF_LEAD_IN : 0;
  if (position > roll->position) roll->position = position;
}

// The font of a line's kind: '$' titles, '%' headings, others names (all three alike).
int FontOf(const char* line) { return line[0] == '$' ? 0 : line[0] == '%' ? 1 : 2; }

}  // namespace

DWORD StaffScrollOffset(DWORD position, DWORD stripHeight) {
  // For a 480-pixel strip this is 24 * 229 + 240 - 12 = 5724. At full length the last line, index
  // 228, is drawn at 480 - 5724 + 5472 = 228, so its 24 pixels are centred on 240.
  const uint64_t extent = STAFF_LINE_HEIGHT * STAFF_LINE_COUNT + stripHeight / 2 - 12;
  const uint64_t p = position < STAFF_LENGTH ? position : STAFF_LENGTH;
  return static_cast<DWORD>(extent * p / STAFF_LENGTH);
}

// Index 0 covers 0..26000 and index 1 takes over at 26001, before its own start at 27000, so the
// swap falls where StaffPictureLevel gives full white. Past 242000 no picture is left.
int StaffPictureAt(DWORD position) {
  for (int k = 0; k < STAFF_PICTURE_COUNT; ++k)
    if (position <= g_StaffPictureTimes[k] + STAFF_LEAD_IN) return k;
  return -1;
}

// With t = 27000, p = 28000 gives 255 - 127 = 128, 29000 to 51000 gives 0, 52000 gives 127, and
// 53000 onwards gives 255.
DWORD StaffPictureLevel(DWORD p, DWORD t) {
  if (p <= t) return 255;
  if (p < t + 2000) return 255 - (p - t) * 255 / 2000;
  if (p < t + 24000) return 0;
  const DWORD v = (p - t - 24000) * 255 / 2000;
  return v > 255 ? 255 : v;
}

void DrawStaffPicture(IDDSurface* side, DWORD position) {
  const int k = StaffPictureAt(position);
  if (k < 0 || !side) return;
  RECT dest = {32, 64, 320, 416};
  if (g_StaffRollPictures[k]) side->Blt(&dest, g_StaffRollPictures[k], nullptr, 0, nullptr);
  const DWORD v = StaffPictureLevel(position, g_StaffPictureTimes[k]);
  if (v) side->FillAdd(&dest, RGB(v, v, v));
}

void DrawStaffLine(HDC dc, HFONT font, COLORREF colour, BOOL transparent, int x, int y, const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  if (!dc || length == 0) return;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ oldFont = SelectObject(mem, font);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(mem, text, length, &size);
  const int w = size.cx - 1, h = size.cy - 1;
  // Made from dc, not mem: a new memory DC holds a one-pixel monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP bitmap = w > 0 && h > 0 ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // Signed and clamped: a line wider than the strip starts at its left edge.
    if (x == kCentre) x = size.cx < kStripWidth ? (kStripWidth - size.cx) / 2 : 0;
    if (y == kCentre) y = size.cy < kStripHeight ? (kStripHeight - size.cy) / 2 : 0;
    SetTextColor(mem, colour);
    SetBkColor(mem, RGB(255, 255, 255));
    SetBkMode(mem, transparent ? TRANSPARENT : OPAQUE);
    // The whole bitmap is copied back below, so transparent text needs the pixels behind it
    // fetched first.
    if (transparent) BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY);
    TextOutA(mem, 0, 0, text, length);
    BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap still selected into a DC, so the old one goes back first.
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
  }
  SelectObject(mem, oldFont);
  DeleteDC(mem);
}

BOOL StartStaffRoll(int ending) {
  // Also puts back the mode saved by a roll that is still up; otherwise MODE_STAFFROLL could be
  // saved below as the mode to return to.
  FreeStaffRoll();
  InitStaffLines();
  // The parentheses zero the whole state, so in a half-built roll the surfaces and fonts not yet
  // made are null when it is freed.
  g_StaffRoll = new (std::nothrow) StaffRollState();
  if (!g_StaffRoll) return 0;
  StaffRollState* roll = g_StaffRoll;
  if (FAILED(DD_CreateSurface(kStripWidth, kStripHeight, 0, &roll->strip)) || !roll->strip) {
    WriteLog("%s%s the text strip cannot be made.", "staff", ":StartStaffRoll:");
    EndStaffRoll();
    return 0;
  }
  roll->strip->Fill(nullptr, RGB(0, 0, 0));
  LoadStaffPictures(ending);
  if (FAILED(DD_CreateSurface(kStripWidth, kStripHeight, DDSCAPS_SYSTEMMEMORY, &roll->side)) || !roll->side) {
    WriteLog("%s%s the picture side cannot be made.", "staff", ":StartStaffRoll:");
    EndStaffRoll();
    return 0;
  }
  // Filled once only: DrawStaffPicture touches just its own rectangle, so this white border lasts
  // the whole roll.
  roll->side->Fill(nullptr, RGB(255, 255, 255));
  LOGFONTA font = g_TextFont;
  font.lfWeight = 700;
  font.lfHeight = 18;
  for (HFONT& f : roll->fonts) f = CreateFontIndirectA(&font);
  // Posted rather than sent, so the roll's clock starts when the message is handled and loading
  // time does not count.
  PostMessageA(g_hWndMain, STAFF_START_MESSAGE, static_cast<WPARAM>(ending), 0);
  roll->savedMode = g_GameMode;
  g_GameMode = MODE_STAFFROLL;
  return 1;
}

// The pictures are globals and are released even when no roll exists. The song is left playing;
// EndStaffRoll is the one that stops it.
void FreeStaffRoll() {
  for (IDDSurface*& s : g_StaffRollPictures) SafeReleaseSurface(&s);
  StaffRollState* roll = g_StaffRoll;
  if (!roll) return;
  g_StaffRoll = nullptr;
  g_GameMode = roll->savedMode;
  SafeReleaseSurface(&roll->strip);
  SafeReleaseSurface(&roll->side);
  for (HFONT f : roll->fonts)
    if (f) DeleteObject(f);
  delete roll;
}

void EndStaffRoll() {
  Music_Stop();
  g_ScriptVars[VAR_MUSICNO] = 0;
  FreeStaffRoll();
}

LRESULT StaffRollOnMessage(HWND, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case STAFF_START_MESSAGE:
      // The posted message can arrive after the roll has been freed.
      if (g_StaffRoll) {
        g_StaffRoll->started = 1;
        g_StaffRoll->position = 0;
        g_StaffRoll->song = 0;
        g_StaffRoll->lastTick = timeGetTime();
      }
      SetCapture(g_hWndMain);
      ReleaseCapture();
      return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (g_StaffRoll && g_ScriptVars[VAR_CLR_FLAG] != 0) g_StaffRoll->skip = 1;  // the game was cleared
      return 0;
    case WM_DESTROY: EndStaffRoll(); return 1;
    case WM_MOUSEMOVE: SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(101))); return 1;
    default: return 1;
  }
}

void DrawStaffRoll() {
  StaffRollState* roll = g_StaffRoll;
  if (!roll || !roll->started) return;
  IDDSurface* back = DD_GetBackBuffer();
  roll->strip->Fill(nullptr, RGB(255, 255, 255));
  AdvanceSong(roll);
  const int height = static_cast<int>(roll->strip->height);
  const int offset = static_cast<int>(StaffScrollOffset(roll->position, roll->strip->height));
  HDC dc = nullptr;
  if (SUCCEEDED(roll->strip->GetDC(&dc))) {
    for (int i = 0; i < STAFF_LINE_COUNT; ++i) {
      const int y = height - offset + STAFF_LINE_HEIGHT * i;
      if (y + 48 < 0 || y > height) continue;
      const char* line = g_StaffLines[i];
      const char* text = line[0] == '$' || line[0] == '%' ? line + 1 : line;
      DrawStaffLine(dc, roll->fonts[FontOf(line)], RGB(0, 0, 0), 0, kCentre, y, text);
    }
    // DirectDraw keeps a surface locked while its DC is out, so this must come before the blit.
    roll->strip->ReleaseDC(dc);
  }
  back->BltFast(320, 0, roll->strip, nullptr, DDBLTFAST_NOCOLORKEY);
  DrawStaffPicture(roll->side, roll->position);
  back->BltFast(0, 0, roll->side, nullptr, DDBLTFAST_NOCOLORKEY);
  // The natural end comes just after song time 274000, lead-in included. roll is dangling once
  // FreeStaffRoll returns.
  if (roll->skip || roll->position > STAFF_LENGTH) {
    SnapshotScreen(back);
    FreeStaffRoll();
  }
}
