// The bottom panel, the value bars and the party members' status panels.
#include "battle/screen/status_gadgets.h"

#include <cstdio>
#include <new>

#include "battle/screen/battle_link.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/quad_list.h"
#include "battle/unit_stage.h"
#include "core/files.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/surface.h"

namespace {

// Write-only locks are for filling in vertices, not for reading them back; callers test the
// returned pointer for null before using it.
constexpr DWORD kWriteLock = DDLOCK_WAIT | DDLOCK_WRITEONLY;
// Both picture loaders here set colour key RGB 0, so a blit with these flags leaves black source
// pixels undrawn.
constexpr DWORD kKeyWait = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT;
constexpr int kScreenW = 640, kScreenH = 480;
// A full fill in pixels. It agrees with the fill quad (87 - 4) and with the picture's fill columns
// (190 - 107), so the three must change together.
constexpr int kFillMax = 83;
// Quad 0 is the name frame, 1 and 2 are the fixed pieces of the number strip, 3 to 6 the maximum's
// digits and 7 to 10 the value's. Quad q starts at vertex 4 * q.
constexpr int kStatusQuads = 11;

// The caller owns the returned handle and must destroy it. A handle without a surface is dropped
// here, so callers need only test for null.
IImageRef* LoadSystemPicture(DWORD threeD) {
  IImageRef* r = g_ImageCache.Load(threeD ? IMAGE_TEXTURE : IMAGE_SURFACE, ResolvePath(3, "system.bmp"), 0);
  if (r && !r->GetSurface()) SafeDestroy(&r);
  if (r) r->GetSurface()->SetColorKeyRGB(0);
  return r;
}

// Yields null both when memory runs out and when the list cannot be created; a half-made list is
// destroyed first. The caller owns the result.
IQuadList2D* NewQuads(DWORD count) {
  auto* q = new (std::nothrow) IQuadList2D();
  if (q && !q->Create(count)) SafeDestroy(&q);
  return q;
}

// Vertices 0 and 1 form the upper edge and 2 and 3 the lower, so two different colours give a
// vertical gradient. The vertices are already in screen space, hence rhw 1.
void SetColour(D3DTLVERTEX* v, DWORD top, DWORD bottom) {
  v[0].color = v[1].color = top;
  v[2].color = v[3].color = bottom;
  for (int i = 0; i < 4; ++i) v[i].rhw = 1.0f, v[i].specular = 0;
}

// A missing picture or surface draws nothing. The rectangle comes by value, so callers can pass a
// temporary although BltFast wants a pointer.
void Blit(IDDSurface* target, int x, int y, IImageRef* picture, RECT r) {
  if (picture && picture->GetSurface()) target->BltFast(x, y, picture->GetSurface(), &r, kKeyWait);
}

// The four digit slots of a value: thousands to ones, blank while every digit up to it is 0
// (the ones always shown); a shown digit is its strip x.
void Digits(int n, int out[4]) {
  // Four slots hold no more than 9999: 12345 shows as 9999 and a negative number as 0.
  n = ClampInt(n, 0, 9999);
  const int d[4] = {n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
  bool seen = false;
  for (int i = 0; i < 4; ++i) {
    // Once a digit has been shown, later zeros count too. 305 gives blank, 80, 32, 112, and 0
    // gives three blanks and 32.
    seen = seen || d[i] != 0 || i == 3;
    out[i] = seen ? 16 * d[i] + 32 : kStatusBlank;
  }
}

// The frame's depth for every status panel drawn in one battle frame.
DWORD g_StatusFrame = 0;
// Tells the first drawn frame apart from the initial 0 in g_StatusFrame, as the counter itself may
// be 0 then.
bool g_StatusFrameSeen = false;
float g_StatusFrameZ = 0.0f;

}  // namespace

const SIZE g_PortraitSizes[8][3] = {
    {{144, 112}, {192, 112}, {192, 112}}, {{168, 112}, {168, 112}, {168, 112}},
    {{160, 112}, {160, 112}, {160, 112}}, {{160, 112}, {160, 112}, {160, 112}},
    {{224, 112}, {224, 112}, {224, 112}}, {{160, 112}, {160, 112}, {160, 112}},
    {{128, 112}, {112, 112}, {112, 112}}, {{152, 112}, {112, 112}, {112, 112}},
};
// Added to the panel's x. Character 0 in variant 1 is 192 wide at -32, so it spans x - 32 to x +
// 160.
const int g_PortraitOffsets[8][3] = {{-24, -32, -32}, {-28, -28, -28}, {-24, -24, -24}, {-28, -28, -28},
                                     {-44, -44, -44}, {-20, -20, -20}, {-16, 0, 0},     {-8, 0, 0}};
// Widths differ, from 32 pixels for frame 4 to 88 for frame 3, so drawing code takes the size from
// the rectangle.
const RECT g_NameFrames[8] = {{0, 48, 64, 80},   {64, 48, 128, 80},  {128, 48, 216, 80}, {216, 48, 248, 80},
                              {0, 80, 64, 112},  {64, 80, 128, 112}, {128, 80, 192, 112}, {192, 80, 256, 112}};
// Variants 0 and 2 share one picture file; the row table below separates them, variant 2 starting
// at row 144.
const int g_PortraitNumbers[3] = {1, 2, 1};
const int g_PortraitRows[3] = {0, 0, 144};

// ---- the panel ----

IPanelGadget::IPanelGadget() {
  // The panel starts as quads in the 3D layer; SetBackground moves it to the 2D pass and Rebuild
  // moves it back.
  mask = GADGET_LAYER3;
  visible = 0;
}

BOOL IPanelGadget::Free() {
  mask = GADGET_LAYER3;
  // The surface goes before the bitmap because its restore callback was given the bitmap's handle.
  SafeReleaseSurface(&copy);
  SafeDestroy(&quads);
  if (bitmap) DeleteObject(bitmap);
  bitmap = nullptr;
  visible = 0;
  copiedHeight = 0;
  return IShowGadget::Free();
}

BOOL IPanelGadget::Reset() {
  const BOOL ok = IShowGadget::Reset();
  // The screen's bottom line gives the panel no height until Show or SetTop moves it up.
  top = kScreenH;
  visible = 0;
  return ok;
}

// Lays both quads out for the current top and ends any freeze. A hidden panel reports success
// without building anything; SetVisible comes back here when it is shown.
BOOL IPanelGadget::Rebuild() {
  if (!visible) return TRUE;
  if (!quads) quads = NewQuads(2);
  auto* v = quads ? static_cast<D3DTLVERTEX*>(quads->Lock(kWriteLock, nullptr)) : nullptr;
  if (!v) {
    SafeDestroy(&quads);
    return FALSE;
  }
  // A dark edge over a lighter body: under the darkening blend black leaves the stage as it
  // is and grey dims it.
  quads->SetRect(v, 0.0f, (float)top, (float)kScreenW, (float)(top + 32), quads->depth);
  SetColour(v, 0xF0000000u, 0xF0B0B0B0u);
  quads->SetRect(v + 4, 0.0f, (float)(top + 32), (float)kScreenW, (float)kScreenH, quads->depth);
  SetColour(v + 4, 0xF0B0B0B0u, 0xF0B0B0B0u);
  quads->Unlock();
  // Zero hands drawing back to the quads, so moving or showing a frozen panel unfreezes it. The
  // copy surface itself stays for the next SetBackground.
  copiedHeight = 0;
  mask = GADGET_LAYER3;
  return TRUE;
}

BOOL IPanelGadget::Show(int line) {
  visible = 1;
  // Cleared here as well, since Rebuild returns before doing so when the quads cannot be had.
  copiedHeight = 0;
  top = ClampInt(line, 0, kScreenH);
  return Rebuild();
}

void IPanelGadget::SetTop(int line) {
  top = ClampInt(line, 0, kScreenH);
  Rebuild();
}

// Showing the panel rebuilds the quads at the present top, because changes made while it was
// hidden skipped them. It also ends a freeze.
void IPanelGadget::SetVisible(LONG value) {
  visible = value;
  Rebuild();
}

// Copies the source's rows from top to the bottom of the screen into row 0 onwards of the private
// surface; with top at 400 that is 80 rows. The panel switches to the copy only after the blit has
// succeeded.
BOOL IPanelGadget::SetBackground(IDDSurface* source) {
  if (!source) return FALSE;
  const int height = kScreenH - top;
  // A taller copy can serve a shorter panel, since Draw2D takes only copiedHeight rows from it.
  if (copy && (int)copy->height < height) SafeReleaseSurface(&copy);
  if (!copy && height > 0) copy = g_ImageCache.Create(IMAGE_SURFACE, kScreenW, (DWORD)height, 0);
  if (!copy) return FALSE;
  RECT r = {0, top, kScreenW, kScreenH};
  if (FAILED(copy->BltFast(0, 0, source, &r, DDBLTFAST_WAIT))) return FALSE;
  if (bitmap) DeleteObject(bitmap);
  bitmap = SurfaceToDib(copy, nullptr, nullptr);
  // DirectDraw surfaces can lose their contents, so the bitmap keeps the pixels for restoring. The
  // callback must be set again after each new bitmap, or it would hold the handle just deleted;
  // without a bitmap it is cleared.
  copy->SetRestoreCallback(bitmap ? DibToSurface : nullptr, reinterpret_cast<uintptr_t>(bitmap));
  copiedHeight = height;
  // The mask follows copiedHeight, which both draw methods test as well, so the quads and the copy
  // are not drawn together.
  mask = GADGET_DRAW2D;
  return TRUE;
}

void IPanelGadget::Draw3D(float z, DWORD) {
  if (!visible || copiedHeight || !quads) return;
  // The quads carry colours only; a texture left bound would be mixed into them.
  D3D_SetTexture(0, nullptr);
  quads->Draw(z);
}

void IPanelGadget::Draw2D(IDDSurface* target) {
  if (!visible || !copiedHeight || !copy || !target) return;
  RECT r = {0, 0, kScreenW, copiedHeight};
  // No colour key here: the copy replaces everything under it, black pixels included.
  target->BltFast(0, top, copy, &r, DDBLTFAST_WAIT);
}

// ---- the value bar ----

IGaugeGadget::IGaugeGadget() : IGaugeGadget(BattleScreen_RealTime()) {}
// The mode is fixed at construction and decides both the kind of picture loaded and the pass the
// bar is drawn in.
IGaugeGadget::IGaugeGadget(DWORD mode) {
  threeD = mode;
  mask = mode ? GADGET_LAYER0 : GADGET_DRAW2D;
}

BOOL IGaugeGadget::Free() {
  SafeDestroy(&picture);
  SafeDestroy(&quads);
  // A row of -1 makes both draw methods return at once.
  row = -1;
  return IGadget2D::Free();
}

BOOL IGaugeGadget::Reset() {
  value = minimum = 0;
  maximum = 100;
  return IGadget2D::Reset();
}

BOOL IGaugeGadget::Create(LONG nx, LONG ny, int kind, int v, int lo, int hi) {
  // Stays -1 on each failing path, so a bar that could not be made draws nothing. A repeated call
  // reuses the picture and quads it finds.
  row = -1;
  if (kind != 0 && kind != 1) return FALSE;
  if (!picture) picture = LoadSystemPicture(threeD);
  if (!picture) return FALSE;
  // Each kind has a band of 24 picture rows: kind 0 starts at row 0, kind 1 at row 24.
  row = 24 * kind;
  minimum = lo;
  maximum = hi;
  value = v;
  x = nx;
  y = ny;
  Rebuild(TRUE);
  return TRUE;
}

int IGaugeGadget::FillWidth() const {
  // No share of an empty or negative range; a value past the maximum still fills only the bar.
  if (value <= minimum || maximum <= 0) return 0;
  // The product is taken in 64 bits so that a large value cannot overflow. In a range of 0 to 100,
  // a value of 50 gives 4150 / 100 = 41 pixels.
  const long long f = (long long)(value - minimum) * kFillMax / maximum;
  // Anything above the minimum shows at least one pixel: 1 of 9999 divides down to 0 and is raised
  // to 1.
  return f < 1 ? 1 : f > kFillMax ? kFillMax : (int)f;
}

// With TRUE the frame, fill and texture coordinates are all laid out; with FALSE only the fill's
// right edge moves, which is enough when just the value or range changed.
void IGaugeGadget::Rebuild(BOOL withQuads) {
  // The stored value itself is cut, so narrowing the range to 0 to 50 turns 80 into 50 and
  // widening it later does not bring 80 back.
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  // A 2D bar has no vertices to update; Draw2D works out the width each time.
  if (!threeD) return;
  IDDSurface* s = picture ? picture->GetSurface() : nullptr;
  if (withQuads && !quads && s) quads = NewQuads(2);
  auto* v = quads ? static_cast<D3DTLVERTEX*>(quads->Lock(kWriteLock, nullptr)) : nullptr;
  if (!v) return;
  const float fx = (float)x, fy = (float)y;
  if (withQuads && s && row >= 0) {
    quads->SetRect(v, fx, fy, fx + 91.0f, fy + 15.0f, quads->depth);
    quads->SetUVPixels(v, s, 7.0f, (float)(row + 1), 98.0f, (float)(row + 16));
    // The fill lies inside the 91 by 15 frame, 4 pixels in and 3 down, and is 83 by 9 at full
    // width.
    quads->SetRect(v + 4, fx + 4.0f, fy + 3.0f, fx + 87.0f, fy + 12.0f, quads->depth);
    quads->SetUVPixels(v + 4, s, 107.0f, (float)(row + 4), 190.0f, (float)(row + 13));
    SetColour(v, 0xFFFFFFFFu, 0xFFFFFFFFu);
    SetColour(v + 4, 0xFFFFFFFFu, 0xFFFFFFFFu);
  }
  // The whole fill picture stretched over the fill's width.
  const float right = fx + 4.0f + (float)FillWidth();
  // Vertices 5 and 7 are the fill quad's right corners. For x 100 and a fill of 41 they go to 145;
  // with no fill they meet the left corners and the quad vanishes.
  v[5].sx = v[7].sx = right;
  quads->Unlock();
}

void IGaugeGadget::SetValue(int v) {
  value = v;
  Rebuild(FALSE);
}

void IGaugeGadget::SetRange(int lo, int hi) {
  minimum = lo;
  maximum = hi;
  Rebuild(FALSE);
}

void IGaugeGadget::GetRange(int* lo, int* hi) const {
  if (lo) *lo = minimum;
  if (hi) *hi = maximum;
}

BOOL IGaugeGadget::SetPos(LONG nx, LONG ny) {
  x = nx;
  y = ny;
  Rebuild(TRUE);
  return TRUE;
}

void IGaugeGadget::Draw3D(float z, DWORD) {
  // Quads are made only in 3D mode, so testing them also turns away a 2D bar.
  if (!visible || row < 0 || !quads || !picture) return;
  D3D_SetTexture(0, picture->GetSurface());
  quads->Draw(z);
  D3D_SetTexture(0, nullptr);
}

void IGaugeGadget::Draw2D(IDDSurface* target) {
  if (!visible || row < 0 || threeD || !picture || !target) return;
  Blit(target, x, y, picture, RECT{7, row + 1, 98, row + 16});
  const int f = FillWidth();
  // Here the fill picture is cropped to its first f columns, whereas the 3D quad squeezes the
  // whole picture into that width.
  if (f > 0) Blit(target, x + 4, y + 3, picture, RECT{107, row + 4, 107 + f, row + 13});
}

// ---- the status panel ----

IStatusGadget::IStatusGadget() : IStatusGadget(BattleScreen_RealTime()) {}
IStatusGadget::IStatusGadget(DWORD mode) {
  threeD = mode;
  mask = mode ? (GADGET_LAYER0 | GADGET_DRAW2D) : GADGET_DRAW2D;
}

BOOL IStatusGadget::Free() {
  // Frame 0 marks the panel as not created; drawing, SetValues and LoadPortrait all stop on it.
  frame = value = maximum = 0;
  SafeDestroy(&portrait);
  SafeDestroy(&system);
  SafeDestroy(&gauges[0]);
  SafeDestroy(&gauges[1]);
  SafeDestroy(&portraitQuad);
  SafeDestroy(&statusQuads);
  // A blank ones slot means that no values have come yet, since Digits always fills that slot.
  // Draw2D relies on this.
  for (int i = 0; i < 4; ++i) maximumDigits[i] = valueDigits[i] = kStatusBlank;
  return IGadget2D::Free();
}

// Discards the earlier contents, then builds bars, picture and quads, undoing everything if a step
// fails. SetValues and LoadPortrait come afterwards, because they refuse a panel whose frame is
// still 0.
BOOL IStatusGadget::Create(LONG nx, LONG ny, const char* text, int frameNumber, int maximum0, int maximum1,
                           int who) {
  // The character indexes the portrait tables.
  if (!text || frameNumber < 1 || frameNumber > 8 || who < 0 || who > 7) return FALSE;
  Free();
  for (int k = 0; k < 2; ++k) {
    if (!gauges[k]) gauges[k] = new (std::nothrow) IGaugeGadget(threeD);
    // The bars start empty over 0 to their maximum; SetPos below gives them their place.
    if (!gauges[k] || !gauges[k]->Create(0, 0, k, 0, 0, k ? maximum1 : maximum0)) {
      Free();
      return FALSE;
    }
    gauges[k]->SetVisible(visible);
  }
  character = who;
  system = LoadSystemPicture(threeD);
  if (!system) {
    Free();
    return FALSE;
  }
  if (threeD) {
    if (!statusQuads) statusQuads = NewQuads(kStatusQuads);
    auto* v = statusQuads ? static_cast<D3DTLVERTEX*>(statusQuads->Lock(kWriteLock, nullptr)) : nullptr;
    if (!v) {
      Free();
      return FALSE;
    }
    const RECT& f = g_NameFrames[frameNumber - 1];
    // The name frame's texture coordinates depend only on the frame number, so they are set once;
    // SetPos handles the screen rectangle.
    statusQuads->SetUVPixels(v, system->GetSurface(), (float)f.left, (float)f.top, (float)f.right, (float)f.bottom);
    statusQuads->Unlock();
    // The strip's quads wait for the first values.
    for (int q = 1; q < kStatusQuads; ++q) statusQuads->SetShown(q, FALSE);
  }
  // Set only after the steps that can fail, yet before SetPos, which lays out the name quad only
  // for frames 1 to 8.
  frame = frameNumber;
  SetPos(nx, ny);
  maximum = maximum0;
  // Only the pointer is stored, so the text must live as long as name is read.
  name = text;
  return TRUE;
}

// Without a portrait, or with a tag outside 0 to 2, this falls back to 0, which keeps the table
// indices in range.
int IStatusGadget::Variant() const {
  const int k = portrait ? (int)portrait->GetTag() : 0;
  return k >= 0 && k <= 2 ? k : 0;
}

BOOL IStatusGadget::SetPos(LONG nx, LONG ny) {
  if (gauges[0]) gauges[0]->SetPos(nx + 116, ny + 72);
  if (gauges[1]) gauges[1]->SetPos(nx + 116, ny + 92);
  if (threeD) {
    const float fx = (float)nx, fy = (float)ny;
    // Size and offset depend on the loaded variant, which is why LoadPortrait calls SetPos again
    // after a change.
    const int k = Variant();
    const SIZE size = g_PortraitSizes[character][k];
    const float left = fx + (float)g_PortraitOffsets[character][k];
    if (auto* v = portraitQuad ? static_cast<D3DTLVERTEX*>(portraitQuad->Lock(kWriteLock, nullptr)) : nullptr) {
      portraitQuad->SetRect(v, left, fy, left + (float)size.cx, fy + (float)size.cy, portraitQuad->depth);
      portraitQuad->Unlock();
    }
    if (auto* v = statusQuads ? static_cast<D3DTLVERTEX*>(statusQuads->Lock(kWriteLock, nullptr)) : nullptr) {
      const float d = statusQuads->depth;
      if (frame >= 1 && frame <= 8) {
        const RECT& f = g_NameFrames[frame - 1];
        statusQuads->SetRect(v, fx + 120, fy + 12, fx + 120 + (float)(f.right - f.left), fy + 12 + (float)(f.bottom - f.top), d);
      }
      statusQuads->SetRect(v + 4, fx + 106, fy + 52, fx + 138, fy + 68, d);
      statusQuads->SetRect(v + 8, fx + 162, fy + 52, fx + 178, fy + 68, d);
      for (int i = 0; i < 4; ++i) {
        // Digits are 16 pixels wide but 8 apart, so neighbours overlap by half. The maximum's
        // start at 170, 178, 186 and 194, the value's at 128 to 152.
        statusQuads->SetRect(v + 4 * (3 + i), fx + 170 + 8 * i, fy + 52, fx + 186 + 8 * i, fy + 68, d);
        statusQuads->SetRect(v + 4 * (7 + i), fx + 128 + 8 * i, fy + 52, fx + 144 + 8 * i, fy + 68, d);
      }
      statusQuads->Unlock();
    }
  }
  return IGadget2D::SetPos(nx, ny);
}

void IStatusGadget::SetValues(int value0, int value1) {
  if (!frame) return;
  value = value0;
  if (gauges[0]) gauges[0]->SetValue(value0);
  if (gauges[1]) gauges[1]->SetValue(value1);
  // The strip exists in two rows of the picture: 136 while the first value is at least 1, and 112
  // at 0. Both numbers and the fixed pieces change together.
  stripRow = value0 >= 1 ? 136 : 112;
  Digits(maximum, maximumDigits);
  Digits(value0, valueDigits);
  // The digit slots are worked out before this return because Draw2D reads them directly.
  if (!threeD || !statusQuads || !system) return;
  auto* v = static_cast<D3DTLVERTEX*>(statusQuads->Lock(kWriteLock, nullptr));
  if (!v) return;
  IDDSurface* s = system->GetSurface();
  const float r0 = (float)stripRow, r1 = (float)(stripRow + 16);
  statusQuads->SetUVPixels(v + 4, s, 0, r0, 32, r1);
  statusQuads->SetUVPixels(v + 8, s, 192, r0, 208, r1);
  statusQuads->SetShown(1, TRUE);
  statusQuads->SetShown(2, TRUE);
  for (int i = 0; i < 4; ++i) {
    const int slots[2] = {maximumDigits[i], valueDigits[i]};
    for (int k = 0; k < 2; ++k) {
      const int q = (k ? 7 : 3) + i;
      // A blank slot is hidden, not mapped, since kStatusBlank is no strip position.
      const bool shown = slots[k] != kStatusBlank;
      if (shown) statusQuads->SetUVPixels(v + 4 * q, s, (float)slots[k], r0, (float)(slots[k] + 16), r1);
      statusQuads->SetShown(q, shown);
    }
  }
  statusQuads->Unlock();
}

// Loads the variant's picture and fits the quad to it. If that fails, or enable is false, portrait
// and quad are both dropped; this counts as success only when enable is false.
BOOL IStatusGadget::LoadPortrait(BOOL enable, int variant) {
  if (!frame) return FALSE;
  if (enable && variant >= 0 && variant <= 2) {
    // Characters 6 and 7 have a single portrait, so each variant asked of them becomes 0.
    const int k = character <= 5 ? variant : 0;
    // Only this panel's handle goes: the shared picture stays with its other holders.
    SafeDestroy(&portrait);
    const char letter = character <= 5 ? (char)('a' + character) : character == 6 ? 'h' : 'g';
    char file[32];
    // Character 2 in variant 0 or 2 gives b_ca01.bmp, in variant 1 b_ca02.bmp.
    snprintf(file, sizeof file, "b_%ca%02d.bmp", letter, g_PortraitNumbers[k]);
    portrait = g_ImageCache.Load(threeD ? IMAGE_TEXTURE : IMAGE_SURFACE, ResolvePath(13, file), 0);
    if (portrait && !portrait->GetSurface()) SafeDestroy(&portrait);
    if (portrait) {
      IDDSurface* s = portrait->GetSurface();
      s->SetColorKeyRGB(0);
      // The tag must be in place before SetPos below, which reads it through Variant.
      portrait->SetTag((DWORD)k);
      bool ok = true;
      if (threeD) {
        if (!portraitQuad) portraitQuad = NewQuads(1);
        auto* v = portraitQuad ? static_cast<D3DTLVERTEX*>(portraitQuad->Lock(kWriteLock, nullptr)) : nullptr;
        ok = v != nullptr;
        if (v) {
          const SIZE size = g_PortraitSizes[character][k];
          // Variant 2 uses texture rows 144 to 256, the others rows 0 to 112.
          portraitQuad->SetUVPixels(v, s, 0, (float)g_PortraitRows[k], (float)size.cx,
                                    (float)(g_PortraitRows[k] + size.cy));
          portraitQuad->Unlock();
        }
      }
      if (ok) {
        SetPos(x, y);
        return TRUE;
      }
    }
  }
  SafeDestroy(&portrait);
  SafeDestroy(&portraitQuad);
  return !enable;
}

void IStatusGadget::SetVisible(LONG v) {
  IGadget2D::SetVisible(v);
  for (IGaugeGadget* g : gauges)
    if (g) g->SetVisible(v);
}

void IStatusGadget::Draw3D(float z, DWORD layer) {
  if (!visible || !frame) return;
  const DWORD counter = BattleScreen_FrameCounter();
  // The first panel drawn in a frame sets the depth, and later panels with the same counter take
  // it whatever z they receive.
  if (!g_StatusFrameSeen || counter != g_StatusFrame) {
    g_StatusFrameSeen = true;
    g_StatusFrame = counter;
    g_StatusFrameZ = z;
  }
  z = g_StatusFrameZ;
  // The depth states are read first so that they can be put back for whatever is drawn next.
  DWORD bias = 0, zOn = 0, zWrite = 0;
  D3D_GetRenderState(D3DRENDERSTATE_ZBIAS, &bias);
  D3D_GetRenderState(D3DRENDERSTATE_ZENABLE, &zOn);
  D3D_GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zWrite);
  // Depth test and writes must be on for the small z differences below to take effect: for z 0.5
  // the portrait is at 0.5, the bars at 0.499 and the strip at 0.49.
  if (!zOn) D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  if (!zWrite) D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  if (portrait && portraitQuad) {
    D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, 16);
    D3D_SetTexture(0, portrait->GetSurface());
    portraitQuad->Draw(z);
  }
  if (system && statusQuads) {
    // Back to 0, or the strip and the bars would inherit the portrait's bias of 16.
    D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, 0);
    D3D_SetTexture(0, system->GetSurface());
    statusQuads->Draw(z - 0.01f);
  }
  D3D_SetTexture(0, nullptr);
  for (IGaugeGadget* g : gauges)
    if (g) g->Draw3D(z - 0.001f, layer);
  D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, bias);
  if (!zOn) D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  if (!zWrite) D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
}

