// The title screen's state and surfaces, the page builds, entering the title, its frame, and
// the starts of labels of the script "title" in place of the title frame waiting on top.
#include "scenario/title.h"

#include <cstdio>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/surface.h"
#include "platform/sys/heap.h"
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

int32_t RestoreTitleBitmap(IDDSurface* surface, uintptr_t param) {
  DD_ReloadBitmap(surface, param);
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

// The page buttons of the two galleries: previous, back, next, lit from the parts picture.
void PageButtons(int first, LONG top) {
  SetButton(first, Rect(162, top, 242, top + 64), Rect(0, 0, 80, 64), TITLE_PARTS);
  SetButton(first + 1, Rect(280, top, 360, top + 64), Rect(80, 0, 160, 64), TITLE_PARTS);
  SetButton(first + 2, Rect(394, top, 474, top + 64), Rect(160, 0, 240, 64), TITLE_PARTS);
}

// Where a gallery page puts its pictures: the page, parts and sheet names, the slot grid on the
// sheet and on the screen, the locked picture in the parts, and the row of page buttons.
struct GalleryLayout {
  const char* page;
  const char* parts;
  const char* sheet;  // with the page number 1..6
  int slots, columns;
  LONG width, height;  // of a slot
  LONG left, top, stepX, stepY;  // of the slots on the screen
  RECT locked;
  LONG buttonsTop;
};

const GalleryLayout kCgLayout = {"cg_a", "cg_b", "cgsam%02d", GALLERY_CG_PAGE, 5, 96, 72, 48, 40, 112, 88,
                                 {240, 0, 336, 72}, 391};
const GalleryLayout kReplayLayout = {"re_a", "re_b", "resam%02d", GALLERY_REPLAY_SCENES, 3, 128, 96, 88, 32, 168, 128,
                                     {240, 0, 368, 96}, 413};

// One gallery page: a seen picture is copied from the sheet and lit there, an unseen one shows
// the locked picture, an empty slot nothing; only a seen one is clickable.
BOOL BuildGalleryPage(const GalleryLayout& g, int page, const BOOL* used, const uint32_t* seen) {
  char sheet[24];
  std::snprintf(sheet, sizeof sheet, g.sheet, page + 1);
  if (!LoadTitleBitmap(TITLE_PAGE_PIC, g.page) || !LoadTitleBitmapIfChanged(TITLE_PARTS, g.parts) ||
      !LoadTitleBitmap(TITLE_SHEET, sheet))
    return 0;
  IDDSurface* pic = g_TitleSurfaces[TITLE_PAGE_PIC];
  const RECT none = {0, 0, 0, 0};
  for (int i = 0; i < g.slots; ++i) {
    const LONG x = (i % g.columns) * g.stepX + g.left, y = (i / g.columns) * g.stepY + g.top;
    RECT source = Sized((i % g.columns) * g.width, (i / g.columns) * g.height, g.width, g.height);
    if (used[i] && seen[i]) {
      pic->BltFast(x, y, g_TitleSurfaces[TITLE_SHEET], &source, DDBLTFAST_NOCOLORKEY);
      g_TitleSurfaces[TITLE_SHEET]->FillAdd(&source, RGB(0x40, 0x40, 0x40));
      SetButton(i, Sized(x, y, g.width, g.height), source, TITLE_SHEET);
      continue;
    }
    if (used[i]) {
      RECT locked = g.locked;
      pic->BltFast(x, y, g_TitleSurfaces[TITLE_PARTS], &locked, DDBLTFAST_NOCOLORKEY);
    }
    SetButton(i, none, source, TITLE_SHEET);
  }
  PageButtons(g.slots, g.buttonsTop);
  g_TitleButtonCount = g.slots + 3;
  return 1;
}

BOOL BuildCgPage() {
  BOOL used[GALLERY_CG_PAGE];
  for (int i = 0; i < GALLERY_CG_PAGE; ++i) used[i] = lstrcmpA(g_CgNames[g_CgPage * GALLERY_CG_PAGE + i].name, "*") != 0;
  return BuildGalleryPage(kCgLayout, g_CgPage, used, &g_GalleryFlags.cgSeen[g_CgPage * GALLERY_CG_PAGE]);
}

BOOL BuildReplayPage() {
  BOOL used[GALLERY_REPLAY_SCENES];
  for (int i = 0; i < GALLERY_REPLAY_SCENES; ++i) used[i] = i < g_ReplayRowScenes[g_ReplayPage];
  return BuildGalleryPage(kReplayLayout, g_ReplayPage, used, g_GalleryFlags.replaySeen[g_ReplayPage]);
}

}  // namespace

void TitleToWork(int from, LONG x, LONG y, const RECT& rect) {
  IDDSurface* work = g_TitleSurfaces[TITLE_WORK];
  IDDSurface* source = from >= 0 && from < TITLE_SURFACE_COUNT ? g_TitleSurfaces[from] : nullptr;
  if (!work || !source) return;
  RECT r = rect;
  work->BltFast(x, y, source, &r, DDBLTFAST_NOCOLORKEY);
}

void LightTitleButton(int button) {
  if (button < 0 || button >= g_TitleButtonCount) return;
  const TitleButton& b = g_TitleButtons[button];
  TitleToWork(b.surface, b.screen.left, b.screen.top, b.source);
}

void ComposeTitlePage() {
  TitleToWork(TITLE_PAGE_PIC, 0, 0, RECT{0, 0, 640, 480});
  if (g_TitlePage == TITLE_PAGE_MUSIC && g_MusicTrack > 0) LightTitleButton(g_MusicTrack - 1);
}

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
      if (!g_TitleRestored) ResetTitleState();  // a rebuild after a loss keeps the state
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
        ComposeTitlePage();
        g_TitleRestored = 0;
        return 1;
      }
      break;
    default: break;
  }
  if (!ok) {
    WriteLog("%s%s a picture of page %d is missing.", "title", ":BuildTitleScreen:", g_TitlePage);
    if (!g_TitleRestored) ResetTitleState();  // a rebuild after a loss keeps the state
    return 0;
  }
  TitleToWork(TITLE_PAGE_PIC, 0, 0, Rect(0, 0, 640, 480));
  g_TitleRestored = 0;
  return 1;
}

// The title resumes no frame but the newest: the title script waiting in (or now entering) the
// title leaves the stack once the label has started, so each hand-over does not leave one
// behind; a label that does not start keeps it.
BOOL StartTitleLabel(const char* label) {
  char path[SCRIPT_PATH_MAX];
  lstrcpynA(path, ResolvePath(PATH_SCRIPT, "title"), SCRIPT_PATH_MAX);
  ScriptFrame* top = ScriptTop();
  const BOOL drop = top && lstrcmpiA(top->path, path) == 0;
  ScriptFrame waiting = {};
  if (drop) {
    waiting = *top;
    --g_ScriptDepth;
  }
  if (ExecScript(path, label)) {
    if (drop) LocalFree(waiting.buffer);
    return 1;
  }
  if (drop) g_ScriptStack[g_ScriptDepth++] = waiting;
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
