// Order numbers, damage popups and the hit count display.
#include "battle/screen/number_gadgets.h"

#include <cmath>
#include <cstring>
#include <new>

#include "battle/screen/basic_gadgets.h"
#include "battle/screen/battle_link.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/quad_list.h"
#include "core/files.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/surface.h"

namespace {

// Turns numbers into digit cells of a bitmap and shows them at a world point or at a fixed place
// on the screen. INumberGadget picks its cells in Create and places them in Layout, which runs
// again when the position is set or the view has changed. IPopupGadget wraps one number or one
// image, lifts it a little and kills itself when its life runs out. IHitGadget instead keeps a
// list of entries that slide up to the top edge, where a newly landed one replaces those before
// it.
constexpr DWORD kWriteLock = DDLOCK_WAIT | DDLOCK_WRITEONLY;
constexpr DWORD kKeyWait = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT;
constexpr int kDigitWidth = 16, kDigitHeight = 20, kDigitStep = 14;
constexpr int kHitAnchorX = 500, kHitCell = 80;
constexpr RECT kHitWord = {340, 96, 480, 160};
constexpr RECT kMissMark = {192, 216, 256, 248};

// Beyond the int range nothing lands on the screen.
bool OnScreenRange(float v) { return std::fabs(v) < 1.0e9f; }

}  // namespace

// Index 10 stands for an empty place: its width and margin are 0, so unused digits take no room in
// the alignment.
const int g_HitDigitWidths[11] = {54, 33, 53, 50, 57, 50, 53, 53, 54, 54, 0};
const int g_HitDigitAdjust[11] = {0, 9, 2, 4, 0, 5, 1, 0, 1, 1, 0};

// ---- the number ----

INumberGadget::INumberGadget() { Init(BattleScreen_RealTime()); }
INumberGadget::INumberGadget(DWORD mode) { Init(mode); }

void INumberGadget::Init(DWORD mode) {
  threeD = mode;
  mask = mode ? GADGET_LAYER0 : GADGET_DRAW2D;
  digitCount = 0;
  picture = nullptr;
  quads = nullptr;
}

BOOL INumberGadget::Free() {
  digitCount = 0;
  // The quads are hidden but kept, as is the picture, so the next Create can reuse them; Reset is
  // what releases both.
  if (quads) quads->SetShown(-1, FALSE);
  return IGadget3D::Free();
}

BOOL INumberGadget::Reset() {
  SafeDestroy(&quads);
  SafeDestroy(&picture);
  return IGadget3D::Reset();
}

BOOL INumberGadget::Create(int value, const Vec3* at, float scale, int row) {
  Free();
  if (!at) return FALSE;
  if (!picture) picture = g_ImageCache.Load(threeD ? IMAGE_TEXTURE : IMAGE_SURFACE, ResolvePath(3, "system.bmp"), 0);
  IDDSurface* s = picture ? picture->GetSurface() : nullptr;
  if (!s) {
    Free();
    return FALSE;
  }
  s->SetColorKeyRGB(0);

  const int v = value < 0 ? 0 : value > 9999 ? 9999 : value;
  int count = 4;
  // Each divisor above the value drops one digit: 57 is below 1000 and 100, which leaves 2. Zero
  // drops all four and is raised back to one digit so that it still shows.
  for (int divisor = 1000; divisor > 0 && v < divisor; divisor /= 10) --count;
  if (count < 1) count = 1;
  int power = 1;
  for (int i = 1; i < count; ++i) power *= 10;
  // The cells lie 16 pixels apart from x 8 on: 57 takes its 5 from x 88 and its 7 from x 120.
  for (int i = 0; i < count; ++i, power /= 10) sourceX[i] = 16 * (v / power % 10) + 8;
  // Any row other than 1 or 2 takes the strip at y 158.
  sourceY = row == 1 ? 190 : row == 2 ? 222 : 158;

  if (threeD) {
    if (!quads) {
      quads = new (std::nothrow) IQuadList2D();
      if (!quads || !quads->Create(4)) {
        SafeDestroy(&quads);
        Free();
        return FALSE;
      }
    }
    // A reused list may have shown a different number of digits, so all four flags are set anew.
    for (int i = 0; i < 4; ++i) quads->SetShown(i, i < count);
    auto* q = static_cast<D3DTLVERTEX*>(quads->Lock(kWriteLock, nullptr));
    if (!q) {
      Free();
      return FALSE;
    }
    for (int i = 0; i < count; ++i) {
      D3DTLVERTEX* v4 = q + 4 * i;
      for (int k = 0; k < 4; ++k) {
        // The corners are placeholders; SetPos at the end of Create lays them out.
        v4[k].sx = v4[k].sy = 0.0f;
        // Must equal the list's recorded depth, because Draw rewrites the vertex depths only when
        // that value changes.
        v4[k].sz = quads->depth;
        v4[k].rhw = 1.0f;
        v4[k].color = 0xFFFFFFFFu;
        v4[k].specular = 0;
      }
      quads->SetUVPixels(v4, s, (float)sourceX[i], (float)sourceY, (float)(sourceX[i] + kDigitWidth),
                         (float)(sourceY + kDigitHeight));
    }
    quads->Unlock();
  }
  // Count and offset must be set before SetPos, since Layout returns at once while the count is 0.
  digitCount = (DWORD)count;
  // Screen y grows downwards, so a scale of 1 lifts the number 64 pixels above its point.
  yOffset = scale * -64.0f;
  SetPos(at);
  return TRUE;
}

