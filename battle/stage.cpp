// The battle camera's globals, easing and aiming, the stage passes in three dimensions and as a
// pre-rendered picture, the gadget layers' blends, the sky's billboard matrix and the angles.
#include "battle/stage.h"

#include <cmath>
#include <cstring>

#include "battle/battle.h"
#include "battle/screen/basic_gadgets.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/screen/backdrop.h"
#include "battle/unit_stage.h"
#include "core/files.h"
#include "core/log.h"
#include "platform/sys/text.h"
#include "media/d3d_state.h"
#include "media/surface.h"
#include "world/map.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
}  // namespace

// The first three entries form the ambient colour, and entry 0 alone also sets the backdrop's
// brightness, so fades keep the three equal.
float g_BattleColorScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float g_BattleNearZ = 0.1f;
float g_BattleFarZ = 9999.0f;
float g_BattleFov = kPi / 16.0f;
float g_BattleCamYaw = 7.0f * kPi / 4.0f;
float g_BattleCamPitch = kPi / 6.0f;
float g_BattleCamDistance = 40.0f;
float g_BattleCamYawGoal = 7.0f * kPi / 4.0f;
float g_BattleCamPitchGoal = kPi / 6.0f;
float g_BattleCamDistanceGoal = 40.0f;
// Easing divisors: entry 0 for the look-at point, 1 for yaw and pitch, 2 for distance.
int32_t g_BattleCamEase[3] = {4, 4, 4};
Vec3 g_BattleLookAt(0.0f, 0.0f, -2.0f);
Vec3 g_BattleLookAtGoal(0.0f, 0.0f, -2.0f);
IMap g_BattleMap;
RECT g_ScreenRect = {0, 0, 640, 480};

// The last two frame lengths of SetCamEaseTime, kept across battles.
static DWORD s_EaseHistory[2];
// Counts the valid entries of the history and stops at 2.
static DWORD s_EaseCount;

void ResetCamEaseHistory() {
  s_EaseHistory[0] = s_EaseHistory[1] = 0;
  s_EaseCount = 0;
}

Vec3 BattleCamEye() {
  // Pitch splits the distance into height and horizontal reach, and yaw turns the reach in the x-z
  // plane. The starting values, yaw 315 and pitch 30 degrees at distance 40 from (0, 0, -2), put
  // the eye near (24.5, 20, -26.5).
  const float cp = std::cos(g_BattleCamPitch);
  return Vec3(g_BattleLookAt.x + std::cos(g_BattleCamYaw) * cp * g_BattleCamDistance,
              g_BattleLookAt.y + std::sin(g_BattleCamPitch) * g_BattleCamDistance,
              g_BattleLookAt.z + std::sin(g_BattleCamYaw) * cp * g_BattleCamDistance);
}

// A divisor below 1 would overshoot or divide by zero: it counts as 1.
static float Divisor(int i) { return (float)(g_BattleCamEase[i] < 1 ? 1 : g_BattleCamEase[i]); }

void CamEaseStep(DWORD ms) {
  BattleObject* b = g_BattleObject;
  if (b && b->backdrop && g_BattleMap.GetDrawFlag()) b->backdrop->Update(ms);
  // Each call closes one part of the remaining gap, whatever ms is: with divisor 4 a gap of 40
  // becomes 30, then 22.5. Divisor 1 jumps to the goal at once.
  g_BattleCamYaw += (g_BattleCamYawGoal - g_BattleCamYaw) / Divisor(1);
  g_BattleCamPitch += (g_BattleCamPitchGoal - g_BattleCamPitch) / Divisor(1);
  g_BattleCamDistance += (g_BattleCamDistanceGoal - g_BattleCamDistance) / Divisor(2);
  g_BattleLookAt.x += (g_BattleLookAtGoal.x - g_BattleLookAt.x) / Divisor(0);
  g_BattleLookAt.y += (g_BattleLookAtGoal.y - g_BattleLookAt.y) / Divisor(0);
  g_BattleLookAt.z += (g_BattleLookAtGoal.z - g_BattleLookAt.z) / Divisor(0);
}

