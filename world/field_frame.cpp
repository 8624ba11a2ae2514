// One frame of the field walk: render states, camera and its easing with the party's eight
// views, water follow-up, the map with the party's shadow (live, or the cached low-resolution
// picture with its saved depth), the sprites, and the requests carried out at the frame's end.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/settings.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "platform/sys/text.h"
#include "media/surface.h"
#include "scenario/scenario_calls.h"
#include "ui/menu.h"
#include "world/field.h"
#include "world/map.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;

// A divisor of 1 or less arrives at once; a larger one covers that fraction of the remaining gap
// per call. From 0 towards 8 with divisor 4, the first call gives 2 and the second 3.5. Progress
// therefore depends on the number of frames, not on elapsed time.
float Ease(float current, float goal, int32_t divisor) {
  return current + (goal - current) / (float)(divisor < 1 ? 1 : divisor);
}

void SetStates() {
  static const DWORD states[][2] = {
      {D3DRENDERSTATE_LIGHTING, 1},
      {D3DRENDERSTATE_COLORKEYENABLE, 1},
      {D3DRENDERSTATE_SPECULARENABLE, 1},
      {D3DRENDERSTATE_ZENABLE, 1},
      {D3DRENDERSTATE_ZWRITEENABLE, 1},
      {D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1},
      {D3DRENDERSTATE_DITHERENABLE, 1},
      {D3DRENDERSTATE_ALPHABLENDENABLE, 1},
      {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1},
  };
  for (const auto& s : states) D3D_SetRenderState(s[0], s[1]);
  D3D_SetProjection(0.1f, 9999.0f, kPi / 16);
  // 0.8 * 255 is 204, so the ambient colour becomes 0xFFCCCCCC.
  const DWORD grey = (DWORD)(0.8f * 255);
  D3D_SetAmbient(0xFF000000u | grey << 16 | grey << 8 | grey);
}

// Releases and reloads the water texture when its kind no longer follows the settings.
void FollowWaterSettings() {
  if (!g_FieldWaterTex) return;
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // The kind is read from the surface itself; a failed query counts as a plain texture. Both this
  // and the wanted kind are reduced to 0 or 1 so that they can be compared directly.
  const BOOL isBump =
      SUCCEEDED(g_FieldWaterTex->GetSurfaceDesc(&d)) && (d.ddpfPixelFormat.dwFlags & DDPF_BUMPDUDV) != 0;
  const BOOL wanted = g_WaterReflect && g_WaterBump;
  if (isBump != wanted) Field_ReloadWaterTexture(1);
}

// The cached picture (rendering off): the map drawn at 1/n of the screen when asked, enlarged
// into the cache with its depth, then the cache and the saved depth put back every frame.
void DrawCachedPicture() {
  IDDSurface* back = DD_GetBackBuffer();
  if (!back || !back->surface) return;
  int32_t n = (int32_t)g_FieldReso;
  if (n < 1) n = 1;  // the setting comes from the registry
  if (n > 4) n = 4;
  // With n = 2 the map is drawn into the top left 320 x 240 pixels, with n = 3 into 213 x 160.
  RECT r{0, 0, 640 / n, 480 / n};
  if (!g_FieldRefresh) {
    if (g_FieldCache) back->BltFast(0, 0, g_FieldCache, nullptr, DDBLTFAST_WAIT);
    // The depth goes back with the picture, so sprites drawn afterwards are still hidden by
    // scenery in front of them.
    if (g_FieldZBuffer && g_FieldSavedZ) g_FieldZBuffer->Blt(nullptr, g_FieldSavedZ, nullptr, DDBLT_WAIT, nullptr);
    return;
  }
  D3D_SetViewportSize((uint32_t)r.right, (uint32_t)r.bottom);
  g_FieldMap->Render(1.0f, 1);
  Field_DrawPartyShadow();
  D3D_SetViewportSize(640, 480);
  if (!g_FieldSavedZ) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_ZBUFFER;
    // GetAttachedSurface hands out a new reference, so the one kept from an earlier attempt is
    // released first.
    if (g_FieldZBuffer) g_FieldZBuffer->Release();
    g_FieldZBuffer = nullptr;
    if (SUCCEEDED(back->surface->GetAttachedSurface(&caps, &g_FieldZBuffer)) && g_FieldZBuffer && g_D3D) {
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof d;
      if (SUCCEEDED(g_FieldZBuffer->GetSurfaceDesc(&d)) &&
          FAILED(g_D3D->dd->directDraw->CreateSurface(&d, &g_FieldSavedZ, nullptr)))
        g_FieldSavedZ = nullptr;
    }
  }
  if (g_FieldZBuffer && g_FieldSavedZ) {
    // The small corner of depth is stretched over the whole saved surface, then copied back at
    // full size to match the enlarged picture.
    g_FieldSavedZ->Blt(nullptr, g_FieldZBuffer, &r, DDBLT_WAIT, nullptr);
    g_FieldZBuffer->Blt(nullptr, g_FieldSavedZ, nullptr, DDBLT_WAIT, nullptr);
  }
  if (!g_FieldCache) DD_CreateSurface(640, 480, 0, &g_FieldCache);
  if (g_FieldCache) {
    g_FieldCache->Blt(nullptr, back, &r, DDBLT_WAIT, nullptr);
    back->BltFast(0, 0, g_FieldCache, nullptr, DDBLTFAST_WAIT);
  }
  g_FieldRefresh = 0;
}

}  // namespace

