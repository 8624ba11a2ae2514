// The ground shadows, the landing smoke and the start banner.
#include "battle/screen/stage_gadgets.h"

#include <cmath>
#include <new>

#include "battle/screen/basic_gadgets.h"
#include "battle/screen/battle_link.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/quad_list.h"
#include "battle/screen/screen_group.h"
#include "core/files.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"

namespace {

// Holds three independent gadgets. The shadow gadget keeps a list of entries in which an entry's
// index is also its quad number, so adding reserves a quad first and removing renumbers the rest
// through Rebuild. The smoke gadget moves four sprites apart in Update and kills itself when one
// of them reports its end to OnEnd. The banner is a small state machine in Update that moves x,
// which Draw2D uses as the blit position, and it adds to the owner's counter after sliding out.
constexpr DWORD kLock = DDLOCK_WAIT;
// Lifts the quads slightly above height 0 so that they do not lie in the same plane as a floor
// there.
constexpr float kShadowHeight = 0.005f;

// Compares as float before converting, because converting a float outside the range of int is
// undefined. A strength of 1.5 gives 360 for a limit of 240 and returns 240.
int Truncated(float v, int lo, int hi) {
  if (!(v > (float)lo)) return lo;  // NaN too
  return v >= (float)hi ? hi : (int)v;
}

// Where the four smoke sprites drift, in tenths of a unit.
constexpr int kSmokeDx[4] = {1, 0, -1, 0};
constexpr int kSmokeDz[4] = {0, 1, 0, -1};

}  // namespace

// The sizes are empty, 48 by 32, 64 by 32 and 80 by 32. The empty one makes Draw2D skip the entry.
const RECT g_ShadowShapes[4] = {{0, 0, 0, 0}, {72, 32, 120, 64}, {0, 32, 64, 64}, {8, 0, 88, 32}};

// ---- shadows ----

void IShadowGadget::ReleaseEntry(PtrElem element, PtrArray*) { delete static_cast<ShadowEntry*>(element); }

IShadowGadget::IShadowGadget() : IShadowGadget(BattleScreen_RealTime()) {}
IShadowGadget::IShadowGadget(DWORD mode) {
  threeD = mode;
  mask = mode ? GADGET_LAYER3 : GADGET_DRAW2D;
  entries.SetReleaseFunc(ReleaseEntry);
}

// Pointers handed out by AddEntry are invalid after this. The picture stays loaded until Reset.
BOOL IShadowGadget::Free() {
  entries.Free();
  SafeDestroy(&quads);
  return IShowGadget::Free();
}

BOOL IShadowGadget::Reset() {
  entries.Clear();
  entries.SetReleaseFunc(ReleaseEntry);
  SafeDestroy(&picture);
  return IShowGadget::Reset();
}

// Makes sure that quad number n exists before entry n is added. The first call with an empty list
// creates 16 quads; with 16 entries present, the next call grows the list to 24. On failure the
// quads are destroyed, so callers find a null pointer instead of a list that is too small.
BOOL IShadowGadget::EnsureQuads() {
  const DWORD n = (DWORD)entries.GetCount();
  if (!quads) {
    quads = new (std::nothrow) IQuadList3D();
    if (!quads || !quads->Create(n + 16)) {
      SafeDestroy(&quads);
      return FALSE;
    }
    // Every quad waits for its entry.
    quads->SetShown(-1, FALSE);
    return TRUE;
  }
  if (n >= quads->GetCapacity() && !quads->Resize(n + 8)) {
    SafeDestroy(&quads);
    return FALSE;
  }
  return TRUE;
}

void IShadowGadget::WriteQuad(D3DLVERTEX* v, const ShadowEntry* e) {
  static const float kUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = e->corners[i].x;
    v[i].y = e->corners[i].y;
    v[i].z = e->corners[i].z;
    v[i].color = e->colour;
    v[i].specular = 0;
    v[i].tu = kUV[i][0];
    v[i].tv = kUV[i][1];
  }
}

