// The sky backdrop: two stacked bitmaps scrolled and darkened in software, or a background
// texture panned two pixels per degree of camera turn under ten slowly glowing pictures.
#include <algorithm>
#include <cmath>
#include <new>

#include "battle/screen/backdrop.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/quad_list.h"
#include "battle/battle.h"
#include "battle/stage.h"
#include "core/files.h"
#include "core/random.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/surface.h"

namespace {

// Shows the sky in one of two modes that Create fixes. In 2D, Blit2D stacks two pictures at the
// scroll row and Draw darkens the result by subtraction. In 3D, DrawScene draws an 800 pixel
// background quad and, over it, ten pictures stored in pairs on five textures. Update compares the
// camera's direction with the reference angles taken in Create, passes the difference to
// SetScroll, and steps the glow of the pictures through SetQuadLevel. Create has to succeed first,
// because Update and Draw return until ready is set.
constexpr DWORD kWriteLock = DDLOCK_WAIT | DDLOCK_WRITEONLY;
// Radians in one degree: multiplying turns degrees into radians, dividing turns radians into
// degrees.
constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kBackgroundDepth = 0.9f, kPictureDepth = 0.5f;
constexpr float kBackgroundSide = 800.0f;
constexpr int kMaxScroll2D = 290;
// These are the 800 pixel background less the 640 by 480 screen, so the quad still covers the
// whole screen at the furthest scroll.
constexpr int kMaxScrollX = 160, kMaxScrollY = 320;
constexpr DWORD kGlowTop = 160;
constexpr DWORD kDarkColour = 0xF0000000u;

}  // namespace

// The order matters: Create and SetScroll treat entries 2k and 2k + 1 as the left and right halves
// of texture k in g_SkyTextures.
const SkyPicture g_SkyPictures[10] = {
    {0, 0, 80, 363, 350, 250, 24, 27, 372.99527f},   {0, 1, 122, 430, 230, 200, 56, 31, 16.673071f},
    {1, 0, 87, 410, 320, 250, 27, 40, 13.92287f},    {1, 1, 132, 447, 300, 250, 78, 23, 10.14135f},
    {2, 0, 199, 451, 150, 200, 169, 21, 6.07335f},   {2, 1, 121, 472, 550, 200, 50, 51, 2.52101f},
    {3, 0, 121, 472, 550, 200, 60, 60, 0.22918f},    {3, 1, 121, 462, 600, 200, 38, 60, 1.71887f},
    {4, 0, 103, 469, 500, 200, 47, 47, 5.3285f},     {4, 1, 149, 520, 450, 200, 99, 40, 1.77617f},
};

const char* const g_SkyTextures[5] = {"sky_1011.bmp", "sky_1213.bmp", "sky_1415.bmp", "sky_1617.bmp",
                                      "sky_1819.bmp"};

ISkyBackdrop::ISkyBackdrop() {
  Vec3_SetAll(&reference, 0.0f);
  Vec3_SetAll(&lastDirection, 0.0f);
  for (int i = 0; i < 10; ++i) state[i] = -1;
  for (Vec3& c : corners) Vec3_SetAll(&c, 0.0f);
}

BOOL ISkyBackdrop::Free() {
  Vec3_SetAll(&reference, 0.0f);
  Vec3_SetAll(&lastDirection, 0.0f);
  SafeReleaseSurface(&workSurface);
  SafeDestroy(&background);
  for (IQuadList2D*& l : pictureLists) SafeDestroy(&l);
  for (IImageRef*& r : images) SafeDestroy(&r);
  for (IImageRef*& r : textures) SafeDestroy(&r);
  for (int i = 0; i < 10; ++i) {
    state[i] = -1;
    timer[i] = duration[i] = level[i] = 0;
  }
  return IBackdrop::Free();
}

BOOL ISkyBackdrop::Reset() {
  follow = 1;
  scrollX = 0;
  return IBackdrop::Reset();
}

