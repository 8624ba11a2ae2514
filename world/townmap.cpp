// The town map: its places and faces prepared by the scenario, entering and leaving, the frame
// with clock and name plate, and the click that hands the chosen place back to the script.
#include "world/townmap.h"

#include <cstdio>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "scenario/adventure_state.h"
#include "scenario/scenario_calls.h"
#include "platform/sys/text.h"
#include "ui/frame.h"

// Runs the town map from a fixed table of places. The scenario fills the table with
// TownMap_AddSymbol and hangs faces on places with TownMap_SetFace, which needs the place to exist
// already; TownMap_Enter then switches the game mode. Mouse messages keep the hovered and pressed
// places as pointers into the table, and a completed click writes the choice to the script
// variables and raises g_TownMapLeave. The next TownMap_Draw sees that flag, frees the map and
// returns to the adventure mode.
TownMapSymbol g_TownMapSymbols[TOWNMAP_SYMBOL_MAX];
int g_TownMapSymbolCount = 0;
ISprite* g_TownMapFaces[TOWNMAP_FACE_COUNT];
IDDSurface* g_TownMapBackground = nullptr;
IDDSurface* g_TownMapPlate = nullptr;
ISprite* g_TownMapClock = nullptr;
IDirectSoundBuffer* g_TownMapAmbient = nullptr;
TownMapSymbol* g_TownMapHover = nullptr;
TownMapSymbol* g_TownMapPressed = nullptr;
BOOL g_TownMapLeave = 0;
const char* const g_TownMapClockLabels[TOWNMAP_TIME_COUNT] = {"10", "12", "15", "17", "18",
                                                              "19", "20", "21", "22", "23"};

namespace {

constexpr DWORD kShown = 0x19;  // visible, animating, looping
constexpr int kPlateEdge = 16;  // columns of each end piece of the plate

void ReleaseSprite(ISprite** s) {
  if (*s) {
    (*s)->Release();
    *s = nullptr;
  }
}

void Cursor(int id) { SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(id))); }

// Copies at most 31 bytes, never half a double-byte character.
void CopyName(char* out, const char* name) {
  // At most 31 bytes are taken, so the terminator always fits in the 32-byte field.
  const size_t n = sys::Cp932PrefixLength(name, std::strlen(name), TOWNMAP_NAME_BYTES - 1);
  std::memcpy(out, name, n);
  out[n] = 0;
}

// The exit ids get their arrow even when the place carries a notice.
const char* MarkLabel(const TownMapSymbol& s) {
  switch (s.id) {
    case 100: return "arrow2";
    case 101: return "arrow3";
    case 102: return "arrow1";
    default: return s.notice ? "notice" : "move";
  }
}

TownMapSymbol* FindSymbol(int32_t id) {
  for (int i = 0; i < g_TownMapSymbolCount; ++i)
    if (g_TownMapSymbols[i].id == id) return &g_TownMapSymbols[i];
  return nullptr;
}

// Right and bottom edges are outside, so a point on the border of two touching rectangles belongs
// to one of them.
BOOL Holds(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The name plate: three pieces of "mapsym" subtracted under the name, then the name.
void DrawPlate(IDDSurface* back, const TownMapSymbol& s) {
  // The name is measured with the same bold font and size that DrawShadowText uses below;
  // otherwise the plate would not fit the text.
  LOGFONTA font = g_TextFont;
  font.lfWeight = 700;
  SIZE size = {0, 0};
  back->SetFont(&font, 16);
  back->GetTextExtent(s.name, &size);
  back->ReleaseFont();
  const LONG w = size.cx, h = size.cy;
  const LONG plateW = g_TownMapPlate ? static_cast<LONG>(g_TownMapPlate->width) : 0;
  const LONG plateH = g_TownMapPlate ? static_cast<LONG>(g_TownMapPlate->height) : 0;
  // Centres the name on the place and sets the plate's lower edge 8 pixels above it. Without a
  // plate bitmap plateH is 0 and the name is drawn alone.
  const LONG bx = s.x - w / 2, by = s.y - 8 - plateH;
  if (g_TownMapPlate && plateW > 2 * kPlateEdge) {
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwAlphaSrcConst = 255;
    RECT left = {0, 0, kPlateEdge, plateH};
    // The middle piece is cut to the name's width: for w = 100 it takes columns 16 to 115, with
    // the left end drawn at bx - 16 and the right end at bx + 100.
    RECT middle = {kPlateEdge, 0, kPlateEdge + w < plateW ? kPlateEdge + w : plateW, plateH};
    RECT right = {plateW - kPlateEdge, 0, plateW, plateH};
    back->BltSub(bx - kPlateEdge, by, g_TownMapPlate, &left, &fx);
    if (w > 0) back->BltSub(bx, by, g_TownMapPlate, &middle, &fx);
    back->BltSub(bx + w, by, g_TownMapPlate, &right, &fx);
  }
  DrawShadowText(bx, by + (plateH - h) / 2, back, &font, 16, RGB(255, 255, 255), "%s", s.name);
}

void UpdateClock() {
  if (!g_TownMapClock) {
    g_TownMapClock = LoadSprite("time.spk", 1);
    if (!g_TownMapClock) return;
    g_TownMapClock->SetPosition2D(TOWNMAP_CLOCK_X, TOWNMAP_CLOCK_Y);
    g_TownMapClock->SetBlendMode(4);
    // An emptied name matches no label, so the first valid time starts an animation.
    g_TownMapClock->GetAnimName()[0] = 0;
  }
  const WORD time = g_ScriptVars[VAR_TIME];
  if (time == 0 || time > TOWNMAP_TIME_COUNT) {  // no hour of the table: no clock
    g_TownMapClock->SetVisible(0);
    return;
  }
  const char* label = g_TownMapClockLabels[time - 1];
  // The animation is set only when the label changes or the clock was hidden. The second test
  // matters when the time returns to the label it had before hiding, since kShown is what makes
  // the clock visible again.
  if (lstrcmpA(g_TownMapClock->GetAnimName(), label) != 0 || !g_TownMapClock->IsVisible())
    g_TownMapClock->SetAnimation(label, kShown, 0);
}

}  // namespace