void SetCamEaseTime(DWORD ms) {
  const DWORD frame = g_BattleObject ? g_BattleObject->frameMs : 0;
  // [1] holds the newest remembered length, [0] the one before it.
  DWORD sum = frame;
  if (s_EaseCount >= 1) sum += s_EaseHistory[1];
  if (s_EaseCount >= 2) sum += s_EaseHistory[0];
  // Averages this frame with up to two lengths noted by earlier calls. Lengths 18, 16 and 17
  // average 17, so a request for 500 ms gives a divisor of 29.
  const DWORD average = sum / (s_EaseCount + 1);
  s_EaseHistory[0] = s_EaseHistory[1];
  s_EaseHistory[1] = frame;
  if (s_EaseCount < 2) ++s_EaseCount;
  // A zero average, as on a first call without a battle, would divide by zero, so it counts as 1.
  DWORD d = ms / (average > 1 ? average : 1);
  // At least 2, so the camera does not jump to its goal in one step.
  if (d < 2) d = 2;
  g_BattleCamEase[0] = g_BattleCamEase[1] = g_BattleCamEase[2] = (int32_t)d;
}

void CamAimAt(int mode, float x, float y, float z, DWORD ms) {
  BattleObject* b = g_BattleObject;
  const MapInfoRecord* r = CurrentMapInfo();
  if (mode == 0) {
    // A pre-rendered stage cannot follow the point, so here only the easing time changes.
    if (b && b->realTime3D) {
      Vec3 base = r ? Vec3(r->lookAt.x, r->lookAt.y, r->lookAt.z) : g_BattleLookAt;
      const float baseYaw = r ? r->yaw * kPi / 180.0f : g_BattleCamYaw;
      base.x -= 10.0f;
      base.z -= 10.0f;
      g_BattleLookAtGoal = Vec3(x, y, z);
      // Only a third of the direction to the point is added to the stage's yaw, so the view swings
      // gently. Seen from the shifted base, a point 10 further along both x and z lies at 45
      // degrees and adds 15.
      float yaw = std::atan2(z - base.z, x - base.x) / 3.0f + baseYaw;
      while (yaw < 0.0f) yaw += kTwoPi;
      while (yaw > kTwoPi) yaw -= kTwoPi;
      g_BattleCamYawGoal = yaw;
    }
  } else if (r) {
    g_BattleLookAtGoal = Vec3(r->lookAt.x, r->lookAt.y, r->lookAt.z);
    g_BattleCamYawGoal = r->yaw * kPi / 180.0f;
    g_BattleCamPitchGoal = r->pitch * kPi / 180.0f;
    g_BattleCamDistanceGoal = r->distance;
  }
  SetCamEaseTime(ms);
}

void SetStageRenderStates(BOOL clear) {
  if (clear) {
    D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Clearing leaves the render states alone, so a caller that wants both calls this twice.
    return;
  }
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
  // Diffuse and ambient colour come from the first vertex colour and specular from the second, so
  // the ambient light set by SetStageCamera tints the map's own vertex colours.
  D3D_SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  D3D_SetRenderState(D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
  D3D_SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  D3D_SetRenderState(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
}

BOOL SetLayerBlend(DWORD layer) {
  if (!D3D_State() || !D3D_State()->device) return FALSE;
  // The defaults are the opaque layer, used for 0x100 and any value not listed. Layer 0x800
  // darkens: a source of 0.25 leaves 75 percent of what is already there.
  DWORD on = 0, src = D3DBLEND_ONE, dest = D3DBLEND_ZERO;
  switch (layer) {
    case 0x200: on = 1, src = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA; break;
    case 0x400: on = 1, src = D3DBLEND_SRCALPHA, dest = D3DBLEND_ONE; break;
    case 0x800: on = 1, src = D3DBLEND_ZERO, dest = D3DBLEND_INVSRCCOLOR; break;
    default: break;
  }
  DWORD cur = 0;
  // States already in place are not set again; when the current value cannot be read, it is set
  // anyway.
  if (FAILED(D3D_GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &cur)) || cur != on)
    D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, on);
  if (FAILED(D3D_GetRenderState(D3DRENDERSTATE_SRCBLEND, &cur)) || cur != src)
    D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, src);
  if (FAILED(D3D_GetRenderState(D3DRENDERSTATE_DESTBLEND, &cur)) || cur != dest)
    D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, dest);
  return TRUE;
}

static DWORD ColourLevel(float c) {
  const float v = c * 255.0f;
  // Limits come before the cast, because converting a negative or too large float to DWORD is
  // undefined. The fraction is dropped, so 0.5 gives 127.
  return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : (DWORD)v);
}