BOOL ISkyBackdrop::Create(DWORD mode, Vec3 target, float yaw, float pitch, float distance) {
  Free();
  threeD = mode;
  const Vec3 eye = target + Vec3(std::cos(yaw) * std::cos(pitch) * distance, std::sin(pitch) * distance,
                                 std::sin(yaw) * std::cos(pitch) * distance);
  const Vec3 v = eye - target;
  // Measured with the same formula as in Update, so an unmoved camera gives a difference of 0 in
  // both angles.
  reference = Vec3(WrapRadians(std::atan2(v.x, v.z)), WrapRadians(std::atan2(v.y, std::hypot(v.x, v.z))), 0.0f);
  // A direction that no real view should equal, so the first Update computes the scroll even if
  // the camera stands still.
  lastDirection.z = 99999.0f;

  if (!threeD) {
    IDDSurface* frame = g_BattleObject ? g_BattleObject->frameSurface : nullptr;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // A frame already in system memory can be composed in place, which makes the work surface
    // unnecessary.
    const bool systemFrame = frame && SUCCEEDED(frame->GetSurfaceDesc(&desc)) &&
                             (desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY) != 0;
    // The software darkening wants the sky composed in system memory.
    if (!systemFrame) workSurface = g_ImageCache.Create(IMAGE_SURFACE, 640, 480, DDSCAPS_SYSTEMMEMORY);
    const DWORD caps = workSurface || systemFrame ? DDSCAPS_SYSTEMMEMORY : 0;
    images[0] = g_ImageCache.Load(IMAGE_SURFACE, ResolvePath(4, "sky_01"), caps);
    images[1] = g_ImageCache.Load(IMAGE_SURFACE, ResolvePath(4, "sky_02"), caps);
    for (IImageRef*& r : images)
      if (r && !r->GetSurface()) SafeDestroy(&r);
    // One picture is enough to go on, since Blit2D skips a missing one.
    if (!images[0] && !images[1]) {
      Free();
      return FALSE;
    }
  } else {
    images[0] = g_ImageCache.Load(IMAGE_TEXTURE, ResolvePath(13, "sky_00.bmp"), 0);
    IDDSurface* sky = images[0] ? images[0]->GetSurface() : nullptr;
    background = sky ? new (std::nothrow) IQuadList2D() : nullptr;
    // A null pointer here stands for any failure on the way: no texture, no list, no quad or no
    // lock. The background is required in 3D, while the pictures below may be missing one texture
    // at a time.
    auto* bv = background && background->Create(1) ? static_cast<D3DTLVERTEX*>(background->Lock(kWriteLock, nullptr))
                                                    : nullptr;
    if (!bv) {
      Free();
      return FALSE;
    }
    background->SetUV(bv, 0.0f, 0.0f, 1.0f, 1.0f);
    background->SetRect(bv, 0.0f, 0.0f, kBackgroundSide, kBackgroundSide, kBackgroundDepth);
    background->Unlock();
    for (int k = 0; k < 5; ++k) {
      textures[k] = g_ImageCache.Load(IMAGE_TEXTURE, ResolvePath(13, g_SkyTextures[k]), 0);
      IDDSurface* t = textures[k] ? textures[k]->GetSurface() : nullptr;
      pictureLists[k] = t ? new (std::nothrow) IQuadList2D() : nullptr;
      auto* pv = pictureLists[k] && pictureLists[k]->Create(2)
                     ? static_cast<D3DTLVERTEX*>(pictureLists[k]->Lock(kWriteLock, nullptr))
                     : nullptr;
      // Dropping both the list and the texture lets SetScroll, SetQuadLevel and DrawScene skip
      // this pair by their null checks.
      if (!pv) {
        SafeDestroy(&pictureLists[k]);
        SafeDestroy(&textures[k]);
        continue;
      }
      const float halfW = (float)(t->width / 2);
      for (int j = 0; j < 2; ++j) {
        const int p = 2 * k + j;
        const SkyPicture& sp = g_SkyPictures[p];
        D3DTLVERTEX* q = pv + 4 * j;
        pictureLists[k]->SetUVPixels(q, t, (float)j * halfW, 0.0f, (float)j * halfW + halfW, (float)t->height);
        pictureLists[k]->SetRect(q, 0.0f, 0.0f, sp.width, sp.height, kPictureDepth);
        // Has to match the level of 0 set below, because SetQuadLevel returns early when the level
        // is unchanged.
        for (int i = 0; i < 4; ++i) q[i].color = kDarkColour;
        const float a = sp.angleDegrees * kDegrees, ca = std::cos(a), sa = std::sin(a);
        // Corners relative to the pivot, in the order top left, top right, bottom left, bottom
        // right. A width of 100 with pivotX 20 gives x values of -20 and 80.
        const float cx[4] = {-sp.pivotX, sp.width - sp.pivotX, -sp.pivotX, sp.width - sp.pivotX};
        const float cy[4] = {-sp.pivotY, -sp.pivotY, sp.height - sp.pivotY, sp.height - sp.pivotY};
        for (int i = 0; i < 4; ++i) corners[4 * p + i] = Vec3(cx[i] * ca - cy[i] * sa, cx[i] * sa + cy[i] * ca, 0.0f);
        // Adding the pivot back puts an unrotated picture's top left corner exactly at posX, posY.
        offsets[p][0] = sp.posX + sp.pivotX;
        offsets[p][1] = sp.posY + sp.pivotY;
      }
      pictureLists[k]->Unlock();
    }
    for (int i = 0; i < 10; ++i) {
      state[i] = 0;
      timer[i] = 0;
      // Different first waits keep the ten pictures from glowing in step.
      duration[i] = (DWORD)Random(5000);
      level[i] = 0;
    }
  }
  // No clamped scroll equals -1, so the next call cannot return early. It has to run in full,
  // since it fills the 2D rectangles and moves the picture quads from the origin to their places.
  scrollY = -1;
  SetScroll(0, 0);
  ready = 1;
  return TRUE;
}

