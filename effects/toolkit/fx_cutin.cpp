// The combination cut-in: the camera swings to the pair, the screen freezes under scrolling
// bands and both characters' portraits slide through with after-images while a call plays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/task.h"
#include "effects/toolkit/fx_screen.h"
#include "media/d3d_state.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/win/win.h"

// Runs as a task callback on an effect script whose step number selects the phase. Updates at
// steps 0 to 2 aim the camera at the casters' midpoint, wait for it and build the portraits and
// backdrop; the draw message at step 3 then paints them and also runs the closing wait. The three
// objects live in this one global state, so one cut-in can exist at a time. DeleteCutIn is the
// common way out, reached before a new build, at the normal end and on destruction of the task.
// With 3D on and a device present the portraits are textured quads, otherwise colour-keyed blits
// onto the back buffer.
ComboCutInState g_ComboCutIn;

const int g_CutInTileCount[CUTIN_CLASSES] = {6, 6, 6, 4, 8, 6, 6, 6};
// Row 0 holds the resting x of the lower class's portrait, row 1 that of the higher one. Values of
// 280 and above also select the shorter exit path in SlideIn.
const float g_CutInRestX[2][CUTIN_CLASSES] = {
    {-50, 70, 70, 140, 30, 30, -50, 50},
    {170, 290, 290, 360, 200, 200, 170, 270},
};
// Indexed by class minus 1. A null entry, as for classes 1 and 7, means that no call is played.
const char* const g_CutInCallSounds[CUTIN_CLASSES] = {nullptr, "b34", "c34", "d34", "e34", "f34", nullptr, "g34"};

// Guards the tables indexed by cls - 1; class 0, which a missing caster yields, is rejected here.
static bool ValidClass(int cls) { return cls >= 1 && cls <= CUTIN_CLASSES; }

static void PlaySe(const char* name) { DS_PlayFile(ResolvePath(PATH_SOUND, name), FxSnd_Volume(100), nullptr, nullptr); }

// Blits onto the back buffer must not overtake draws the device still has queued.
static void FlushDrawing() {
  if (D3DState* d = D3D_State(); d && d->device) d3d::FlushDevice(d->device);
}

// A stretched copy into dest of which only the part inside the destination is drawn.
static void StretchClipped(IDDSurface* dest, const RECT& to, IDDSurface* source, uint32_t flags) {
  // An empty target has to stop here, since its width and height are divisors below.
  if (!dest || !source || to.right <= to.left || to.bottom <= to.top) return;
  const LONG w = (LONG)dest->width, h = (LONG)dest->height;
  RECT d = {std::max(to.left, (LONG)0), std::max(to.top, (LONG)0), std::min(to.right, w), std::min(to.bottom, h)};
  if (d.right <= d.left || d.bottom <= d.top) return;
  // Source pixels per target pixel, taken from the unclipped target so that clipping cuts the
  // picture instead of squeezing it. With a target from y -120 to 120 and a source 256 high, the
  // visible part starts 120 rows down, so s.top = 120 * 256 / 240 = 128.
  const double sx = (double)source->width / (to.right - to.left), sy = (double)source->height / (to.bottom - to.top);
  RECT s = {(LONG)std::floor((d.left - to.left) * sx), (LONG)std::floor((d.top - to.top) * sy),
            (LONG)std::ceil((d.right - to.left) * sx), (LONG)std::ceil((d.bottom - to.top) * sy)};
  // The rounding above goes outward to keep partly covered source pixels, which can overshoot the
  // source's edge by one.
  s.right = std::min(s.right, (LONG)source->width), s.bottom = std::min(s.bottom, (LONG)source->height);
  if (s.right <= s.left || s.bottom <= s.top) return;
  dest->Blt(&d, source, &s, flags | DDBLT_WAIT, nullptr);
}

// ---- portrait ----

ICutInPortrait::ICutInPortrait() {
  for (IDDSurface*& t : tiles) t = nullptr;
  for (float& x : trailX) x = CUTIN_TRAIL_UNSET;
  for (DWORD& t : trailMs) t = 0;
}

ICutInPortrait::~ICutInPortrait() { Release(); }