// An id already in the table is replaced in its slot, which also resets its person to 0; faces set
// earlier count again only at the next TownMap_SetFace. A new id takes the next free slot, or is
// logged and dropped when the table is full.
void TownMap_AddSymbol(int32_t x, int32_t y, int16_t id, const char* name) {
  TownMapSymbol* s = FindSymbol(id);
  if (!s) {
    if (g_TownMapSymbolCount >= TOWNMAP_SYMBOL_MAX) {
      WriteLog("%s%s no room for place %d (%d places).", "townmap", ":TownMap_AddSymbol:", id, TOWNMAP_SYMBOL_MAX);
      return;
    }
    s = &g_TownMapSymbols[g_TownMapSymbolCount++];
    s->sprite = nullptr;
  }
  // The sprite must go before the memset, which would wipe the only pointer to it.
  ReleaseSprite(&s->sprite);
  std::memset(s, 0, sizeof *s);
  s->x = x;
  s->y = y;
  s->id = id;
  if (!name) name = "";
  if (name[0] == '*') {
    s->notice = 1;
    ++name;
  }
  CopyName(s->name, name);
  s->sprite = LoadSprite("mark.spk", 1);
  if (s->sprite) {
    s->sprite->SetPosition2D(x, y);
    s->sprite->SetBlendMode(4);
    s->sprite->SetAnimation(MarkLabel(*s), kShown, 0);
    // kShown has just made the mark visible; it is hidden again until TownMap_Draw shows it.
    s->sprite->SetVisible(0);
  }
}

void TownMap_SetFace(int16_t n, int32_t symbolId) {
  if (n < 0 || n >= TOWNMAP_FACE_COUNT) {
    WriteLog("%s%s no face slot %d.", "townmap", ":TownMap_SetFace:", n);
    return;
  }
  TownMapSymbol* s = FindSymbol(symbolId);
  if (!s) return;
  ReleaseSprite(&g_TownMapFaces[n]);
  ISprite* face = LoadSprite("face.spk", 1);
  if (face) {
    char label[16];
    std::snprintf(label, sizeof label, "face%02d", 2 * n - 3);
    face->SetBlendMode(4);
    face->SetAnimation(label, kShown, 0);
    // The place's id is kept on the sprite, and the loops below use it to find all faces of that
    // place.
    face->user = static_cast<DWORD_PTR>(static_cast<uint32_t>(symbolId));
    g_TownMapFaces[n] = face;
  }
  int count = 0;
  for (ISprite* f : g_TownMapFaces)
    if (f && f->user == static_cast<DWORD_PTR>(static_cast<uint32_t>(symbolId))) ++count;
  int j = 0;
  for (ISprite* f : g_TownMapFaces) {
    if (!f || f->user != static_cast<DWORD_PTR>(static_cast<uint32_t>(symbolId))) continue;
    // Faces stand right of the mark in rows of three, 40 pixels apart, and four or more move the
    // block up by 20. With four, the first three lie at x + 40, 80 and 120 and y - 20, the fourth
    // at x + 40 and y + 20.
    f->SetPosition2D(s->x + (j % 3 + 1) * 40, s->y + (j / 3) * 40 - (count >= 4 ? 20 : 0));
    ++j;
  }
  s->person = count == 0 ? 0 : count == 1 ? n : 10;
}

