// The title screen's state and surfaces, the page builds, entering the title, its frame, and
// the starts of labels of the script "title" that first drop the title frame waiting below.
#include "scenario/title.h"

#include <cstdio>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/surface.h"
#include "platform/sys/text.h"
#include "scenario/gallery.h"
#include "scenario/script.h"

IDDSurface* g_TitleSurfaces[TITLE_SURFACE_COUNT];
int g_TitlePage = 0;
int g_TitleFirstShow = 1;
int g_CgPage = 0, g_ReplayPage = 0;
int g_MusicTrack = 0;
TitleButton g_TitleButtons[TITLE_BUTTON_MAX];
int g_TitleButtonCount = 0;
int g_TitleHover = -1, g_TitlePressed = -1;
RECT g_TitleHoverRect;
BOOL g_TitleResetRequest = 0;
BOOL g_TitleRestored = 0;
DWORD g_TitleLastTrack = 0;

namespace {

BOOL s_Restoring = 0;  // a restore callback is rebuilding: a failure then keeps the state

int32_t RestoreTitleBitmap(IDDSurface* surface, uintptr_t param) {
  s_Restoring = 1;
  DD_ReloadBitmap(surface, param);
  s_Restoring = 0;
  g_TitleRestored = 1;
  return 1;
}

RECT Rect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }
RECT Sized(LONG x, LONG y, LONG w, LONG h) { return RECT{x, y, x + w, y + h}; }

void SetButton(int i, RECT screen, RECT source, int surface) {
  g_TitleButtons[i].screen = screen;
  g_TitleButtons[i].source = source;
  g_TitleButtons[i].surface = surface;
}

// Copies a rectangle of a title surface into the work surface at (x, y).
void ToWork(LONG x, LONG y, int from, const RECT& rect) {
  IDDSurface* work = g_TitleSurfaces[TITLE_WORK];
  IDDSurface* source = g_TitleSurfaces[from];
  if (!work || !source) return;
  RECT r = rect;
  work->BltFast(x, y, source, &r, DDBLTFAST_NOCOLORKEY);
}

// The page buttons of the two galleries: previous, back, next, lit from the parts picture.
void PageButtons(int first, LONG top) {
  SetButton(first, Rect(162, top, 242, top + 64), Rect(0, 0, 80, 64), TITLE_PARTS);
  SetButton(first + 1, Rect(280, top, 360, top + 64), Rect(80, 0, 160, 64), TITLE_PARTS);
  SetButton(first + 2, Rect(394, top, 474, top + 64), Rect(160, 0, 240, 64), TITLE_PARTS);
}

// One thumbnail slot of a gallery: a seen picture is copied from the sheet and lit there, an
// unseen one shows the locked picture, an empty slot nothing; only a seen one is clickable.
void GallerySlot(int i, RECT screen, RECT source, int used, BOOL seen, const RECT& locked) {
  const RECT none = {0, 0, 0, 0};
  if (used && seen) {
    IDDSurface* page = g_TitleSurfaces[TITLE_PAGE_PIC];
    IDDSurface* sheet = g_TitleSurfaces[TITLE_SHEET];
    RECT s = source;
    page->BltFast(screen.left, screen.top, sheet, &s, DDBLTFAST_NOCOLORKEY);
    sheet->FillAdd(&s, RGB(0x40, 0x40, 0x40));
    SetButton(i, screen, source, TITLE_SHEET);
  } else {
    if (used) {
      RECT l = locked;
      g_TitleSurfaces[TITLE_PAGE_PIC]->BltFast(screen.left, screen.top, g_TitleSurfaces[TITLE_PARTS], &l,
                                                DDBLTFAST_NOCOLORKEY);
    }
    SetButton(i, none, source, TITLE_SHEET);
  }
}