BOOL INumberGadget::SetPos(const Vec3* p) {
  IGadget3D::SetPos(p);
  // Forced, because a new position needs a new layout even when the view has not changed.
  Layout(TRUE);
  return TRUE;
}

void INumberGadget::Layout(BOOL force) {
  if (digitCount == 0) return;
  D3DState* d = D3D_State();
  // Compares the view and eye byte by byte with those of the last layout, so a still camera costs
  // no projection.
  if (!force && !memcmp(&cachedView, &d->view, sizeof cachedView) && !memcmp(&cachedEye, &d->eye, sizeof cachedEye))
    return;
  cachedView = d->view;
  cachedEye = d->eye;
  Vec3 p;
  if (!ProjectToScreen(&position, &p) || !OnScreenRange(p.x) || !OnScreenRange(p.y + yOffset)) {
    // Behind the eye: nothing of it shows.
    screenY = -0x40000000;
    for (int& x : screenX) x = -0x40000000;
    if (auto* q = quads ? static_cast<D3DTLVERTEX*>(quads->Lock(kWriteLock, nullptr)) : nullptr) {
      // Covers the whole capacity, hidden quads included. The number still gets drawn, but far
      // outside the screen.
      for (DWORD i = 0; i < 4 * quads->GetCapacity(); ++i) q[i].sx = q[i].sy = -1.0e6f;
      quads->Unlock();
    }
    return;
  }
  // Two digits take 28 pixels, so a point at x 300 puts them at 286 and 300. The 16-pixel cells
  // stand 14 apart and overlap by 2.
  const int total = kDigitStep * (int)digitCount;
  if (!threeD) {
    const int left = (int)p.x - total / 2;
    for (DWORD i = 0; i < digitCount; ++i) screenX[i] = left + kDigitStep * (int)i;
    screenY = (int)(p.y + yOffset);
    return;
  }
  auto* q = quads ? static_cast<D3DTLVERTEX*>(quads->Lock(kWriteLock, nullptr)) : nullptr;
  if (!q) return;
  float x = p.x - (float)total / 2.0f;
  const float y = p.y + yOffset;
  // The recorded depth of the list stays valid: Draw rewrites it only when it changes.
  for (DWORD i = 0; i < digitCount; ++i, x += (float)kDigitStep)
    quads->SetRect(q + 4 * i, x, y, x + (float)kDigitWidth, y + (float)kDigitHeight, quads->depth);
  quads->Unlock();
}

void INumberGadget::Draw3D(float z, DWORD) {
  if (!visible || digitCount == 0 || !picture || !quads) return;
  // The camera may have moved since the last draw.
  Layout(FALSE);
  D3D_SetTexture(0, picture->GetSurface());
  quads->Draw(z);
  D3D_SetTexture(0, nullptr);
}

void INumberGadget::Draw2D(IDDSurface* target) {
  if (!visible || digitCount == 0 || !picture || !target) return;
  Layout(FALSE);
  for (DWORD i = 0; i < digitCount; ++i) {
    RECT r = {sourceX[i], sourceY, sourceX[i] + kDigitWidth, sourceY + kDigitHeight};
    target->BltFast(screenX[i], screenY, picture->GetSurface(), &r, kKeyWait);
  }
}