// Expects a portrait whose tiles are still null, as the constructor leaves them. A tile that fails
// to load stays null and Draw leaves a gap for it, so the result is 1 for a valid class even when
// bitmaps are missing.
int ICutInPortrait::Load(int cls) {
  if (!ValidClass(cls)) return 0;
  for (int k = 0; k < g_CutInTileCount[cls - 1]; ++k) {
    char name[32];
    // Tile numbers in the names start at 1: class 3, k = 0 gives "ci03_01.bmp".
    std::snprintf(name, sizeof name, "ci%02d_%02d.bmp", cls, k + 1);
    const char* path = ResolvePath(PATH_TEXTURE, name);
    IDDSurface* tile = nullptr;
    const HRESULT hr = Fx_Is3D() ? D3D_LoadTexture(path, &tile) : DD_LoadBitmap(path, 0, &tile);
    if (FAILED(hr)) {
      SafeReleaseSurface(&tile);
      continue;
    }
    tile->SetColorKeyRGB(RGB(0, 0, 0));
    tiles[k] = tile;
  }
  return 1;
}

void ICutInPortrait::Release() {
  for (IDDSurface*& t : tiles) SafeReleaseSurface(&t);
}

// Tiles run down each column first: k = 5 is column 2, row 1, drawn at x + 512, y 224. The two
// rows span y -32 to 480. The blit path below ignores blendPreset and alpha.
void ICutInPortrait::Draw(float x, int blendPreset, float alpha) {
  D3DState* d = D3D_State();
  if (Fx_Is3D() && d && d->device) {
    IDirect3DDevice7* dev = d->device;
    DWORD minF = 0, magF = 0;
    dev->GetTextureStageState(0, D3DTSS_MINFILTER, &minF);
    dev->GetTextureStageState(0, D3DTSS_MAGFILTER, &magF);
    // Point sampling keeps the black key texels from being mixed into the outline next to them.
    // The previous filters and key state are put back after the loop, so later draws see what they
    // had set.
    if (minF != D3DTFN_POINT) dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    if (magF != D3DTFG_POINT) dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    // The tiles' black is their colour key: the portrait shows its outline, not its tiles.
    DWORD keyed = 0;
    D3D_GetRenderState(D3DRENDERSTATE_COLORKEYENABLE, &keyed);
    if (!keyed) D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
    Fx_SetBlendMode(blendPreset, 0);
    // Alpha goes into the top byte over white, so the texture's own colours are unchanged. It has
    // to lie in 0 to 1, or the byte overflows.
    const DWORD colour = (DWORD)(alpha * 255.0f) << 24 | 0xFFFFFF;
    for (int k = 0; k < CUTIN_TILES; ++k) {
      if (!tiles[k]) continue;
      const float x0 = x + 256.0f * (k / 2), y0 = 256.0f * (k % 2) - 32.0f;
      D3DTLVERTEX v[4] = {};
      const float corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int i = 0; i < 4; ++i) {
        v[i].sx = x0 + 256.0f * corner[i][0];
        v[i].sy = y0 + 256.0f * corner[i][1];
        v[i].sz = 0.0f;
        v[i].rhw = 1.0f;
        v[i].color = colour;
        v[i].tu = corner[i][0];
        v[i].tv = corner[i][1];
      }
      D3D_SetTexture(0, tiles[k]);
      dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0);
    }
    D3D_SetTexture(0, nullptr);
    if (!keyed) D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
    if (minF != D3DTFN_POINT) dev->SetTextureStageState(0, D3DTSS_MINFILTER, minF);
    if (magF != D3DTFG_POINT) dev->SetTextureStageState(0, D3DTSS_MAGFILTER, magF);
    return;
  }
  IDDSurface* back = DD_GetBackBuffer();
  if (!back) return;
  FlushDrawing();
  for (int k = 0; k < CUTIN_TILES; ++k) {
    if (!tiles[k]) continue;
    const LONG x0 = (LONG)x + 256 * (k / 2), y0 = 256 * (k % 2) - 32;
    StretchClipped(back, RECT{x0, y0, x0 + 256, y0 + 256}, tiles[k], DDBLT_KEYSRC);
  }
}