void TownMap_ClearSymbols() {
  for (int i = 0; i < g_TownMapSymbolCount; ++i) ReleaseSprite(&g_TownMapSymbols[i].sprite);
  for (ISprite*& f : g_TownMapFaces) ReleaseSprite(&f);
  ReleaseSprite(&g_TownMapClock);
  g_TownMapSymbolCount = 0;
  // Both pointers lead into the table just emptied, so they must not outlive it.
  g_TownMapHover = g_TownMapPressed = nullptr;
}

void TownMap_Enter(IDDSurface* background) {
  // The new reference is taken before the old one is dropped, because both may be the same surface
  // and the release could destroy it.
  if (background) background->AddRef();
  SafeReleaseSurface(&g_TownMapBackground);
  g_TownMapBackground = background;
  SafeReleaseSurface(&g_TownMapPlate);
  if (FAILED(DD_LoadBitmap(ResolvePath(PATH_BMP, "mapsym"), DDSCAPS_SYSTEMMEMORY, &g_TownMapPlate)))
    SafeReleaseSurface(&g_TownMapPlate);
  g_GameMode = MODE_TOWNMAP;
  POINT p;
  if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
  g_TownMapHover = nullptr;
  if (g_TownMapAmbient) {
    g_TownMapAmbient->Release();
    g_TownMapAmbient = nullptr;
  }
  if (g_ScriptVars[VAR_JOBWORKING] > 0 && g_ScriptVars[VAR_TIME] < 5) {
    g_TownMapAmbient = DS_LoadSoundBuffer(ResolvePath(PATH_SOUND, "se809"), DSBCAPS_CTRLVOLUME, 0);
    if (g_TownMapAmbient) {
      // DirectSound counts attenuation in hundredths of a decibel: a volume of 100 gives 0, 80
      // gives -2000 and 0 gives -10000, which is silence.
      g_TownMapAmbient->SetVolume(static_cast<LONG>(g_SoundVolume) * 10000 / 100 - 10000);
      DS_Play(g_TownMapAmbient, DSBPLAY_LOOPING);
    }
  }
}

void TownMap_Free() {
  TownMap_ClearSymbols();
  SafeReleaseSurface(&g_TownMapBackground);
  SafeReleaseSurface(&g_TownMapPlate);
  if (g_TownMapAmbient) {
    g_TownMapAmbient->Stop();
    g_TownMapAmbient->Release();
    g_TownMapAmbient = nullptr;
  }
}

void TownMap_Draw() {
  IDDSurface* back = DD_GetBackBuffer();
  if (!back) return;
  if (g_TownMapBackground)
    back->BltFast(0, 0, g_TownMapBackground, nullptr, DDBLTFAST_NOCOLORKEY);
  else
    back->Fill(nullptr, RGB(0, 0, 0));
  // The background is already painted, so the last map frame shows it without marks. Freeing waits
  // until here because the click handler still works with the table.
  if (g_TownMapLeave) {
    TownMap_Free();
    g_GameMode = MODE_ADVENTURE;
    g_TownMapLeave = 0;
    return;
  }
  UpdateClock();
  for (int i = 0; i < g_TownMapSymbolCount; ++i)
    if (g_TownMapSymbols[i].sprite) g_TownMapSymbols[i].sprite->SetVisible(1);
  DrawAllSprites();
  if (g_TownMapHover) DrawPlate(back, *g_TownMapHover);
}

LRESULT TownMap_OnMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE: {
      // The halves are read as signed because client coordinates can be negative left of or above
      // the window.
      const LONG x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
      g_TownMapHover = nullptr;
      // The search stops at the first hit, so where marks overlap the place added earlier wins.
      for (int i = 0; i < g_TownMapSymbolCount && !g_TownMapHover; ++i) {
        if (!g_TownMapSymbols[i].sprite) continue;
        RECT r;
        g_TownMapSymbols[i].sprite->GetRect(&r);
        if (Holds(r, x, y)) g_TownMapHover = &g_TownMapSymbols[i];
      }
      Cursor(g_TownMapHover ? 106 : 123);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // Pressing on empty ground stores null, so a click counts only if it begins and ends on the
      // same place.
      g_TownMapPressed = g_TownMapHover;
      if (g_TownMapHover)
        DS_PlayFile(ResolvePath(PATH_SOUND, "se001"), static_cast<LONG>(g_SoundVolume) * 100 - 10000, nullptr, nullptr);
      return 0;
    case WM_LBUTTONUP:
      if (g_TownMapHover && g_TownMapHover == g_TownMapPressed) {
        g_ScriptVars[VAR_SELECT] = static_cast<WORD>(g_TownMapHover->id);
        g_ScriptVars[VAR_PERSON] = static_cast<WORD>(g_TownMapHover->person);
        g_ScriptVars[VAR_PLACE] = static_cast<WORD>(g_TownMapHover->id);
        g_TownMapPressed = nullptr;
        Cursor(123);
        g_TownMapLeave = 1;
      }
      return 0;
    default: return 1;
  }
}