// ---- the popup ----

IPopupGadget::IPopupGadget() { Init(BattleScreen_RealTime()); }
IPopupGadget::IPopupGadget(DWORD mode) { Init(mode); }

void IPopupGadget::Init(DWORD mode) {
  threeD = mode;
  mask = (mode ? GADGET_LAYER0 : GADGET_DRAW2D) | GADGET_UPDATE;
  number = nullptr;
  image = nullptr;
  life = 0;
}

BOOL IPopupGadget::Free() {
  SafeDestroy(&number);
  SafeDestroy(&image);
  life = 0;
  return IGadget3D::Free();
}

BOOL IPopupGadget::CreateNumber(const Vec3* at, int value, float scale, int row, DWORD lifeMs) {
  Clear();
  if (!at) return FALSE;
  // The child gets the popup's own mode, so the draw call passed on to it finds the matching quads
  // or blit data.
  number = new (std::nothrow) INumberGadget(threeD);
  if (!number || !number->Create(value, at, scale, row)) {
    SafeDestroy(&number);
    return FALSE;
  }
  Start(at, lifeMs);
  return TRUE;
}

BOOL IPopupGadget::CreateImage(const Vec3* at, float height, DWORD lifeMs) {
  Clear();
  if (!at) return FALSE;
  const Vec3 raised(at->x, at->y + height, at->z);
  image = new (std::nothrow) IImageGadget(threeD);
  // Half of the 64 x 32 mark, which centres it on the raised point.
  const POINT hot = {32, 16};
  const RECT part = kMissMark;
  if (!image || !image->Load(&raised, ResolvePath(3, "system.bmp"), &part, &hot)) {
    SafeDestroy(&image);
    return FALSE;
  }
  Start(&raised, lifeMs);
  return TRUE;
}

void IPopupGadget::Start(const Vec3* at, DWORD lifeMs) {
  if (!at) return;
  life = lifeMs;
  // The goal lies 0.2 world units above the start, and Update closes in on it.
  target = Vec3(at->x, at->y + 0.2f, at->z);
  SetPos(at);
}

// The child keeps a position of its own, so it has to be moved together with the popup.
BOOL IPopupGadget::SetPos(const Vec3* p) {
  if (!p) return FALSE;
  if (number) number->SetPos(p);
  if (image) image->SetPos(p);
  return IGadget3D::SetPos(p);
}

void IPopupGadget::Update(DWORD ms) {
  // A long frame (an effect movie's) rises the whole way and no further.
  const float step = std::fmin((float)ms / 100.0f, 1.0f);
  Vec3 p = position;
  // Covers a share of the remaining way: frames of 50 ms shrink a distance of 0.2 to 0.1, then
  // 0.05.
  p.y += step * (target.y - p.y);
  SetPos(&p);
  // Takes off no more than is left, so the unsigned life cannot wrap: 30 left and a 40 ms frame
  // give 0, and the popup is killed.
  life -= life < ms ? life : ms;
  if (life == 0) Kill();
}

void IPopupGadget::Draw3D(float z, DWORD layer) {
  if (!visible || !BattleScreen_Live()) return;
  if (number) number->Draw3D(z, layer);
  if (image) image->Draw3D(z, layer);
}

void IPopupGadget::Draw2D(IDDSurface* target_) {
  if (!visible || !BattleScreen_Live()) return;
  if (number) number->Draw2D(target_);
  if (image) image->Draw2D(target_);
}

// ---- the hit display ----

void IHitGadget::ReleaseEntry(PtrElem element, PtrArray*) { delete static_cast<HitEntry*>(element); }

IHitGadget::IHitGadget() {
  mask = GADGET_DRAW2D | GADGET_UPDATE;
  // The entries come from new in AddNumber, so the list needs this function to delete them.
  entries.SetReleaseFunc(ReleaseEntry);
}

BOOL IHitGadget::Free() {
  entries.Free();
  return IShowGadget::Free();
}

BOOL IHitGadget::Reset() {
  entries.Clear();
  SafeDestroy(&picture);
  entries.SetReleaseFunc(ReleaseEntry);
  return IShowGadget::Reset();
}