void IStatusGadget::Draw2D(IDDSurface* target) {
  if (!visible || !frame || threeD || !target) return;
  // With no depth here, the order of blits decides what covers what: portrait, bars, name frame,
  // then the number strip.
  if (portrait) {
    // The variant's own rows, as the 3D quad shows them.
    const int k = Variant();
    const SIZE size = g_PortraitSizes[character][k];
    Blit(target, x + g_PortraitOffsets[character][k], y, portrait,
         RECT{0, g_PortraitRows[k], size.cx, g_PortraitRows[k] + size.cy});
  }
  for (IGaugeGadget* g : gauges)
    if (g) g->Draw2D(target);
  Blit(target, x + 120, y + 12, system, g_NameFrames[frame - 1]);
  // Before the first values the strip stays empty, as in 3D.
  if (valueDigits[3] == kStatusBlank) return;
  Blit(target, x + 106, y + 52, system, RECT{0, stripRow, 32, stripRow + 16});
  Blit(target, x + 162, y + 52, system, RECT{192, stripRow, 208, stripRow + 16});
  for (int i = 0; i < 4; ++i) {
    if (maximumDigits[i] != kStatusBlank)
      Blit(target, x + 8 * i + 170, y + 52, system, RECT{maximumDigits[i], stripRow, maximumDigits[i] + 16, stripRow + 16});
    if (valueDigits[i] != kStatusBlank)
      Blit(target, x + 8 * i + 128, y + 52, system, RECT{valueDigits[i], stripRow, valueDigits[i] + 16, stripRow + 16});
  }
}