static void SetStageCamera() {
  const Vec3 eye = BattleCamEye();
  const Vec3 up(0.0f, 1.0f, 0.0f);
  D3D_SetCamera(&eye, &g_BattleLookAt, &up);
  // Packs opaque alpha, red, green and blue: levels 1, 0.5 and 0 make 0xFFFF7F00.
  D3D_SetAmbient(0xFF000000u | ColourLevel(g_BattleColorScale[0]) << 16 | ColourLevel(g_BattleColorScale[1]) << 8 |
                 ColourLevel(g_BattleColorScale[2]));
  D3D_SetProjection(g_BattleNearZ, g_BattleFarZ, g_BattleFov);
}

static void DrawBackdrop() {
  BattleObject* b = g_BattleObject;
  if (b && b->backdrop && b->backdrop->IsShown()) b->backdrop->Draw((int)ColourLevel(g_BattleColorScale[0]));
}

void DrawStage3D() {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  // No time passed means no easing, so the camera holds still.
  if (b->frameMs) CamEaseStep(b->frameMs);
  // Set before the draw flag is tested, so gadgets drawn later have the right camera even when the
  // map is hidden.
  SetStageCamera();
  if (!g_BattleMap.GetDrawFlag()) return;
  SetLayerBlend(0x100);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  DrawBackdrop();
  g_BattleMap.Render(1.0f, 1);
  if (b->shadowGadget) {
    SetLayerBlend(0x800);
    b->shadowGadget->Draw3D(0.0f, 0x800);
  }
  D3D_SetTexture(0, nullptr);
  // Clearing only the depth lets everything drawn afterwards appear in front of the stage.
  D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void DrawStage2D() {
  BattleObject* b = g_BattleObject;
  if (!b || !g_BattleMap.GetDrawFlag()) return;
  IDDSurface* frame = b->frameSurface;
  // Composition 0 copies the finished picture, 1 draws backdrop and map live, 3 lays the picture
  // over the backdrop, and other values show the backdrop alone.
  if (b->stageComposition == 0) {
    if (frame && b->stageSurface) frame->BltFast(0, 0, b->stageSurface, nullptr, DDBLTFAST_WAIT);
  } else {
    if (b->frameMs) CamEaseStep(b->frameMs);
    if (b->stageComposition == 1) {
      // A scene is begun and ended here only if the caller has none open, since Direct3D scenes
      // cannot be nested.
      const BOOL opened = !D3D_IsInScene();
      if (opened) D3D_BeginScene();
      SetStageCamera();
      DrawBackdrop();
      g_BattleMap.Render(1.0f, 1);
      if (opened) D3D_EndScene();
    } else {
      DrawBackdrop();
      // The colour key of 0 set by Create2DMap lets the backdrop show through the black parts of
      // the picture.
      if (b->stageComposition == 3 && frame && b->stageSurface)
        frame->BltFast(0, 0, b->stageSurface, nullptr, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
    }
  }
  if (b->panelGadget && b->panelGadget->GetTag() && frame) b->panelGadget->Draw2D(frame);
  if (b->shadowGadget && frame) b->shadowGadget->Draw2D(frame);
}

void DrawStagePasses() {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  SetStageRenderStates(0);
  if (!b->realTime3D) {
    SetLayerBlend(0x100);
    DrawStage2D();
    // A pre-rendered stage ends here; the gadgets' blend layers below are drawn only for a live
    // one.
    return;
  }
  DrawStage3D();
  // DrawStage3D leaves linear filtering on, and the gadgets are drawn with point sampling.
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  // Visits 0x100, 0x200, 0x400 and 0x800 in that order, so opaque parts come first and darkening
  // ones last.
  for (DWORD layer = 0x100; layer <= 0x800; layer <<= 1) {
    SetLayerBlend(layer);
    // A gadget's drawing may end the battle, so the global is read again on each pass instead of
    // b.
    if (!g_BattleObject) return;
    g_BattleObject->gadgets.Draw3D(layer);
  }
  SetLayerBlend(0x100);
  D3D_SetTexture(0, nullptr);
}

// A one-shot taker runs once: with a gadget only while its tag is set.
static BOOL TakeOnce(IGadget* gadget) {
  if (!gadget) return TRUE;
  if (!gadget->GetTag()) return FALSE;
  // Cleared before the work starts, so a capture that fails is not tried again.
  gadget->SetTag(0);
  return TRUE;
}

void Create2DMap(IGadget* gadget, IDDSurface* surface) {
  if (!TakeOnce(gadget)) return;
  BattleObject* b = g_BattleObject;
  if (!b || !surface) return;
  g_BattleMap.SetDrawFlag(0);
  // The old picture goes before a new one is made, so after a failure there is none.
  SafeReleaseSurface(&b->stageSurface);
  IDDSurface* s = g_ImageCache.Create(IMAGE_SURFACE, surface->width, surface->height, 0x800);
  HBITMAP bitmap = nullptr;
  // The bitmap is made last, and only if the copy worked. On failure it is therefore still null,
  // and the surface alone has to be released.
  const bool ok = s && SUCCEEDED(s->BltFast(0, 0, surface, nullptr, DDBLTFAST_WAIT)) &&
                  (bitmap = SurfaceToDib(s, nullptr, nullptr)) != nullptr;
  // The frame held the stage only for the capture, so it is blanked on success and failure alike.
  surface->Fill(nullptr, 0);
  if (!ok) {
    SafeReleaseSurface(&s);
    WriteLog("%s create 2D map.", "Failed");
    return;
  }
  s->SetColorKeyRGB(0);
  if (b->backdrop) b->backdrop->SetShown(0);
  // The old bitmap served as restore data for the surface released above, so nothing uses it any
  // more.
  if (b->stageBitmap) DeleteObject(b->stageBitmap);
  b->stageBitmap = bitmap;
  // DirectDraw can lose a surface's contents; the callback paints them back from the bitmap, which
  // therefore has to live as long as the surface.
  s->SetRestoreCallback(DibToSurface, reinterpret_cast<uintptr_t>(bitmap));
  b->stageSurface = s;
}

void Create2DShade(IGadget* gadget, IDDSurface* surface) {
  if (!TakeOnce(gadget)) return;
  BattleObject* b = g_BattleObject;
  if (!surface) return;
  if (b && b->panelGadget) {
    g_BattleMap.SetDrawFlag(0);
    // The panel takes its background from the frame, which is then blanked. If it refuses, or
    // there is no panel, the frame is blanked too and the failure logged.
    if (b->panelGadget->SetBackground(surface)) {
      surface->Fill(nullptr, 0);
      if (b->backdrop) b->backdrop->SetShown(0);
      return;
    }
  }
  surface->Fill(nullptr, 0);
  WriteLog("%s create 2D shade.", "Failed");
}

HBITMAP SurfaceToDib(IDDSurface* surface, void** bits, BITMAPINFOHEADER* header) {
  // The outputs are cleared first, so they hold no stale values on any early return.
  if (bits) *bits = nullptr;
  if (header) std::memset(header, 0, sizeof *header);
  if (!surface || !surface->surface || surface->width == 0 || surface->height == 0) return nullptr;
  HDC dc = nullptr;
  if (FAILED(surface->GetDC(&dc)) || !dc) return nullptr;
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof h;
  h.biWidth = (LONG)surface->width;
  h.biHeight = (LONG)surface->height;
  h.biPlanes = 1;
  h.biBitCount = (WORD)GetDeviceCaps(dc, BITSPIXEL);
  // Other depths, such as 8 bits, become 32, so no palette is needed.
  if (h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) h.biBitCount = 32;
  h.biCompression = BI_RGB;
  // Rows are padded to four bytes: 641 pixels at 16 bits take 1282 bytes, stored as 1284.
  h.biSizeImage = (((DWORD)h.biWidth * h.biBitCount / 8 + 3) & ~3u) * (DWORD)h.biHeight;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
  if (bitmap && !memory) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, h.biWidth, h.biHeight, dc, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before that DC is deleted; the caller then owns it and
    // frees it with DeleteObject.
    SelectObject(memory, old);
    DeleteDC(memory);
    // The pixels belong to the bitmap and are valid only while it exists. With a positive height
    // the first row in memory is the bottom one.
    if (bits) *bits = pixels;
    if (header) *header = h;
  }
  // A DC taken from a DirectDraw surface keeps it locked, so it is given back even when no bitmap
  // was made.
  surface->ReleaseDC(dc);
  return bitmap;
}

BOOL CopyDibToSurface(IDDSurface* surface, HBITMAP bitmap) {
  if (!surface || !bitmap) return FALSE;
  HDC dc = nullptr;
  if (FAILED(surface->GetDC(&dc)) || !dc) return FALSE;
  HDC memory = CreateCompatibleDC(dc);
  if (memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The surface's size sets the area copied. The bitmap stays the caller's.
    BitBlt(dc, 0, 0, (int)surface->width, (int)surface->height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  surface->ReleaseDC(dc);
  return memory != nullptr;
}

int32_t DibToSurface(IDDSurface* surface, uintptr_t bitmap) {
  CopyDibToSurface(surface, reinterpret_cast<HBITMAP>(bitmap));
  // Reports 1 whether or not the copy worked.
  return 1;
}

D3DMATRIX CamFacingMatrix(D3DMATRIX* pitchOut, D3DMATRIX* yawOut) {
  static bool computed = false;
  static Vec3 last;
  static D3DMATRIX pitchM, yawM, combined;
  const D3DState* s = D3D_State();
  Vec3 d = s ? Vec3(s->eye.x - s->at.x, s->eye.y - s->at.y, s->eye.z - s->at.z) : Vec3(0.0f, 0.0f, 1.0f);
  // The matrices are kept until the direction from look-at point to eye changes. The byte
  // comparison can at worst cause a needless rebuild, for example between 0 and -0.
  if (!computed || std::memcmp(&d, &last, sizeof d) != 0) {
    last = d;
    computed = true;
    const float a = std::atan2(d.z, d.x);
    D3DMATRIX turn;
    Mat_RotationY(&turn, a);
    Vec3 t;
    // Turning d by its heading lays it in the x-y plane, so t.x is the horizontal distance and t.y
    // the height, and their angle is the pitch.
    D3D_TransformCoord(&t, &d, &turn);
    Mat_RotationX(&pitchM, std::atan2(t.y, t.x));
    Mat_RotationY(&yawM, -a - kPi / 2.0f);
    D3D_MatrixMultiply(&combined, &yawM, &pitchM);
  }
  if (pitchOut) *pitchOut = pitchM;
  if (yawOut) *yawOut = yawM;
  return combined;
}

static float Wrap(float a, float turn) {
  // Infinity and NaN have no place on the circle and become 0.
  if (!std::isfinite(a)) return 0.0f;
  a = std::fmod(a, turn);
  // fmod keeps the sign, so -30 degrees becomes 330. A tiny negative value can round up to the
  // full turn here, and the last line turns that into 0, keeping the result below `turn`.
  if (a < 0.0f) a += turn;
  return a >= turn ? 0.0f : a;
}

float WrapRadians(float a) { return Wrap(a, kTwoPi); }
float WrapDegrees(float a) { return Wrap(a, 360.0f); }
float SignedRadians(float a) {
  a = WrapRadians(a);
  // The range includes plus half a turn but not minus: 270 degrees becomes -90, while both 180 and
  // -180 give 180.
  return a > kPi ? a - kTwoPi : a;
}
float SignedDegrees(float a) {
  a = WrapDegrees(a);
  return a > 180.0f ? a - 360.0f : a;
}

BOOL LoadBattleMap(int mapNumber, float angle) {
  // The upper limit fits the buffer: "st", five digits and the terminator fill its 8 bytes. Map 7
  // gives "st07".
  if (g_BattleObject && mapNumber >= 0 && mapNumber <= 32767) {
    char name[8];
    wsprintfA(name, "st%02d", mapNumber);
    if (g_BattleMap.Load(ResolvePath(12, name), 0, angle)) {
      // Changed only after a successful load, so a failure leaves the earlier number.
      g_BattleObject->stageMap = mapNumber;
      return TRUE;
    }
  }
  WriteLog("%s load map.", "Failed");
  return FALSE;
}

void FreeBattleMap() { g_BattleMap.Release(); }

void SetBackdropScrollX(ISkyBackdrop* sky, int x) {
  // SetScroll takes both axes, so the other one is passed back unchanged.
  if (sky) sky->SetScroll(x, sky->scrollY);
}
void SetBackdropScrollY(ISkyBackdrop* sky, int y) {
  if (sky) sky->SetScroll(sky->scrollX, y);
}