// In 2D the horizontal scroll is ignored. Both modes clamp first and compare afterwards, so
// pushing against a limit costs nothing.
void ISkyBackdrop::SetScroll(int nx, int ny) {
  if (!threeD) {
    ny = std::clamp(ny, 0, kMaxScroll2D);
    if (ny == scrollY) return;
    // With ny = 100, rows 100 to 479 of the first picture fill screen rows 0 to 379, and rows 0 to
    // 99 of the second fill 380 to 479.
    dest1 = RECT{0, 0, 640, 480 - ny};
    src1 = RECT{0, ny, 640, 480};
    dest2 = RECT{0, 480 - ny, 640, 480};
    src2 = RECT{0, 0, 640, ny};
    scrollY = ny;
    return;
  }
  nx = std::clamp(nx, 0, kMaxScrollX);
  ny = std::clamp(ny, 0, kMaxScrollY);
  if (nx == scrollX && ny == scrollY) return;
  scrollX = nx;
  scrollY = ny;
  const float fx = (float)nx, fy = (float)ny;
  if (background) {
    if (auto* v = static_cast<D3DTLVERTEX*>(background->Lock(kWriteLock, nullptr))) {
      background->SetRect(v, -fx, -fy, kBackgroundSide - fx, kBackgroundSide - fy, kBackgroundDepth);
      background->Unlock();
    }
  }
  for (int k = 0; k < 5; ++k) {
    IQuadList2D* list = pictureLists[k];
    auto* v = list ? static_cast<D3DTLVERTEX*>(list->Lock(kWriteLock, nullptr)) : nullptr;
    if (!v) continue;
    for (int j = 0; j < 2; ++j) {
      const int p = 2 * k + j;
      Vec3 c[4];
      // Starts from the stored corners each time instead of moving the last result, so rounding
      // errors do not build up. Subtracting the background's own scroll keeps the pictures fixed
      // to it.
      for (int i = 0; i < 4; ++i)
        c[i] = Vec3(corners[4 * p + i].x + offsets[p][0] - fx, corners[4 * p + i].y + offsets[p][1] - fy, 0.0f);
      list->SetCorners(v + 4 * j, &c[0], &c[1], &c[2], &c[3], kPictureDepth);
    }
    list->Unlock();
  }
}

void ISkyBackdrop::SetQuadLevel(int picture, int value) {
  if (picture < 0 || picture > 9) return;
  const DWORD l = (DWORD)std::clamp(value, 0, 255);
  if (l == level[picture]) return;
  level[picture] = l;
  IQuadList2D* list = threeD ? pictureLists[picture / 2] : nullptr;
  auto* v = list ? static_cast<D3DTLVERTEX*>(list->Lock(kWriteLock, nullptr)) : nullptr;
  if (!v) return;
  // Picture 7 is the second quad of list 3, vertices 4 to 7. Level 160 is 0xA0 and gives the
  // colour 0xF0A0A0A0.
  for (int i = 0; i < 4; ++i) v[4 * (picture % 2) + i].color = kDarkColour | l * 0x010101u;
  list->Unlock();
}

