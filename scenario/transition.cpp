// Screen transitions (dither dissolve, line wipe, alpha crossfade, push, closing and opening
// doors), the fades from and to black or white, and the crossfade sub-command.
#include <algorithm>
#include <cstdlib>

#include "core/files.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/util.h"
#include "media/surface.h"
#include "scenario/adventure.h"
#include "scenario/script_internal.h"

#include <cstring>

int32_t g_TransitionElapsed = -1;
int32_t* g_TransitionRows = nullptr;
IDDSurface* g_DitherSurface = nullptr;
DWORD g_FadeElapsed = static_cast<DWORD>(-1);
DWORD g_FadeDuration = 0;

namespace {

constexpr BOOL kEnds = 1;
constexpr int kRows = 480;
constexpr COLORREF kMagenta = 0xFF00FF;

// Tenths of a second as milliseconds; below 0 counts as 0 (as an unsigned count it would be
// weeks), and the product stays within the timers.
DWORD Tenths(int64_t t) { return static_cast<DWORD>(std::clamp<int64_t>(t, 0, 0x7FFFFFFF / 100) * 100); }

IDDSurface* NewScreen(DWORD caps) {
  IDDSurface* s = nullptr;
  if (DD_CreateSurface(640, 480, caps, &s) < 0) return nullptr;
  return s;
}

// A 640 x 480 copy of the work surface; null when it cannot be made.
IDDSurface* CopyOfWork(DWORD caps) {
  if (!g_AdventureWork) return nullptr;
  IDDSurface* s = NewScreen(caps);
  if (s && s->BltFast(0, 0, g_AdventureWork, nullptr, DDBLTFAST_WAIT) < 0) SafeReleaseSurface(&s);
  return s;
}

// elapsed x scale / duration, at most scale; a duration of 0 is already at its end.
int64_t Share(int64_t elapsed, int64_t duration, int64_t scale) {
  if (duration <= 0) return scale;
  return std::min(scale, elapsed * scale / duration);
}

// Kind 1's marks so far, one screen of the dither's period: stamping it onto the old picture
// once stands for stamping every tile position of it.
IDDSurface* g_DitherMarks = nullptr;
int64_t g_DitherStamped = -1;  // the last tile stamped: stamping it again changes nothing

void FreeRows() {
  std::free(g_TransitionRows);
  g_TransitionRows = nullptr;
}

}  // namespace

void EndTransition() {
  SafeReleaseSurface(&g_TransitionFrom);
  SafeReleaseSurface(&g_TransitionTo);
  SafeReleaseSurface(&g_TransitionMix);
  SafeReleaseSurface(&g_DitherSurface);
  SafeReleaseSurface(&g_DitherMarks);
  g_DitherStamped = -1;
  FreeRows();
  g_TransitionKind = 0;
}

void BeginTransition(int kind) {
  if (kind < 1 || kind > 6) {  // a kind without a step would stop the scenario for ever
    WriteLog("%s%s: transition kind %d does not exist.", "script", ":Transition:", kind);
    return;
  }
  SafeReleaseSurface(&g_TransitionFrom);
  g_TransitionElapsed = -1;
  if (kind == 3) {
    g_TransitionFrom = CopyOfWork(DDSCAPS_SYSTEMMEMORY);
    SafeReleaseSurface(&g_TransitionTo);
    SafeReleaseSurface(&g_TransitionMix);
    g_TransitionTo = NewScreen(DDSCAPS_SYSTEMMEMORY);
    g_TransitionMix = NewScreen(DDSCAPS_SYSTEMMEMORY);
    if (!g_TransitionFrom || !g_TransitionTo || !g_TransitionMix) {
      EndTransition();
      return;
    }
    DrawAdventure(g_TransitionTo, 0);
    g_TransitionKind = 3;
    return;
  }
  if (kind == 2) {
    FreeRows();
    g_TransitionRows = static_cast<int32_t*>(std::calloc(kRows, sizeof(int32_t)));
    if (!g_TransitionRows) return;
    for (int y = 0; y < kRows; ++y) g_TransitionRows[y] = Random(128) + 640;
  }
  g_TransitionFrom = CopyOfWork(0);
  if (g_TransitionFrom)
    g_TransitionKind = kind;
  else
    FreeRows();
}

