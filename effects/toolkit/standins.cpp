// Stand-ins for the effect toolkit's operations until the toolkit is built: no effect starts,
// the camera defaults are kept and a colour fade reaches its colour at once.
#include "battle/effect_calls.h"
#include "battle/stage.h"
#include "effects/toolkit/toolkit_calls.h"

TaskSlot* FxShatter_Start(IDDSurface*) { return nullptr; }

DWORD g_FxRunning = 0;
FxCamDefaults g_FxCamDefaults = {Vec3(0.0f, 0.0f, -2.0f), 0.0f, 0.0f, 40.0f};
static BOOL s_Fx3D = 1;
BOOL Fx_IsRunning() { return g_FxRunning != 0; }
void Fx_Set3D(BOOL on) { s_Fx3D = on; }
BOOL Fx_IsMoviePlaying() { return 0; }

void FxCam_SetBattleDefaults(const float* lookAt, float yaw, float pitch, float distance) {
  g_FxCamDefaults.lookAt = Vec3(lookAt[0], lookAt[1], lookAt[2]);
  g_FxCamDefaults.yaw = yaw;
  g_FxCamDefaults.pitch = pitch;
  g_FxCamDefaults.distance = distance;
}

TaskSlot* FxScene_FadeColor(DWORD, float r, float g, float b) {
  g_BattleColorScale[0] = r;
  g_BattleColorScale[1] = g;
  g_BattleColorScale[2] = b;
  return nullptr;
}

void Fx_SpawnFlashRing(float, float, float, float, float, float, float, int) {}
void Fx_SpawnElectricArc(DWORD, float, float, float, float) {}