// With a null position, shape, size and strength are ignored and just the shown flag changes. In
// 3D the result is FALSE if the vertices could not be locked, though the entry already holds the
// new values.
BOOL IShadowGadget::SetEntry(ShadowEntry* e, BOOL shown, int shape, const Vec3* at, float size, float strength) {
  if (!e) return FALSE;
  BOOL result = TRUE;
  if (at) {
    const int k = shape < 0 ? 0 : shape > 3 ? 3 : shape;
    if (threeD) {
      // Half the side of the square: shape 2 at size 1 gives 0.7, a shadow 1.4 wide. Shape 0
      // collapses to a point.
      const float h = (float)k * 0.35f * size;
      e->corners[0] = Vec3(at->x + h, kShadowHeight, at->z - h);
      e->corners[1] = Vec3(at->x - h, kShadowHeight, at->z - h);
      e->corners[2] = Vec3(at->x + h, kShadowHeight, at->z + h);
      e->corners[3] = Vec3(at->x - h, kShadowHeight, at->z + h);
      // A strength of 0.5 gives 120, or 0x78, and so the colour 0xF0787878.
      const DWORD c = (DWORD)Truncated(240.0f * strength, 0, 240);
      e->colour = 0xF0000000u | c << 16 | c << 8 | c;
    } else {
      const RECT& r = g_ShadowShapes[k];
      e->source = r;
      // Moves the blit from the projected centre to the top left corner; shape 2 gives -32 and
      // -16.
      e->hotX = -((r.right - r.left) / 2);
      e->hotY = -((r.bottom - r.top) / 2);
      e->position = Vec3(at->x, 0.0f, at->z);
      e->colour = (DWORD)Truncated(160.0f * strength, 0, 160);
    }
    e->shape = k;
  }
  e->shown = shown;
  if (!threeD) return result;
  if (at) {
    auto* v = quads ? static_cast<D3DLVERTEX*>(quads->Lock(kLock, nullptr)) : nullptr;
    // The quad number is checked against the capacity so that a stale one cannot write past the
    // vertex buffer.
    if (v && e->quad >= 0 && (DWORD)e->quad < quads->GetCapacity())
      WriteQuad(v + 4 * e->quad, e);
    if (v)
      quads->Unlock();
    else
      result = FALSE;
  }
  if (result && quads) quads->SetShown(e->quad, e->shown != 0);
  return result;
}

ShadowEntry* IShadowGadget::AddEntry(BOOL shown, int shape, const Vec3* at, float size, float strength) {
  if (!picture) {
    picture = threeD ? g_ImageCache.Load(IMAGE_TEXTURE, ResolvePath(13, "shadow.bmp"), 0)
                     : g_ImageCache.Load(IMAGE_SURFACE, ResolvePath(3, "shadow2.bmp"), 0);
    if (picture && !picture->GetSurface()) SafeDestroy(&picture);
    if (!picture) return nullptr;
  }
  // Has to run before the entry is added, since it makes room for the index the entry is about to
  // get.
  if (threeD && !EnsureQuads()) return nullptr;
  auto* e = new (std::nothrow) ShadowEntry();
  if (!e) return nullptr;
  // An entry added without a position must still have defined corners, because Rebuild writes
  // every entry's quad.
  for (Vec3& c : e->corners) c = Vec3(0.0f, 0.0f, 0.0f);
  e->position = Vec3(0.0f, 0.0f, 0.0f);
  e->quad = entries.Add(e);
  if (e->quad < 0) {
    delete e;
    return nullptr;
  }
  SetEntry(e, shown, shape, at, size, strength);
  return e;
}

// Needed after a removal, because the later entries move down one index and their quad numbers
// must follow. If entry 0 of three is removed, the former 1 and 2 become 0 and 1.
BOOL IShadowGadget::Rebuild() {
  for (int i = 0; i < entries.GetCount(); ++i)
    if (auto* e = static_cast<ShadowEntry*>(entries.GetAt(i))) e->quad = i;
  if (!threeD) return TRUE;
  if (!EnsureQuads()) return FALSE;
  auto* v = static_cast<D3DLVERTEX*>(quads->Lock(kLock, nullptr));
  if (!v) return FALSE;
  // Hiding everything first also hides the quad behind the new end of the list, which no entry
  // owns any more.
  quads->SetShown(-1, FALSE);
  for (int i = 0; i < entries.GetCount(); ++i) {
    auto* e = static_cast<ShadowEntry*>(entries.GetAt(i));
    if (!e) continue;
    WriteQuad(v + 4 * i, e);
    if (e->shown) quads->SetShown(i, TRUE);
  }
  quads->Unlock();
  return TRUE;
}