namespace {

// Kind 1: one more dither tile stamped into the old picture, whose marked pixels let the new
// scene through.
void DitherStep(IDDSurface* target, int64_t elapsed, int64_t duration) {
  IDDSurface* a = g_TransitionFrom;
  if (!g_DitherSurface) {
    if (DD_LoadBitmap(ResolvePath(PATH_BMP, "dither"), 0, &g_DitherSurface) < 0) g_DitherSurface = nullptr;
    // Tiles narrower than a pixel would be stamped for ever without covering anything.
    if (g_DitherSurface && (g_DitherSurface->width < 8 || g_DitherSurface->height < 2)) {
      WriteLog("%s%s: the dither picture is %ux%u, too small for its tiles.", "script", ":Transition:",
               g_DitherSurface->width, g_DitherSurface->height);
      SafeReleaseSurface(&g_DitherSurface);
    }
    if (!g_DitherSurface) {
      EndTransition();
      return;
    }
  }
  g_DitherSurface->SetColorKeyRGB(0);
  a->SetColorKeyRGB(kMagenta);
  const int64_t step = Share(elapsed, duration, 16);
  if (step >= 16) {
    EndTransition();
    return;
  }
  const int w = static_cast<int>(g_DitherSurface->width / 8), h = static_cast<int>(g_DitherSurface->height / 2);
  RECT tile = {static_cast<LONG>((step % 8) * w), static_cast<LONG>((step / 8) * h), 0, 0};
  tile.right = tile.left + w;
  tile.bottom = tile.top + h;
  if (!g_DitherMarks) {
    if (DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_DitherMarks) < 0) g_DitherMarks = nullptr;
    if (g_DitherMarks) {
      g_DitherMarks->Fill(nullptr, 0);
      g_DitherMarks->SetColorKeyRGB(0);
    }
  }
  if (step == g_DitherStamped) {
    // A frame within the same tile's time shows the marks as they stand.
  } else if (g_DitherMarks) {
    g_DitherStamped = step;
    // The tile goes into the first cell, which is then doubled across and down: a dozen copies
    // instead of one per cell of the screen, with the same marks.
    g_DitherMarks->BltFast(0, 0, g_DitherSurface, &tile, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    for (int done = w; done < 640; done *= 2) {
      RECT part = {0, 0, std::min(done, 640 - done), h};
      g_DitherMarks->BltFast(done, 0, g_DitherMarks, &part, DDBLTFAST_WAIT);
    }
    for (int done = h; done < 480; done *= 2) {
      RECT part = {0, 0, 640, std::min(done, 480 - done)};
      g_DitherMarks->BltFast(0, done, g_DitherMarks, &part, DDBLTFAST_WAIT);
    }
    a->BltFast(0, 0, g_DitherMarks, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
  } else {
    for (int y = 0; y < 480; y += h)
      for (int x = 0; x < 640; x += w) a->BltFast(x, y, g_DitherSurface, &tile, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
  }
  target->BltFast(0, 0, a, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}

// Copies the first lengths[y] pixels of every row of source onto target under one lock of each
// (a copy per row would lock 480 times a frame); false when the two cannot be locked alike.
bool CopyRowStarts(IDDSurface* target, IDDSurface* source, const int32_t* lengths) {
  DDSURFACEDESC2 to = {}, from = {};
  to.dwSize = from.dwSize = sizeof(DDSURFACEDESC2);
  if (target == source || source->Lock(nullptr, &from, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) < 0) return false;
  if (target->Lock(nullptr, &to, DDLOCK_WAIT, nullptr) < 0) {
    source->Unlock(nullptr);
    return false;
  }
  const DWORD bits = to.ddpfPixelFormat.dwRGBBitCount;
  const bool alike = bits == from.ddpfPixelFormat.dwRGBBitCount && bits >= 8 && to.lpSurface && from.lpSurface;
  if (alike) {
    const size_t bytes = bits / 8;
    const int rows = static_cast<int>(std::min<DWORD>({to.dwHeight, from.dwHeight, static_cast<DWORD>(kRows)}));
    const int32_t width = static_cast<int32_t>(std::min<DWORD>({to.dwWidth, from.dwWidth, 640}));
    for (int y = 0; y < rows; ++y) {
      const int32_t n = std::min(lengths[y], width);
      if (n <= 0) continue;
      std::memcpy(static_cast<BYTE*>(to.lpSurface) + static_cast<size_t>(y) * static_cast<size_t>(to.lPitch),
                  static_cast<const BYTE*>(from.lpSurface) + static_cast<size_t>(y) * static_cast<size_t>(from.lPitch),
                  static_cast<size_t>(n) * bytes);
    }
  }
  target->Unlock(nullptr);
  source->Unlock(nullptr);
  return alike;
}

// Kind 2: the old picture withdraws to the left in ragged rows, frame by frame.
void WipeStep(IDDSurface* target, BOOL atEnd) {
  BOOL copied = 0;
  for (int y = 0; y < kRows && !atEnd; ++y) {
    g_TransitionRows[y] -= Random(32) + 32;
    if (g_TransitionRows[y] > 0) copied = 1;
  }
  if (copied && !CopyRowStarts(target, g_TransitionFrom, g_TransitionRows)) {
    for (int y = 0; y < kRows; ++y) {
      if (g_TransitionRows[y] <= 0) continue;
      RECT row = {0, y, std::min<LONG>(640, g_TransitionRows[y]), y + 1};
      target->BltFast(0, y, g_TransitionFrom, &row, DDBLTFAST_WAIT);
    }
  }
  if (!copied) EndTransition();
}

void CrossfadeStep(IDDSurface* target, int64_t elapsed, int64_t duration) {
  const int64_t a = Share(elapsed, duration, 255);
  if (255 - a == 0) {
    target->BltFast(0, 0, g_TransitionTo, nullptr, DDBLTFAST_WAIT);
    EndTransition();
    return;
  }
  g_TransitionMix->BltFast(0, 0, g_TransitionTo, nullptr, DDBLTFAST_WAIT);
  DDBLTFX fx = {};
  fx.dwSize = sizeof fx;
  fx.dwAlphaSrcConst = static_cast<DWORD>(255 - a);
  g_TransitionMix->BltAlpha(0, 0, g_TransitionFrom, nullptr, &fx);
  target->BltFast(0, 0, g_TransitionMix, nullptr, DDBLTFAST_WAIT);
}

void PushStep(IDDSurface* target, int64_t elapsed, int64_t duration) {
  // Without a background the new picture is taken as a full screen.
  const int64_t W = g_AdventureBackground ? g_AdventureBackground->width : 640;
  const int64_t H = g_AdventureBackground ? g_AdventureBackground->height : 480;
  const int32_t dx = static_cast<int32_t>(std::min<int64_t>(640, Share(elapsed, duration, W)));
  const int32_t dy = static_cast<int32_t>(std::min<int64_t>(480, Share(elapsed, duration, H)));
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  switch (g_TransitionDirection) {
    case 1: ax = dx; bx = dx - static_cast<int32_t>(W); break;
    case 2: ay = dy; by = dy - static_cast<int32_t>(H); break;
    case 3: ay = -dy; by = 480 - dy; break;
    default: ax = -dx; bx = 640 - dx; break;
  }
  target->BltFast(ax, ay, g_TransitionFrom, nullptr, DDBLTFAST_WAIT);
  if (g_AdventureBackground) target->BltFast(bx, by, g_AdventureBackground, nullptr, DDBLTFAST_WAIT);
  if (elapsed >= duration) {
    SafeReleaseSurface(&g_TransitionFrom);
    g_TransitionKind = 0;
    SnapshotScreen(target);
  }
}

RECT Half(int left) { return RECT{left, 0, left + 320, 480}; }

void DoorsStep(IDDSurface* target, int64_t elapsed, int64_t duration, BOOL closing) {
  const int32_t h = static_cast<int32_t>(Share(elapsed, duration, 320));
  RECT left = Half(0), right = Half(320);
  if (closing) {
    IDDSurface* scene = h >= 1 ? NewScreen(0) : nullptr;
    if (!scene) {
      target->BltFast(0, 0, g_TransitionFrom, nullptr, DDBLTFAST_WAIT);
    } else {
      scene->BltFast(0, 0, target, nullptr, DDBLTFAST_WAIT);
      target->BltFast(0, 0, g_TransitionFrom, nullptr, DDBLTFAST_WAIT);
      target->BltFast(h - 320, 0, scene, &left, DDBLTFAST_WAIT);
      target->BltFast(640 - h, 0, scene, &right, DDBLTFAST_WAIT);
      scene->Release();
    }
  } else {
    target->BltFast(-h, 0, g_TransitionFrom, &left, DDBLTFAST_WAIT);
    target->BltFast(320 + h, 0, g_TransitionFrom, &right, DDBLTFAST_WAIT);
  }
  if (elapsed >= duration) EndTransition();
}

}  // namespace

void DrawTransitionStep(IDDSurface* target, DWORD ms) {
  const int kind = g_TransitionKind;
  // Surfaces released under a running transition (the adventure left) end it.
  if (!g_TransitionFrom || (kind == 3 && (!g_TransitionTo || !g_TransitionMix)) || (kind == 2 && !g_TransitionRows)) {
    EndTransition();
    return;
  }
  if (g_TransitionElapsed >= 0)
    g_TransitionElapsed = static_cast<int32_t>(std::min<int64_t>(int64_t{g_TransitionElapsed} + ms, 0x7FFFFFFF));
  else if (ms > 0)
    g_TransitionElapsed = 0;
  int64_t elapsed = std::max(0, g_TransitionElapsed);
  const int64_t duration = g_TransitionDuration;
  const BOOL atEnd = !g_VisualFade || ScriptSkipping();
  if (atEnd) elapsed = duration;
  switch (kind) {
    case 1: DitherStep(target, elapsed, duration); break;
    case 2: WipeStep(target, atEnd); break;
    case 3: CrossfadeStep(target, elapsed, duration); break;
    case 4: PushStep(target, elapsed, duration); break;
    case 5: DoorsStep(target, elapsed, duration, 1); break;
    case 6: DoorsStep(target, elapsed, duration, 0); break;
    default: EndTransition(); break;
  }
}

BOOL OP_Transition(int kind, int16_t t, int32_t direction, DWORD* ms) {
  g_TransitionDuration = Tenths(t);
  if (kind == 4) g_TransitionDirection = direction;
  if (kind == 3 && !g_VisualBlend) kind = 1;
  BeginTransition(kind);
  *ms = 0;
  return kEnds;
}

// ---- fades ----

namespace {

void EndFade() {
  SafeReleaseSurface(&g_TransitionTo);
  SafeReleaseSurface(&g_TransitionMix);
  g_ScreenFadeKind = 0;
}

}  // namespace

BOOL OP_Fade(int code, int16_t t, DWORD* ms) {
  SafeReleaseSurface(&g_TransitionTo);
  SafeReleaseSurface(&g_TransitionMix);
  g_TransitionTo = NewScreen(DDSCAPS_SYSTEMMEMORY);
  g_TransitionMix = NewScreen(DDSCAPS_SYSTEMMEMORY);
  if (!g_TransitionTo || !g_TransitionMix || !g_AdventureWork) {
    EndFade();
    return kEnds;
  }
  g_MessageShown = 0;
  HideWaitCursor();
  g_AdventureWork->Fill(nullptr, 0);
  DrawAdventure(g_AdventureWork, 0);
  g_TransitionTo->BltFast(0, 0, g_AdventureWork, nullptr, DDBLTFAST_WAIT);
  g_FadeDuration = Tenths(t);
  g_FadeElapsed = static_cast<DWORD>(-1);
  g_ScreenFadeKind = code;
  g_AdventureRedraw = 1;
  if (!g_VisualFade || ScriptSkipping()) g_FadeDuration = 0;
  *ms = 0;
  return kEnds;
}

void DrawScreenFade(IDDSurface* backBuffer, DWORD ms) {
  if (!g_TransitionTo || !g_TransitionMix) {
    EndFade();
    return;
  }
  if (g_FadeElapsed == static_cast<DWORD>(-1)) {
    if (ms > 0) g_FadeElapsed = 0;
  } else {
    g_FadeElapsed = static_cast<DWORD>(std::min<uint64_t>(g_FadeDuration, uint64_t{g_FadeElapsed} + ms));
  }
  if (ScriptSkipping()) g_FadeElapsed = g_FadeDuration;
  // Before its first frame with time the fade stands at 0, so one of duration 0 ends at once.
  const uint64_t elapsed = g_FadeElapsed == static_cast<DWORD>(-1) ? 0 : g_FadeElapsed;
  const DWORD level = g_FadeDuration == 0 ? 255 : static_cast<DWORD>(elapsed * 255 / g_FadeDuration);
  auto grey = [](DWORD g) -> COLORREF { return g | (g << 8) | (g << 16); };
  g_TransitionMix->BltFast(0, 0, g_TransitionTo, nullptr, DDBLTFAST_WAIT);
  switch (g_ScreenFadeKind) {
    case 6: g_TransitionMix->FillSub(nullptr, grey(255 - level)); break;
    case 7: g_TransitionMix->FillSub(nullptr, grey(level)); break;
    case 8: g_TransitionMix->FillAdd(nullptr, grey(255 - level)); break;
    default: g_TransitionMix->FillAdd(nullptr, grey(level)); break;
  }
  if (backBuffer) backBuffer->BltFast(0, 0, g_TransitionMix, nullptr, DDBLTFAST_WAIT);
  if (elapsed == g_FadeDuration) EndFade();
  g_AdventureRedraw = 1;
}

BOOL SYS_Crossfade(int32_t alpha, int32_t t, DWORD* ms) {
  *ms = 0;
  SafeReleaseSurface(&g_TransitionFrom);
  g_TransitionFrom = CopyOfWork(DDSCAPS_SYSTEMMEMORY);
  SafeReleaseSurface(&g_TransitionTo);
  SafeReleaseSurface(&g_TransitionMix);
  g_TransitionTo = NewScreen(DDSCAPS_SYSTEMMEMORY);
  g_TransitionMix = NewScreen(DDSCAPS_SYSTEMMEMORY);
  if (!g_TransitionFrom || !g_TransitionTo || !g_TransitionMix) {
    EndTransition();
    return kEnds;
  }
  DrawAdventure(g_TransitionTo, 0);
  DDBLTFX fx = {};
  fx.dwSize = sizeof fx;
  fx.dwAlphaSrcConst = static_cast<DWORD>(std::clamp(255 - int64_t{alpha}, int64_t{0}, int64_t{255}));
  g_TransitionTo->BltAlpha(0, 0, g_TransitionFrom, nullptr, &fx);
  SnapshotScreen(g_TransitionTo);
  g_TransitionKind = 3;
  g_TransitionDuration = Tenths(t);
  g_TransitionElapsed = -1;
  return kEnds;
}