// Enters for 600 ms, drifts 30 pixels left, and leaves in the last 600 ms; totals under 1200 are
// raised to 1200. The phases join without a jump, because the exit starts from restX - 30, where
// the drift ends.
void ICutInPortrait::SlideIn(DWORD totalMs, DWORD t, float restX, int trailPreset, float trailAlpha) {
  const DWORD T = std::max<DWORD>(totalMs, 1200), hold = T - 1200;
  float x;
  if (t > T - 600) {
    const float u = (float)std::min<DWORD>(t - (T - 600), 600) / 600.0f, e = u * u;
    // Both formulas meet at restX = 280, where x ends at 250 - 1274 = -1024, the width of four
    // tile columns. Smaller rest positions travel further: 170 ends at 140 - 1329 = -1189.
    if (restX >= 280.0f)
      x = (restX - 30.0f) - (restX + 994.0f) * e;
    else
      x = (restX - 30.0f) - ((280.0f - restX) / 2.0f + 1274.0f) * e;
  } else if (t <= 600) {
    // Decelerating entry from the right edge, x = 640. For restX = 170 and t = 300, f = 0.5 and e
    // = 0.75, so x = 640 - 470 * 0.75 = 287.5.
    const float f = 1.0f - (float)t / 600.0f, e = 1.0f - f * f;
    x = 640.0f + (restX - 640.0f) * e;
  } else {
    // hold is never 0 here: with T = 1200 every t is entering or leaving.
    x = restX - 30.0f * (float)std::min<DWORD>(t - 600, hold) / (float)hold;
  }
  if (Fx_Is3D() && trailPreset) {
    float a[CUTIN_TRAILS];
    a[0] = trailAlpha * 0.7f;
    for (int i = 1; i < CUTIN_TRAILS; ++i) a[i] = a[i - 1] * 0.7f;
    // Going from the oldest ghost to the newest lets each take its neighbour's position before
    // that is overwritten, and draws the fainter ghosts underneath. Opacity falls by 0.7 per
    // ghost: 0.7, 0.49, 0.343.
    for (int i = CUTIN_TRAILS - 1; i >= 0; --i) {
      if (t - trailMs[i] > 60) {
        trailX[i] = i == 0 ? x : trailX[i - 1];
        trailMs[i] = t;
      }
      // A ghost without a position takes the current x and is not drawn in this frame.
      if (trailX[i] == CUTIN_TRAIL_UNSET)
        trailX[i] = x;
      else
        Draw(trailX[i], trailPreset, a[i]);
    }
  }
  Draw(x, 0, 1.0f);
}

// An eased move between two positions without after-images. Times past totalMs stay at toX, and a
// total of 0 goes straight there.
void ICutInPortrait::SlideBetween(DWORD totalMs, DWORD t, float fromX, float toX, BOOL easeIn, int blendPreset,
                                  float alpha) {
  const float u = totalMs ? (float)std::min(t, totalMs) / (float)totalMs : 1.0f;
  const float e = easeIn ? u * u : 1.0f - (1.0f - u) * (1.0f - u);
  Draw(fromX + (toX - fromX) * e, blendPreset, alpha);
}

// On success the caller owns the portrait and must delete it. For an invalid class or a failed
// allocation *out is left null, so callers can test the pointer alone.
int Fx_CreateCutInPortrait(int cls, ICutInPortrait** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!ValidClass(cls)) return 0;
  ICutInPortrait* p = new (std::nothrow) ICutInPortrait();
  if (!p) return 0;
  p->Load(cls);
  *out = p;
  return 1;
}

// ---- backdrop ----

ICutInBackdrop::ICutInBackdrop() : capture(nullptr), overlay(nullptr) {}
ICutInBackdrop::~ICutInBackdrop() { Release(); }

// Replaces any earlier capture. The copy fills a 640x480 surface, stretching a source rectangle of
// another size. On failure capture stays null and Draw leaves that layer out.
HRESULT ICutInBackdrop::Capture(IDirectDrawSurface7* source, RECT* sourceRect) {
  SafeReleaseSurface(&capture);
  if (!source) return E_FAIL;
  HRESULT hr = DD_CreateSurface(640, 480, 0, &capture);
  if (FAILED(hr)) return hr;
  FlushDrawing();
  hr = capture->BltSurface(nullptr, source, sourceRect, DDBLT_WAIT, nullptr);
  if (FAILED(hr)) SafeReleaseSurface(&capture);
  return hr;
}