BOOL IShadowGadget::RemoveEntry(ShadowEntry* e) {
  const int i = e ? entries.Find(e) : -1;
  if (i < 0) return FALSE;
  entries.RemoveAt(i);
  Rebuild();
  return TRUE;
}

void IShadowGadget::Draw3D(float z, DWORD) {
  if (!visible || !picture || !quads || quads->shownCount == 0) return;
  // The depth bias lets the shadows win over ground at almost the same depth. It is set back to 0
  // below so that later drawing is not affected.
  D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, 1);
  D3D_SetTexture(0, picture->GetSurface());
  quads->Draw(z);
  D3D_SetTexture(0, nullptr);
  D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, 0);
}

void IShadowGadget::Draw2D(IDDSurface* target) {
  if (!visible || !picture || !target) return;
  for (int i = 0; i < entries.GetCount(); ++i) {
    auto* e = static_cast<ShadowEntry*>(entries.GetAt(i));
    if (!e || !e->shown || e->source.right <= e->source.left) continue;
    Vec3 p;
    // The limit keeps the conversion to int32_t below within range.
    if (!ProjectToScreen(&e->position, &p) || std::fabs(p.x) > 1.0e9f || std::fabs(p.y) > 1.0e9f) continue;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwAlphaSrcConst = e->colour;
    RECT r = e->source;
    // The shadow's centre sits 5 pixels below the projected point: shape 2 projected to (320, 300)
    // is blitted at (288, 289).
    target->BltSub((int32_t)p.x + e->hotX, (int32_t)p.y + 5 + e->hotY, picture->GetSurface(), &r, &fx);
  }
}

// ---- smoke ----

int g_SmokeGadgetCount = 0;

int SmokeGadget_Count() {
  if (g_SmokeGadgetCount < 0) g_SmokeGadgetCount = 0;
  return g_SmokeGadgetCount;
}

ISmokeGadget::ISmokeGadget() { mask = GADGET_UPDATE; }

BOOL ISmokeGadget::Free() {
  // The first sprite tells whether Start counted this gadget, so a gadget that never started does
  // not lower the count.
  const bool counted = sprites[0] != nullptr;
  for (ISprite*& s : sprites) {
    // Removed first so that no sprite keeps a pointer to this gadget.
    if (s) s->SetEndCallback(nullptr, 0);
    ScreenGroup_FreeSprite(&s);
  }
  if (counted) --g_SmokeGadgetCount;
  return IGadget3D::Free();
}

BOOL ISmokeGadget::Start(const Vec3* at) {
  Free();
  if (!at) return FALSE;
  sprites[0] = g_ScreenGroup.LoadSprite("smoke_s.spk");
  if (!sprites[0]) return FALSE;
  // Counted as soon as the first sprite exists, because the Free on the failure path below takes
  // one off again.
  ++g_SmokeGadgetCount;
  bool ok = sprites[0]->SetAnimation("SMOKE", SPRITE_VISIBLE | SPRITE_ANIMATING, 0) != 0;
  for (int i = 1; i < 4 && ok; ++i) {
    sprites[i] = g_ScreenGroup.CopySprite(sprites[0]);
    ok = sprites[i] && sprites[i]->SetAnimation("SMOKE", SPRITE_VISIBLE | SPRITE_ANIMATING, 0);
  }
  if (!ok) {
    Free();
    return FALSE;
  }
  g_ScreenGroup.Sort();
  for (int i = 0; i < 4; ++i) {
    sprites[i]->SetEndCallback(OnEnd, reinterpret_cast<DWORD_PTR>(this));
    // A start at (2, 0, 3) places the sprites at x 2.1 and 1.9, and at z 3.1 and 2.9, all 0.1
    // below the point.
    sprites[i]->SetPos(at->x + (float)kSmokeDx[i] / 10.0f, at->y - 0.1f, at->z + (float)kSmokeDz[i] / 10.0f);
  }
  position = *at;
  return TRUE;
}