BOOL BuildCgPage() {
  char sheet[24];
  std::snprintf(sheet, sizeof sheet, "cgsam%02d", g_CgPage + 1);
  if (!LoadTitleBitmap(TITLE_PAGE_PIC, "cg_a") || !LoadTitleBitmapIfChanged(TITLE_PARTS, "cg_b") ||
      !LoadTitleBitmap(TITLE_SHEET, sheet))
    return 0;
  for (int i = 0; i < GALLERY_CG_PAGE; ++i) {
    const int index = g_CgPage * GALLERY_CG_PAGE + i;
    const BOOL used = lstrcmpA(g_CgNames[index].name, "*") != 0;
    GallerySlot(i, Sized((i % 5) * 112 + 48, (i / 5) * 88 + 40, 96, 72), Sized((i % 5) * 96, (i / 5) * 72, 96, 72),
                used, g_GalleryFlags.cgSeen[index] != 0, Rect(240, 0, 336, 72));
  }
  PageButtons(20, 391);
  g_TitleButtonCount = 23;
  return 1;
}

BOOL BuildReplayPage() {
  char sheet[24];
  std::snprintf(sheet, sizeof sheet, "resam%02d", g_ReplayPage + 1);
  if (!LoadTitleBitmap(TITLE_PAGE_PIC, "re_a") || !LoadTitleBitmapIfChanged(TITLE_PARTS, "re_b") ||
      !LoadTitleBitmap(TITLE_SHEET, sheet))
    return 0;
  for (int i = 0; i < GALLERY_REPLAY_SCENES; ++i)
    GallerySlot(i, Sized((i % 3) * 168 + 88, (i / 3) * 128 + 32, 128, 96), Sized((i % 3) * 128, (i / 3) * 96, 128, 96),
                i < g_ReplayRowScenes[g_ReplayPage], g_GalleryFlags.replaySeen[g_ReplayPage][i] != 0,
                Rect(240, 0, 368, 96));
  PageButtons(9, 413);
  g_TitleButtonCount = 12;
  return 1;
}

}  // namespace

BOOL LoadTitleBitmap(int index, const char* name) {
  if (index < 0 || index >= TITLE_SURFACE_COUNT) return 0;
  SafeReleaseSurface(&g_TitleSurfaces[index]);
  if (FAILED(DD_LoadBitmap(ResolvePath(PATH_BMP, name), 0, &g_TitleSurfaces[index])) || !g_TitleSurfaces[index])
    return 0;
  g_TitleSurfaces[index]->SetRestoreCallback(RestoreTitleBitmap, 0);
  return 1;
}

BOOL LoadTitleBitmapIfChanged(int index, const char* name) {
  if (index < 0 || index >= TITLE_SURFACE_COUNT) return 0;
  IDDSurface* s = g_TitleSurfaces[index];
  if (s && lstrcmpiA(s->GetName(), ResolvePath(PATH_BMP, name)) == 0) return 1;
  return LoadTitleBitmap(index, name);
}

void ResetTitleState() {
  for (IDDSurface*& s : g_TitleSurfaces) SafeReleaseSurface(&s);
  g_TitlePage = 0;
  g_TitleFirstShow = 1;
  g_TitleButtonCount = 0;
  g_TitleHover = g_TitlePressed = -1;
  g_TitleRestored = 0;
}

IDDSurface* GetGalleryCg() { return g_TitleSurfaces[TITLE_CG]; }

const char* ReplayLabel(int page) {
  static char label[24];
  std::snprintf(label, sizeof label, "replay%d", page + 1);
  return label;
}

