// Stand-ins for the effect toolkit's operations that are built later: each starts nothing.
#include "battle/effect_calls.h"
#include "effects/toolkit/toolkit_calls.h"


TaskSlot* Fx_SmokeRed(Vec3, Vec3, int) { return nullptr; }
TaskSlot* Fx_SmokeGreen(Vec3, Vec3, int) { return nullptr; }
TaskSlot* Fx_SmokeGrey(Vec3, Vec3, int) { return nullptr; }
TaskSlot* Fx_SmokePurple(Vec3, Vec3, int) { return nullptr; }
TaskSlot* Fx_Boom(Vec3, Vec3) { return nullptr; }
TaskSlot* Fx_ElementAuraAtUnit(ISprite*, int) { return nullptr; }
TaskSlot* Fx_SpawnFlashRing(float, float, float, float, float, float, float, int) { return nullptr; }
TaskSlot* Fx_SpawnElectricArc(DWORD, Vec3, float) { return nullptr; }