BOOL ISmokeGadget::OnEnd(ISprite* sprite, DWORD, DWORD_PTR context) {
  auto* smoke = reinterpret_cast<ISmokeGadget*>(context);
  bool held = false;
  if (smoke)
    for (ISprite* s : smoke->sprites) held = held || s == sprite;
  // Cleared before anything else, so this sprite does not report to the gadget a second time.
  sprite->SetEndCallback(nullptr, 0);
  if (held) {
    // The puff ends with its first sprite; the list frees them all with the gadget.
    smoke->Kill();
    return FALSE;
  }
  ScreenGroup_FreeSprite(&sprite);
  return FALSE;
}

void ISmokeGadget::Update(DWORD ms) {
  bool live = false;
  for (int i = 0; i < 4; ++i) {
    ISprite* s = sprites[i];
    if (!s || !s->file) continue;
    live = true;
    Vec3 p;
    s->GetPosition(&p);
    // Per second each sprite moves a third of a unit outwards and a quarter of a unit up.
    s->SetPos(p.x + (float)kSmokeDx[i] * (float)ms / 3000.0f, p.y + (float)ms / 4000.0f,
              p.z + (float)kSmokeDz[i] * (float)ms / 3000.0f);
  }
  if (!live) Kill();
}

void ISmokeGadget::SetVisible(LONG value) {
  IGadget3D::SetVisible(value);
  for (ISprite* s : sprites)
    if (s) s->SetVisible(value);
}

BOOL ISmokeGadget::SetPos(const Vec3*) { return FALSE; }

// ---- the start banner ----

IFightGadget::IFightGadget() { mask = GADGET_UPDATE | GADGET_DRAW2D; }

BOOL IFightGadget::Free() {
  SafeDestroy(&picture);
  started = phase = holdMs = accumulated = 0;
  x = 0.0f;
  source = RECT{};
  counter = nullptr;
  return TRUE;
}

BOOL IFightGadget::Start(int32_t* owner) {
  Free();
  picture = g_ImageCache.Load(IMAGE_SURFACE, ResolvePath(4, "fight"), 0);
  IDDSurface* s = picture ? picture->GetSurface() : nullptr;
  if (!s) {
    SafeDestroy(&picture);
    return FALSE;
  }
  // Makes black see-through in the colour-keyed blit of Draw2D.
  s->SetColorKeyRGB(0);
  source = RECT{0, 0, (LONG)s->width, (LONG)s->height};
  phase = holdMs = accumulated = 0;
  x = 640.0f;
  started = 1;
  counter = owner;
  return TRUE;
}

void IFightGadget::Update(DWORD ms) {
  accumulated += ms;
  if (!picture) return;
  // A long frame moves the banner by at most 50 ms worth of travel, so it cannot jump across the
  // screen.
  const DWORD step = accumulated < 50 ? accumulated : 50;
  const float s = (float)step;
  // 50 s - 288 keeps the banner still until 6 ms have gathered.
  const float cap = 50.0f * s - 288.0f;
  switch (phase) {
    case 0:
      // Each step covers at most a quarter of the remaining distance, so x shrinks without
      // reaching 0 and has to be snapped there. At x = 640 and 16 ms the step is 51.2.
      if (x <= 1.0f) {
        phase = 1;
        x = 0.0f;
        accumulated = 0;
      } else if (const float d = std::fmin(s * x / 200.0f, cap); d > 0.0f) {
        x -= d;
        accumulated = 0;
      }
      break;
    case 1:
      holdMs += accumulated;
      accumulated = 0;
      if (holdMs > 199) {
        // The slide out is driven by the distance from 0, so it starts one pixel off.
        x = -1.0f;
        phase = 2;
      }
      break;
    case 2:
      if (x <= -640.0f) {
        phase = 3;
        // Clearing the pointer right after the addition makes sure that the owner is counted up
        // once.
        if (counter) ++*counter;
        counter = nullptr;
        // The slide speeds up with distance: 16 ms move it 32 pixels at x = -400. Near the centre
        // the minimum of s / 20 applies, 0.8 pixels for the same time.
        Kill();
      } else if (const float d = std::fmin(std::fmax(-x * s / 200.0f, s / 20.0f), cap); d > 0.0f) {
        x -= d;
        accumulated = 0;
      }
      break;
    default:
      break;
  }
}

void IFightGadget::Draw2D(IDDSurface* target) {
  if (!started || !picture || !target) return;
  RECT r = source;
  target->BltFast((int32_t)x, 0, picture->GetSurface(), &r, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}