HRESULT ICutInBackdrop::CaptureSurface(IDDSurface* surface) { return Capture(surface ? surface->surface : nullptr); }

HRESULT ICutInBackdrop::CaptureBackBuffer() { return CaptureSurface(DD_GetBackBuffer()); }

// The primary surface is addressed in screen coordinates, so the client area is shifted by its
// screen origin: a 640x480 client at (100, 80) gives {100, 80, 740, 560}. Without a window the
// default rectangle is returned.
RECT Fx_MainClientScreenRect() {
  RECT r = {0, 0, 640, 480};
  if (g_hWndMain && GetClientRect(g_hWndMain, &r)) {
    POINT p = {0, 0};
    ClientToScreen(g_hWndMain, &p);
    r = {r.left + p.x, r.top + p.y, r.right + p.x, r.bottom + p.y};
  }
  return r;
}

HRESULT ICutInBackdrop::CaptureScreen() {
  DDState* s = DD_GetState();
  RECT r = Fx_MainClientScreenRect();
  return Capture(s ? s->primary : nullptr, &r);
}

HRESULT ICutInBackdrop::LoadOverlay(const char* path) {
  SafeReleaseSurface(&overlay);
  return DD_LoadBitmap(path, 0, &overlay);
}

void ICutInBackdrop::Draw(DWORD ms) {
  IDDSurface* back = DD_GetBackBuffer();
  if (!back) return;
  FlushDrawing();
  if (capture) back->Blt(nullptr, capture, nullptr, DDBLT_WAIT, nullptr);
  if (!overlay) return;
  // Two copies side by side make the band wrap. At ms = 700, s is 60, and the copies at 60 to 700
  // and -580 to 60 together cover the width.
  const LONG s = (LONG)(ms % 640);
  for (LONG top : {(LONG)-120, (LONG)360}) {
    const LONG bottom = top == -120 ? 120 : 840;
    StretchClipped(back, RECT{s, top, s + 640, bottom}, overlay, 0);
    StretchClipped(back, RECT{s - 640, top, s, bottom}, overlay, 0);
  }
}

void ICutInBackdrop::Release() {
  SafeReleaseSurface(&capture);
  SafeReleaseSurface(&overlay);
}

// The result reports only the screen capture. *out can hold a usable backdrop even when this
// fails, and the caller owns it either way.
HRESULT Fx_CreateCutInBackdrop(ICutInBackdrop** out) {
  if (!out) return E_FAIL;
  *out = new (std::nothrow) ICutInBackdrop();
  if (!*out) return E_FAIL;
  return (*out)->CaptureScreen();
}

// ---- the opening ----

static void DeleteCutIn() {
  delete g_ComboCutIn.lower;
  delete g_ComboCutIn.higher;
  delete g_ComboCutIn.backdrop;
  // Nulling the pointers makes repeated calls harmless, as when the task is destroyed after a
  // finished cut-in.
  g_ComboCutIn.lower = g_ComboCutIn.higher = nullptr;
  g_ComboCutIn.backdrop = nullptr;
}

// A caster index outside the list reads caster 0.
static ISprite* Caster(const EffectScript* r, DWORD index) {
  if (!r->casters || !r->nCasters) return nullptr;
  return r->casters[index < r->nCasters ? index : 0];
}