void Field_UpdateCamera(DWORD dt) {
  // Without real-time rendering the picture is drawn once per refresh, so the camera must already
  // stand at its goal.
  if (!Field_RenderingOn()) g_FieldEasing[0] = g_FieldEasing[1] = g_FieldEasing[2] = 1;
  // A dt of 0, as Field_EnterCell passes, leaves the camera alone and only updates the party's
  // view.
  if (dt > 0) {
    // The goal stays in 0..2pi, the current yaw moving with it, so the camera turns the short way.
    while (g_FieldGoalYaw < 0) {
      g_FieldGoalYaw += kTwoPi;
      g_FieldCamYaw += kTwoPi;
    }
    while (g_FieldGoalYaw > kTwoPi) {
      g_FieldGoalYaw -= kTwoPi;
      g_FieldCamYaw -= kTwoPi;
    }
    g_FieldCamYaw = Ease(g_FieldCamYaw, g_FieldGoalYaw, g_FieldEasing[1]);
    g_FieldCamPitch = Ease(g_FieldCamPitch, g_FieldGoalPitch, g_FieldEasing[1]);
    g_FieldCamDist = Ease(g_FieldCamDist, g_FieldGoalDist, g_FieldEasing[2]);
    g_FieldCamAt.x = Ease(g_FieldCamAt.x, g_FieldGoalAt.x, g_FieldEasing[0]);
    g_FieldCamAt.y = Ease(g_FieldCamAt.y, g_FieldGoalAt.y, g_FieldEasing[0]);
    g_FieldCamAt.z = Ease(g_FieldCamAt.z, g_FieldGoalAt.z, g_FieldEasing[0]);
  }
  if (!g_FieldParty) return;
  // The added 112.5 is 90 plus half of a 45 degree sector, so each view is centred on its
  // direction. Yaw 0 with facing 90 gives 202, hence view 4.
  const int32_t d = Field_Wrap360((int32_t)(g_FieldCamYaw * 180 / kPi + 112.5f + g_FieldFacing)) / 45;
  char label[32];
  lstrcpynA(label, g_FieldParty->GetAnimName(), sizeof label);
  const size_t len = std::strlen(label);
  if (len < 2) return;
  // Animation names end in a view digit and a foot letter: "stand4a" with view 2 becomes
  // "stand2a".
  label[len - 2] = (char)('0' + d);
  if (g_FieldWalking) label[len - 1] = g_FieldFootToggle ? 'a' : 'b';
  if (std::strcmp(label, g_FieldParty->GetAnimName()) == 0) return;
  const DWORD t = g_FieldParty->GetAnimTime();
  g_FieldParty->SetAnimation(label, FIELD_ANIM_FLAGS, 0);
  // Carries the elapsed time over, so turning the view does not restart a step halfway.
  if (t > 0) g_FieldParty->Animate(t);
}

int Field_Frame(DWORD dt) {
  if (!g_FieldParty || !g_FieldMap) {
    g_GameMode = MODE_ADVENTURE;
    return 0;
  }
  SetStates();
  // The party's current position is the look-at goal, so the camera follows it during a step too.
  g_FieldParty->GetPosition(&g_FieldGoalAt);
  Field_UpdateCamera(dt);
  const float y = g_FieldCamYaw, p = g_FieldCamPitch;
  // Yaw circles the vertical axis and pitch lifts the eye; with both at 0 it stands g_FieldCamDist
  // along +x from the look-at point.
  Vec3 eye = g_FieldCamAt + Vec3(std::cos(p) * std::cos(y), std::sin(p), std::cos(p) * std::sin(y)) * g_FieldCamDist;
  Vec3 at = g_FieldCamAt, up(0, 1, 0);
  D3D_SetCamera(&eye, &at, &up);

  FollowWaterSettings();
  // The phase falls by 1 every ten seconds, whatever the frame rate.
  g_FieldWaterPhase -= dt / 10000.0f;
  g_FieldMap->SetWaterScroll(0, g_FieldWaterPhase);
  g_FieldMap->SetWaterReflect((int32_t)g_WaterReflect);
  g_FieldMap->SetWaterBump((int32_t)g_WaterBump);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);

  if (Field_RenderingOn()) {
    g_FieldMap->Render(1.0f, 1);
    Field_DrawPartyShadow();
  } else {
    DrawCachedPicture();
  }

  Field_ShowSprites(1);
  const DWORD mode = SetSpriteTextureMode(1);
  DrawAllSprites();
  SetSpriteTextureMode(mode);

  if (g_FieldPendingLabel) {
    const char* file = g_FieldPendingFile;
    const char* label = g_FieldPendingLabel;
    // Cleared before the script runs, so a request it makes itself survives for the next frame.
    g_FieldPendingFile = g_FieldPendingLabel = nullptr;
    ExecScript(file ? ResolvePath(PATH_SCRIPT, file) : nullptr, label);
  }
  if (g_FieldLabelRequest) {
    ExecScript(nullptr, g_FieldLabel);
    g_FieldLabelRequest = 0;
    return 0;
  }
  // A script run above may have changed the mode; the field's sprites are then hidden and no menu
  // is made.
  if (g_GameMode != MODE_FIELD) {
    Field_ShowSprites(0);
    return 1;
  }
  // Cell scripts delete the menu, so it is made again here on the next frame that stays in field
  // mode.
  if (!g_FieldMenu) g_FieldMenu = Field_NewMenu(0);
  if (g_FieldMenu) g_FieldMenu->frame.SetShown(1);
  return 1;
}