BOOL IHitGadget::AddNumber(int value, BOOL keep) {
  if (!picture) {
    picture = g_ImageCache.Load(IMAGE_SURFACE, ResolvePath(4, "hit"), 0);
    if (!picture || !picture->GetSurface()) {
      SafeDestroy(&picture);
      return FALSE;
    }
    picture->GetSurface()->SetColorKeyRGB(0);
  }
  auto* e = new (std::nothrow) HitEntry();
  if (!e) return FALSE;
  // Limited to the three places an entry has; a negative value shows as 0.
  const int v = value < 0 ? 0 : value > 999 ? 999 : value;
  e->digitCount = v < 10 ? 1 : v > 99 ? 3 : 2;
  int power = e->digitCount == 3 ? 100 : e->digitCount == 2 ? 10 : 1;
  for (int i = 0; i < 3; ++i) {
    // Places to the right of the last digit get the empty index: 42 is stored as 4, 2, 10.
    e->digits[i] = i < e->digitCount ? v / power % 10 : 10;
    power = power > 1 ? power / 10 : 1;
  }
  // The digits stand right-aligned on the anchor, each shifted by its glyph's own margin.
  int sum = 0;
  // Works from right to left. For 42 the empty place adds nothing, the 2 lands at 500 - 53 - 2 =
  // 445 and the 4 at 500 - 110 - 0 = 390.
  for (int i = 2; i >= 0; --i) {
    sum += g_HitDigitWidths[e->digits[i]];
    e->digitX[i] = kHitAnchorX - sum - g_HitDigitAdjust[e->digits[i]];
  }
  e->anchorX = kHitAnchorX;
  e->y = 24;
  e->yFloat = 24.0f;
  e->timer = 0;
  // A kept entry has no time limit, but it still goes when a newer one lands.
  e->flags = keep ? 0u : (DWORD)HIT_EXPIRES;
  if (entries.Add(e) < 0) {
    // A failed Add leaves the entry outside the list, so it is deleted here.
    delete e;
    return FALSE;
  }
  return TRUE;
}

void IHitGadget::Update(DWORD ms) {
  if (!picture) return;
  // The drop shrinks y by its own share each frame; a frame past 100 ms lands it at once.
  const float step = std::fmin((float)ms / 100.0f, 1.0f);
  bool landedNow = false;
  // Runs from the newest entry to the oldest, so a removal does not shift those still to be
  // visited, and an entry that lands clears the older ones in the same pass.
  for (int i = entries.GetCount() - 1; i >= 0; --i) {
    auto* e = static_cast<HitEntry*>(entries.GetAt(i));
    if (!e) continue;
    if (landedNow) {
      entries.RemoveAt(i);
      continue;
    }
    if (!(e->flags & HIT_LANDED)) {
      // With 50 ms frames y goes 24, 12, 6, 3, 1.5, 0.75, and the entry lands on the fifth frame,
      // once it is within 1 of the top.
      e->yFloat -= step * e->yFloat;
      e->y = (int)e->yFloat;
      if (std::fabs(e->yFloat) <= 1.0f) {
        e->flags |= HIT_LANDED;
        landedNow = true;
      }
      // The landing frame is not counted, so the timer starts with the next one.
      continue;
    }
    if (e->flags & HIT_EXPIRES) {
      e->timer += ms;
      // An expiring entry stays for 500 ms after landing.
      if (e->timer > 499) entries.RemoveAt(i);
    }
  }
}

void IHitGadget::Draw2D(IDDSurface* target) {
  if (!visible || !picture || !target) return;
  IDDSurface* s = picture->GetSurface();
  for (int i = 0; i < entries.GetCount(); ++i) {
    auto* e = static_cast<HitEntry*>(entries.GetAt(i));
    if (!e) continue;
    for (int k = 0; k < 3; ++k) {
      const int d = e->digits[k];
      // Skips the empty index 10.
      if (d < 0 || d > 9) continue;
      // The sheet has six digits to a row: 8 is in column 2 of the second row, so its cell starts
      // at (160, 80).
      RECT cell = {d % 6 * kHitCell, d / 6 * kHitCell, d % 6 * kHitCell + kHitCell, d / 6 * kHitCell + kHitCell};
      target->BltFast(e->digitX[k], e->y + 10, s, &cell, kKeyWait);
    }
    RECT word = kHitWord;
    // The word starts at the anchor, where the right-aligned digits end.
    target->BltFast(e->anchorX, e->y + 35, s, &word, kKeyWait);
  }
}