// casterPair packs two caster indices, low word and high word: 0x00020001 names casters 1 and 2. A
// caster that is missing counts as the origin.
static Vec3 PairMidpoint(const EffectScript* r) {
  Vec3 a(0, 0, 0), b(0, 0, 0);
  if (ISprite* s = Caster(r, r->casterPair & 0xFFFF)) s->GetPosition(&a);
  if (ISprite* s = Caster(r, r->casterPair >> 16)) s->GetPosition(&b);
  return Vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

static void ShowAll(const EffectScript* r, BOOL show) {
  Fx_ShowUnits(show, r->targets, (int)r->nTargets);
  Fx_ShowUnits(show, r->casters, (int)r->nCasters);
}

static void PrepareCutIn(EffectScript* r) {
  g_ComboCutIn.callPlayed = 0;
  ISprite* a = Caster(r, r->casterPair & 0xFFFF);
  ISprite* b = Caster(r, r->casterPair >> 16);
  const int ca = a ? (int)a->user : 0, cb = b ? (int)b->user : 0;
  // Sorting by class makes sides and call independent of who cast first: classes 5 and 2 give
  // lower 2 and higher 5.
  g_ComboCutIn.lowerClass = std::min(ca, cb);
  g_ComboCutIn.higherClass = std::max(ca, cb);
  DeleteCutIn();
  Fx_CreateCutInPortrait(g_ComboCutIn.lowerClass, &g_ComboCutIn.lower);
  Fx_CreateCutInPortrait(g_ComboCutIn.higherClass, &g_ComboCutIn.higher);
  // The screen is captured before the units and the field are hidden, so the frozen picture still
  // contains them.
  Fx_CreateCutInBackdrop(&g_ComboCutIn.backdrop);
  if (g_ComboCutIn.backdrop) g_ComboCutIn.backdrop->LoadOverlay(ResolvePath(PATH_TEXTURE, "ef02.bmp"));
  ShowAll(r, 0);
  FxScene_ShowField(0);
  PlaySe("se075");
  PlaySe("se076");
  Fx_NextStep(r);
  Fx_SetPaused(1);
}

static void DrawCutIn(EffectScript* r, DWORD stepMs) {
  ComboCutInState& c = g_ComboCutIn;
  // The backdrop covers the whole frame and must come first; the higher class's portrait ends up
  // in front. Doubling the time makes the bands wrap every 320 ms.
  if (c.backdrop) c.backdrop->Draw(stepMs * 2);
  if (c.lower && ValidClass(c.lowerClass))
    c.lower->SlideIn(1800, stepMs, g_CutInRestX[0][c.lowerClass - 1], 1, 1.0f);
  if (c.higher && ValidClass(c.higherClass))
    c.higher->SlideIn(1800, stepMs, g_CutInRestX[1][c.higherClass - 1], 1, 1.0f);
  // Draws repeat every frame, so the flag is what keeps the sounds to a single start.
  if (!c.callPlayed && stepMs > 350) {
    c.callPlayed = 1;
    PlaySe("se113");
    if (ValidClass(c.higherClass) && g_CutInCallSounds[c.higherClass - 1]) PlaySe(g_CutInCallSounds[c.higherClass - 1]);
  }
  // The slides last 1800 ms and then hold their off-screen end position, leaving 200 ms of bare
  // backdrop. A completed wait moves to step 4, which neither message handles, so this cleanup
  // runs once.
  if (Fx_StepWait(r, 2000)) {
    DeleteCutIn();
    ShowAll(r, 1);
    FxScene_ShowField(1);
    Fx_SetPaused(0);
  }
}

int Fx_ComboCutIn(EffectScript* r, UINT message, DWORD stepMs) {
  // Handled before the null check, so the pause is lifted and the field shown again even without a
  // script.
  if (message == TASK_DESTROY) {
    DeleteCutIn();
    FxScene_ShowField(1);
    Fx_SetPaused(0);
    return 0;
  }
  if (!r) return 1;
  if (message == TASK_UPDATE) {
    Vec3 mid;
    switch (r->step) {
      case 0: {
        mid = PairMidpoint(r);
        FxCam_MoveTo(200, &mid, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), 0);
        PlaySe("se082");
        PlaySe("se050");
        Fx_NextStep(r);
        break;
      }
      case 1:
        if (Fx_StepWait(r, 200)) {
          // The pair's midpoint is read again, so the camera ends exactly on it even if the move
          // was cut short or the units shifted.
          mid = PairMidpoint(r);
          FxCam_Snap(&mid, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance());
        }
        break;
      case 2: PrepareCutIn(r); break;
      default: break;
    }
  } else if (message == TASK_DRAW && r->step == 3) {
    DrawCutIn(r, stepMs);
  }
  return 1;
}