void ISkyBackdrop::Update(DWORD dt) {
  if (!ready) return;
  if (follow) {
    const D3DState* s = D3D_State();
    const Vec3 dir(s->eye.x - s->at.x, s->eye.y - s->at.y, s->eye.z - s->at.z);
    if (dir.x != lastDirection.x || dir.y != lastDirection.y || dir.z != lastDirection.z) {
      lastDirection = dir;
      const float yaw = WrapRadians(std::atan2(dir.x, dir.z)) - reference.x;
      const float pitch = WrapRadians(std::atan2(dir.y, std::hypot(dir.x, dir.z))) - reference.y;
      // The centre is 80, and the limits 0 and 160 are reached at 40 degrees to either side; a
      // turn of 15 degrees gives 110.
      const int sx = std::clamp((int)(2.0f * SignedDegrees(yaw / kDegrees)) + 80, 0, 160);
      // The reference pitch gives 2 * -10 + 60 = 40. The limits 0 and 120 lie 20 degrees below and
      // 40 degrees above it.
      const int sy = std::clamp((int)(2.0f * SignedDegrees(pitch / kDegrees - 10.0f)) + 60, 0, 120);
      SetScroll(sx, sy);
    }
  }
  // The glow cycles through 0 dark, 1 rising, 2 bright and 3 falling. States 0 and 2 write no
  // level, so a picture rests at the last value its ramp wrote.
  for (int i = 0; i < 10; ++i) {
    timer[i] += dt;
    // Passing this test also means the duration is above 0, so the division is defined.
    if (timer[i] < duration[i]) {
      const float f = (float)timer[i] / (float)duration[i];
      if (state[i] == 1) SetQuadLevel(i, (int)(f * (float)kGlowTop));
      if (state[i] == 3) SetQuadLevel(i, (int)((1.0f - f) * (float)kGlowTop));
      continue;
    }
    // The length drawn here belongs to the state about to begin: 1000 to 3999 ms for a ramp, 2000
    // to 3999 ms for a rest.
    if (state[i] == 0 || state[i] == 2) duration[i] = (DWORD)(Random(3000) + 1000);
    else if (state[i] == 1 || state[i] == 3) duration[i] = (DWORD)(Random(2000) + 2000);
    timer[i] = 0;
    state[i] = state[i] + 1 == 4 ? 0 : state[i] + 1;
  }
}

void ISkyBackdrop::Draw(int value) {
  if (!ready) return;
  if (threeD) {
    IBackdrop::Draw(value);
    return;
  }
  IDDSurface* frame = g_BattleObject ? g_BattleObject->frameSurface : nullptr;
  if (!enabled || !frame) return;
  // The amount to subtract: a value of 155 leaves d = 100, which takes 0x646464 off every pixel.
  // At 255 the result would be black, so nothing is drawn; at 0 the darkening pass is skipped.
  const DWORD d = 255 - (DWORD)std::clamp(value, 0, 255);
  if (d == 255) return;
  if (d == 0) {
    Blit2D(frame);
    return;
  }
  IDDSurface* target = workSurface ? workSurface : frame;
  Blit2D(target);
  RECT screen = {0, 0, 640, 480};
  target->FillSub(&screen, d * 0x010101u);
  if (workSurface) frame->BltFast(0, 0, workSurface, nullptr, DDBLTFAST_WAIT);
}

void ISkyBackdrop::DrawScene() {
  if (!background || !images[0]) return;
  // The opaque background has to come first, or it would cover the pictures that are added onto
  // it.
  SetBlendPreset(BACKDROP_OPAQUE);
  D3D_SetTexture(0, images[0]->GetSurface());
  background->Draw(0.0f);
  for (int k = 0; k < 5; ++k) {
    if (!pictureLists[k] || !textures[k]) continue;
    SetBlendPreset(BACKDROP_ADDITIVE);
    D3D_SetTexture(0, textures[k]->GetSurface());
    pictureLists[k]->Draw(0.0f);
  }
}

void ISkyBackdrop::Blit2D(IDDSurface* dest) {
  if (!dest) return;
  IDDSurface* top = images[0] ? images[0]->GetSurface() : nullptr;
  IDDSurface* bottom = images[1] ? images[1]->GetSurface() : nullptr;
  if (scrollY < 480 && top) dest->BltFast(dest1.left, dest1.top, top, &src1, DDBLTFAST_WAIT);
  // At scroll 0 the second picture has an empty rectangle, so its blit is left out.
  if (scrollY > 0 && bottom) dest->BltFast(dest2.left, dest2.top, bottom, &src2, DDBLTFAST_WAIT);
}
