// The image gadget: a rectangle of a cached picture at the screen projection of a world point.
#include <cmath>
#include <cstring>
#include <new>

#include "battle/screen/basic_gadgets.h"
#include "battle/screen/battle_link.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/quad_list.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/surface.h"

namespace {

// Draws a rectangle of a cached picture where a world point falls on the screen, as a textured
// quad or as a blit, depending on the mode given at construction. Load has to succeed first: it
// takes the picture and, for the quad, writes texture coordinates that then stay fixed. Each draw
// projects the point again, and Draw3D rewrites just the quad's rectangle. Points that cannot be
// projected are skipped.
constexpr DWORD kWriteLock = DDLOCK_WAIT | DDLOCK_WRITEONLY;

}  // namespace

// The depth that D3D_WorldToScreen gives out is the point's homogeneous w.
BOOL ProjectToScreen(const Vec3* world, Vec3* screen) {
  float w = 0.0f;
  D3D_WorldToScreen(screen, world, &w);
  // A w of 0 or less puts the point level with the eye or behind it, where the divided coordinates
  // mean nothing.
  return w > 0.0f && std::isfinite(screen->x) && std::isfinite(screen->y);
}

IImageGadget::IImageGadget() { Init(BattleScreen_RealTime()); }
IImageGadget::IImageGadget(DWORD mode) { Init(mode); }

void IImageGadget::Init(DWORD mode) {
  threeD = mode;
  mask = mode ? GADGET_LAYER0 : GADGET_DRAW2D;
  picture = nullptr;
  quad = nullptr;
  path = nullptr;
  offsetX = offsetY = 0.0f;
  source = RECT{};
  farX = farY = 0.0f;
}

BOOL IImageGadget::Free() {
  SafeDestroy(&picture);
  SafeDestroy(&quad);
  delete[] path;
  path = nullptr;
  offsetX = offsetY = 0.0f;
  source = RECT{};
  farX = farY = 0.0f;
  return IGadget3D::Free();
}

BOOL IImageGadget::Load(const Vec3* at, const char* name, const RECT* rect, const POINT* hotSpot) {
  // Drops the previous picture first, and the failure paths below free again, so the gadget ends
  // up either complete or empty.
  Free();
  if (!at || !name || !rect) return FALSE;
  const size_t n = strlen(name) + 1;
  path = new (std::nothrow) char[n];
  if (!path) return FALSE;
  memcpy(path, name, n);
  position = *at;

  picture = g_ImageCache.Load(threeD ? IMAGE_TEXTURE : IMAGE_SURFACE, path, 0);
  IDDSurface* s = picture ? picture->GetSurface() : nullptr;
  if (!s) {
    Free();
    return FALSE;
  }
  // Makes black the transparent colour. The key is set on the shared surface, so other holders of
  // the picture get it too.
  s->SetColorKeyRGB(0);

  if (!threeD) {
    source = *rect;
    if (hotSpot) offsetX = (float)-hotSpot->x, offsetY = (float)-hotSpot->y;
    return TRUE;
  }
  quad = new (std::nothrow) IQuadList2D();
  if (!quad || !quad->Create(1)) {
    Free();
    return FALSE;
  }
  auto* v = static_cast<D3DTLVERTEX*>(quad->Lock(kWriteLock, nullptr));
  if (!v) {
    Free();
    return FALSE;
  }
  quad->SetUVPixels(v, s, (float)rect->left, (float)rect->top, (float)rect->right, (float)rect->bottom);
  quad->Unlock();
  if (hotSpot) offsetX = (float)-hotSpot->x, offsetY = (float)-hotSpot->y;
  // The far corner relative to the projected point: a 64 x 32 rectangle with hot spot (32, 16)
  // runs from (-32, -16) to (32, 16), centred on the point.
  farX = (float)(rect->right - rect->left) + offsetX;
  farY = (float)(rect->bottom - rect->top) + offsetY;
  return TRUE;
}

void IImageGadget::Draw3D(float z, DWORD) {
  if (!visible || !picture || !quad) return;
  Vec3 p;
  if (!ProjectToScreen(&position, &p)) return;
  auto* v = static_cast<D3DTLVERTEX*>(quad->Lock(kWriteLock, nullptr));
  if (!v) return;
  quad->SetRect(v, p.x + offsetX, p.y + offsetY, p.x + farX, p.y + farY, z);
  quad->Unlock();
  D3D_SetTexture(0, picture->GetSurface());
  quad->Draw(0.0f);  // the recorded depth stays 0, so the vertices keep z
  D3D_SetTexture(0, nullptr);
}

void IImageGadget::Draw2D(IDDSurface* target) {
  if (!visible || !picture || !target) return;
  Vec3 p;
  if (!ProjectToScreen(&position, &p)) return;
  // Beyond the int range there is nothing on screen to blit to.
  if (std::fabs(p.x) > 1.0e9f || std::fabs(p.y) > 1.0e9f) return;
  // BltFast takes a pointer to a writable rectangle, so it is given a copy and the stored source
  // stays as loaded.
  RECT r = source;
  target->BltFast((int32_t)p.x + (int32_t)offsetX, (int32_t)p.y + (int32_t)offsetY, picture->GetSurface(), &r,
                  DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}
