// The backdrop base: the darkening full-screen quad that fades the backdrop with the scene, the
// blend presets, and the device state kept around the backdrop's draw.
#include "battle/screen/backdrop.h"

#include <algorithm>
#include <new>

#include "battle/screen/quad_list.h"
#include "core/util.h"
#include "media/d3d_state.h"

namespace {

constexpr DWORD kWriteLock = DDLOCK_WAIT | DDLOCK_WRITEONLY;

}  // namespace

// The order here matches the columns of g_BackdropPresets, so the two tables must change together.
const DWORD g_BackdropPresetStates[6] = {D3DRENDERSTATE_SRCBLEND,      D3DRENDERSTATE_DESTBLEND,
                                         D3DRENDERSTATE_ZWRITEENABLE,  D3DRENDERSTATE_ZENABLE,
                                         D3DRENDERSTATE_COLORKEYENABLE, D3DRENDERSTATE_ALPHABLENDENABLE};

const DWORD g_BackdropPresets[BACKDROP_PRESET_COUNT][6] = {
    {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 0, 0},
    {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 1, 0},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, 1, 0, 1},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0, 1, 0, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 1, 0, 1},
};

// Forgetting the preset makes the next SetBlendPreset write its states again.
BOOL IBackdrop::Free() {
  ready = 0;
  blendPreset = BACKDROP_PRESET_NONE;
  return IObject::Free();
}

BOOL IBackdrop::Reset() {
  // The level returns to 0 along with the quad, so the next dimmed Draw sees a difference and
  // builds a new one.
  SafeDestroy(&fadeQuad);
  fadeLevel = 0;
  return IObject::Reset();
}

void IBackdrop::SetFadeLevel(DWORD value) {
  fadeLevel = value;
  // The quad is built only when a nonzero level first needs it. If that fails it is destroyed, and
  // a later call can try again.
  if (value != 0 && !fadeQuad) {
    fadeQuad = new (std::nothrow) IQuadList2D();
    D3DTLVERTEX* v = fadeQuad && fadeQuad->Create(1) ? static_cast<D3DTLVERTEX*>(fadeQuad->Lock(kWriteLock, nullptr))
                                                      : nullptr;
    if (!v) {
      SafeDestroy(&fadeQuad);
      return;
    }
    fadeQuad->SetRect(v, 0.0f, 0.0f, 640.0f, 480.0f, 0.0f);
    fadeQuad->Unlock();
  }
  if (!fadeQuad) return;
  auto* v = static_cast<D3DTLVERTEX*>(fadeQuad->Lock(kWriteLock, nullptr));
  if (!v) return;
  // The level becomes an equal grey in all three channels: 0x40 gives 0xF0404040.
  for (int i = 0; i < 4; ++i) v[i].color = 0xF0000000u | (value & 0xFF) * 0x010101u;
  fadeQuad->Unlock();
}

void IBackdrop::SetBlendPreset(DWORD preset) {
  // A repeated preset is skipped on the strength of blendPreset alone, so that field must be
  // cleared whenever the device states may have changed elsewhere.
  if (preset >= BACKDROP_PRESET_COUNT || preset == blendPreset) return;
  blendPreset = preset;
  ApplyBlendPreset(preset);
}

void IBackdrop::ApplyBlendPreset(DWORD preset) {
  if (preset >= BACKDROP_PRESET_COUNT) return;
  for (int i = 0; i < 6; ++i) D3D_SetRenderState(g_BackdropPresetStates[i], g_BackdropPresets[preset][i]);
}

void IBackdrop::Draw(int level) {
  if (!ready || !enabled) return;
  D3DMATRIX world;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  // d is the darkness: level 200 gives 55, leaving the backdrop at 200/255 of its brightness. At
  // level 0 the scene is skipped, but the depth buffer is still cleared.
  const DWORD d = 255 - (DWORD)std::clamp(level, 0, 255);
  blendPreset = BACKDROP_PRESET_NONE;
  DWORD kept[6];
  for (int i = 0; i < 6; ++i) D3D_GetRenderState(g_BackdropPresetStates[i], &kept[i]);
  if (d < 255) {
    DrawScene();
    // With no texture bound, the quad draws in its plain vertex colour.
    D3D_SetTexture(0, nullptr);
    if (d != fadeLevel) SetFadeLevel(d);
    // Darkening by (1 - d/255) takes the backdrop down with the scene in front of it.
    if (fadeLevel != 0 && fadeQuad) {
      SetBlendPreset(BACKDROP_DARKEN);
      fadeQuad->Draw(0.0f);
    }
  }
  // The states go back directly, without touching blendPreset, which is why each draw starts by
  // resetting it.
  for (int i = 0; i < 6; ++i) D3D_SetRenderState(g_BackdropPresetStates[i], kept[i]);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  // The stage always draws over the backdrop.
  D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}