BOOL BuildTitleScreen() {
  IDDSurface*& work = g_TitleSurfaces[TITLE_WORK];
  if (!work || work->width != 640 || work->height != 480) {
    SafeReleaseSurface(&work);
    if (FAILED(DD_CreateSurface(640, 480, 0, &work)) || !work) {
      SafeReleaseSurface(&work);
      if (!s_Restoring) ResetTitleState();
      return 0;
    }
  }
  SafeReleaseSurface(&g_TitleSurfaces[TITLE_CG]);
  BOOL ok = 1;
  g_TitleButtonCount = 0;
  switch (g_TitlePage) {
    case TITLE_PAGE_TITLE:
      ok = LoadTitleBitmap(TITLE_PAGE_PIC, "title");
      for (int k = 0; ok && k < 6; ++k) {
        const RECT r = Rect(372, 28 + 48 * k, 610, 74 + 48 * k);
        SetButton(k, r, r, TITLE_PAGE_PIC);
      }
      if (ok) g_TitleButtonCount = 6;
      break;
    case TITLE_PAGE_CG: ok = BuildCgPage(); break;
    case TITLE_PAGE_REPLAY: ok = BuildReplayPage(); break;
    case TITLE_PAGE_MUSIC:
      ok = LoadTitleBitmapIfChanged(TITLE_PAGE_PIC, "mu_a") && LoadTitleBitmapIfChanged(TITLE_PARTS, "mu_b") &&
           LoadTitleBitmapIfChanged(TITLE_SHEET, "musam");
      if (!ok) break;
      for (int i = 0; i < 20; ++i)
        SetButton(i, Sized((i / 10) * 216 + 32, (i % 10) * 40 + 24, 200, 32), Sized((i / 10) * 200, (i % 10) * 32, 200, 32),
                  TITLE_SHEET);
      SetButton(20, Rect(200, 416, 280, 480), Rect(0, 0, 80, 64), TITLE_PARTS);
      g_TitleButtonCount = 21;
      if (g_MusicTrack > 0 && g_MusicTrack <= 20) {  // the playing track stays lit
        const RECT whole = Rect(0, 0, 640, 480);
        ToWork(0, 0, TITLE_PAGE_PIC, whole);
        const TitleButton& b = g_TitleButtons[g_MusicTrack - 1];
        ToWork(b.screen.left, b.screen.top, b.surface, b.source);
        g_TitleRestored = 0;
        return 1;
      }
      break;
    default: break;
  }
  if (!ok) {
    WriteLog("%s%s a picture of page %d is missing.", "title", ":BuildTitleScreen:", g_TitlePage);
    if (!s_Restoring) ResetTitleState();
    return 0;
  }
  const RECT whole = Rect(0, 0, 640, 480);
  ToWork(0, 0, TITLE_PAGE_PIC, whole);
  g_TitleRestored = 0;
  return 1;
}

// Drops the top script when it is the title script waiting in (or now entering) the title: the
// title resumes no frame but the newest, so each hand-over would otherwise leave one behind.
void DropWaitingTitleFrame() {
  ScriptFrame* top = ScriptTop();
  if (!top) return;
  if (lstrcmpiA(top->path, ResolvePath(PATH_SCRIPT, "title")) == 0) ScriptPopFrame();
}

BOOL StartTitleLabel(const char* label) {
  DropWaitingTitleFrame();
  if (ExecScript(ResolvePath(PATH_SCRIPT, "title"), label)) return 1;
  WriteLog("%s%s title at %s did not start.", "title", ":StartTitleLabel:", label);
  return 0;
}

BOOL EnterTitle() {
  if (!BuildTitleScreen()) return 0;
  g_GameMode = MODE_TITLE;
  if (g_TitleFirstShow == 1) {
    SnapshotScreen(g_TitleSurfaces[TITLE_WORK]);
    StartTitleLabel("start");
    g_TitleFirstShow = 0;
  } else {
    DD_GetBackBuffer()->BltFast(0, 0, g_TitleSurfaces[TITLE_WORK], nullptr, DDBLTFAST_NOCOLORKEY);
  }
  g_TitleResetRequest = 1;
  return 1;
}

int UpdateTitle(DWORD) {
  IDDSurface* back = DD_GetBackBuffer();
  if (g_TitleFirstShow == 1) {
    if (BuildTitleScreen()) {
      back->BltFast(0, 0, g_TitleSurfaces[TITLE_WORK], nullptr, DDBLTFAST_NOCOLORKEY);
      StartTitleLabel("start");
      g_TitleFirstShow = 0;
      g_TitleResetRequest = 1;
    }
    return 0;
  }
  if (g_TitleSurfaces[TITLE_WORK]) back->BltFast(0, 0, g_TitleSurfaces[TITLE_WORK], nullptr, DDBLTFAST_NOCOLORKEY);
  if (g_TitleResetRequest) {
    g_TitleResetRequest = 0;
    g_TitleHover = g_TitlePressed = -1;
    SetCapture(g_hWndMain);
    ReleaseCapture();
  }
  return 1;
}

void SwitchTitlePage(int page, const char* label) {
  g_TitlePage = page;
  g_TitleFirstShow = 1;
  SnapshotScreen(DD_GetBackBuffer());
  StartTitleLabel(label);
}

void ShowTitlePage(int page) {
  g_TitlePage = page;
  g_TitleFirstShow = 0;
  EnterTitle();
}
